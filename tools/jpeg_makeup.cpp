/*
 * Checks that a frame JPEG has exactly the make-up the frames share, in two passes. makeupFault
 * walks the bytes marker by marker, checks each allowed segment against fixed values, rejects
 * every other segment, and then scans the entropy-coded data for the closing end-of-image marker.
 * It returns the first fault as text, or an empty string. decodeFault then decodes the file with
 * libjpeg, turning errors and warnings into text, and checks the size and colour of the result.
 * frameFileFault reads a file and runs both, decoding only when the walk found nothing.
 */
#include "jpeg_makeup.h"

#include <algorithm>
#include <array>
#include <csetjmp>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "runtime/jpeg_errors.h"

namespace frame_jpeg {
namespace {

// Huffman tables as they stand in a DHT segment: counts of codes of each length 1..16, values.
struct HuffmanTable {
    // Counts of codes of each bit length from 1 to 16; their sum is the number of values that
    // follow.
    std::array<std::uint8_t, 16> counts;
    std::vector<std::uint8_t> values;
};

// The typical tables of Annex K of the JPEG standard (K.3), in the order of their class and
// identifier: DC 0 (luminance), DC 1 (chrominance), AC 0, AC 1.
const HuffmanTable& typicalTable(int tableClass, int id) {
    // Built once on the first call and returned by reference, so each comparison reads them
    // without copying.
    static const HuffmanTable dcLuminance{{0, 1, 5, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0},
                                          {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}};
    static const HuffmanTable dcChrominance{{0, 3, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0},
                                            {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}};
    static const HuffmanTable acLuminance{
        {0, 2, 1, 3, 3, 2, 4, 3, 5, 5, 4, 4, 0, 0, 1, 0x7d},
        {0x01, 0x02, 0x03, 0x00, 0x04, 0x11, 0x05, 0x12, 0x21, 0x31, 0x41, 0x06, 0x13, 0x51, 0x61,
         0x07, 0x22, 0x71, 0x14, 0x32, 0x81, 0x91, 0xa1, 0x08, 0x23, 0x42, 0xb1, 0xc1, 0x15, 0x52,
         0xd1, 0xf0, 0x24, 0x33, 0x62, 0x72, 0x82, 0x09, 0x0a, 0x16, 0x17, 0x18, 0x19, 0x1a, 0x25,
         0x26, 0x27, 0x28, 0x29, 0x2a, 0x34, 0x35, 0x36, 0x37, 0x38, 0x39, 0x3a, 0x43, 0x44, 0x45,
         0x46, 0x47, 0x48, 0x49, 0x4a, 0x53, 0x54, 0x55, 0x56, 0x57, 0x58, 0x59, 0x5a, 0x63, 0x64,
         0x65, 0x66, 0x67, 0x68, 0x69, 0x6a, 0x73, 0x74, 0x75, 0x76, 0x77, 0x78, 0x79, 0x7a, 0x83,
         0x84, 0x85, 0x86, 0x87, 0x88, 0x89, 0x8a, 0x92, 0x93, 0x94, 0x95, 0x96, 0x97, 0x98, 0x99,
         0x9a, 0xa2, 0xa3, 0xa4, 0xa5, 0xa6, 0xa7, 0xa8, 0xa9, 0xaa, 0xb2, 0xb3, 0xb4, 0xb5, 0xb6,
         0xb7, 0xb8, 0xb9, 0xba, 0xc2, 0xc3, 0xc4, 0xc5, 0xc6, 0xc7, 0xc8, 0xc9, 0xca, 0xd2, 0xd3,
         0xd4, 0xd5, 0xd6, 0xd7, 0xd8, 0xd9, 0xda, 0xe1, 0xe2, 0xe3, 0xe4, 0xe5, 0xe6, 0xe7, 0xe8,
         0xe9, 0xea, 0xf1, 0xf2, 0xf3, 0xf4, 0xf5, 0xf6, 0xf7, 0xf8, 0xf9, 0xfa}};
    static const HuffmanTable acChrominance{
        {0, 2, 1, 2, 4, 4, 3, 4, 7, 5, 4, 4, 0, 1, 2, 0x77},
        {0x00, 0x01, 0x02, 0x03, 0x11, 0x04, 0x05, 0x21, 0x31, 0x06, 0x12, 0x41, 0x51, 0x07, 0x61,
         0x71, 0x13, 0x22, 0x32, 0x81, 0x08, 0x14, 0x42, 0x91, 0xa1, 0xb1, 0xc1, 0x09, 0x23, 0x33,
         0x52, 0xf0, 0x15, 0x62, 0x72, 0xd1, 0x0a, 0x16, 0x24, 0x34, 0xe1, 0x25, 0xf1, 0x17, 0x18,
         0x19, 0x1a, 0x26, 0x27, 0x28, 0x29, 0x2a, 0x35, 0x36, 0x37, 0x38, 0x39, 0x3a, 0x43, 0x44,
         0x45, 0x46, 0x47, 0x48, 0x49, 0x4a, 0x53, 0x54, 0x55, 0x56, 0x57, 0x58, 0x59, 0x5a, 0x63,
         0x64, 0x65, 0x66, 0x67, 0x68, 0x69, 0x6a, 0x73, 0x74, 0x75, 0x76, 0x77, 0x78, 0x79, 0x7a,
         0x82, 0x83, 0x84, 0x85, 0x86, 0x87, 0x88, 0x89, 0x8a, 0x92, 0x93, 0x94, 0x95, 0x96, 0x97,
         0x98, 0x99, 0x9a, 0xa2, 0xa3, 0xa4, 0xa5, 0xa6, 0xa7, 0xa8, 0xa9, 0xaa, 0xb2, 0xb3, 0xb4,
         0xb5, 0xb6, 0xb7, 0xb8, 0xb9, 0xba, 0xc2, 0xc3, 0xc4, 0xc5, 0xc6, 0xc7, 0xc8, 0xc9, 0xca,
         0xd2, 0xd3, 0xd4, 0xd5, 0xd6, 0xd7, 0xd8, 0xd9, 0xda, 0xe2, 0xe3, 0xe4, 0xe5, 0xe6, 0xe7,
         0xe8, 0xe9, 0xea, 0xf2, 0xf3, 0xf4, 0xf5, 0xf6, 0xf7, 0xf8, 0xf9, 0xfa}};
    // huffman passes only class 0 or 1 and id 0 or 1 here, having rejected the others first.
    if (tableClass == 0) return id == 0 ? dcLuminance : dcChrominance;
    return id == 0 ? acLuminance : acChrominance;
}

std::string hex2(unsigned value) {
    char text[8];
    // Masking to the low byte keeps the text at two digits: 0x1FF prints as FF.
    std::snprintf(text, sizeof text, "%02X", value & 0xFFu);
    return text;
}

std::string markerName(std::uint8_t code) {
    return "marker FF " + hex2(code);
}

std::string at(std::size_t offset) {
    return " at offset " + std::to_string(offset);
}

// Walks the file segment by segment; each check names what it found and where.
class MakeupWalk {
  public:
    // Keeps only a view, so the bytes must outlive the walk, as they do inside makeupFault.
    explicit MakeupWalk(std::span<const std::uint8_t> jpeg) : bytes_(jpeg) {}

    std::string run() {
        // Four bytes is the least that holds the start marker and the start of one more marker.
        if (bytes_.size() < 4) return "too short to be a JPEG file (" + size() + " bytes)";
        if (bytes_[0] != 0xFF || bytes_[1] != 0xD8) {
            return "does not begin with the start-of-image marker FF D8 (found " + hex2(bytes_[0]) +
                   " " + hex2(bytes_[1]) + ")";
        }
        // Between segments, pos always points at the FF of the next marker.
        std::size_t pos = 2;
        for (;;) {
            if (pos + 2 > bytes_.size()) return "truncated: ends before the scan" + at(pos);
            if (bytes_[pos] != 0xFF) {
                return "expected a marker" + at(pos) + ", found byte " + hex2(bytes_[pos]);
            }
            const std::uint8_t code = bytes_[pos + 1];
            if (code == 0xD8) return "a second start-of-image marker" + at(pos);
            if (code == 0xD9) return "end-of-image marker" + at(pos) + " before any scan";
            // These codes carry no length (TEM and RST0 to RST7) or are fill and stuffing bytes,
            // so none can begin a segment here.
            if (code == 0x01 || (code >= 0xD0 && code <= 0xD7) || code == 0xFF || code == 0x00) {
                return "unexpected " + markerName(code) + at(pos);
            }
            if (pos + 4 > bytes_.size()) return "truncated: segment header" + at(pos);
            // The big-endian length counts its own two bytes but not the marker, so the segment
            // spans 2 + length bytes from pos. Example: a JFIF APP0 of length 16 at pos 2 has its
            // 14-byte body at offsets 6 to 19, and the next marker at 20.
            const std::size_t length = word(pos + 2);
            // A length below 2 would make the body size length - 2 wrap around.
            if (length < 2) return markerName(code) + at(pos) + " has a length below 2";
            if (pos + 2 + length > bytes_.size()) {
                return "truncated: " + markerName(code) + " segment" + at(pos) +
                       " runs past the end of the file";
            }
            const std::span<const std::uint8_t> body = bytes_.subspan(pos + 4, length - 2);
            std::string fault;
            // Only APP0, DQT, SOF0, DHT and SOS have checks. Every other marker, known or not, is
            // a fault, so the file can hold no other kind of segment.
            switch (code) {
                case 0xE0:
                    fault = app0(body, pos);
                    break;
                case 0xDB:
                    fault = quantization(body, pos);
                    break;
                case 0xC0:
                    fault = frame(body, pos);
                    break;
                case 0xC4:
                    fault = huffman(body, pos);
                    break;
                case 0xDA:
                    fault = scanHeader(body, pos);
                    break;
                case 0xFE:
                    fault = "a comment segment (COM, FF FE)" + at(pos);
                    break;
                case 0xDD:
                    fault = "a restart interval segment (DRI, FF DD)" + at(pos);
                    break;
                case 0xCC:
                    fault = "an arithmetic coding segment (DAC, FF CC)" + at(pos);
                    break;
                default:
                    // APP1 to APP15; APP0 itself is handled above.
                    if (code > 0xE0 && code <= 0xEF) {
                        fault = "an application segment APP" + std::to_string(code - 0xE0) +
                                " (FF " + hex2(code) + ")" + at(pos);
                    } else if (code >= 0xC1 && code <= 0xCF) {
                        fault = "a frame header that is not baseline (SOF" +
                                std::to_string(code - 0xC0) + ", FF " + hex2(code) + ")" + at(pos);
                    } else {
                        fault = "unexpected " + markerName(code) + at(pos);
                    }
            }
            if (!fault.empty()) return fault;
            // The order check comes after the segment's own check. A misplaced segment that is
            // also malformed, such as a DQT with a bad entry at offset 2, reports its own fault.
            if (pos == 2 && code != 0xE0) {
                return "the first segment is not the JFIF APP0 segment (found " + markerName(code) +
                       ")";
            }
            pos += 2 + length;
            // SOS is the last segment. What follows is entropy-coded data, walked by afterScan
            // from just past the scan header.
            if (code == 0xDA) return afterScan(pos);
        }
    }

  private:
    std::string size() const { return std::to_string(bytes_.size()); }
    // Reads a big-endian word. The caller has already checked that pos + 1 is within the file.
    std::size_t word(std::size_t pos) const {
        return static_cast<std::size_t>(bytes_[pos]) << 8 | bytes_[pos + 1];
    }

    // After the five identifier bytes, the body holds: the version major and minor at 5 and 6, the
    // unit at 7, X and Y density as big-endian words at 8-9 and 10-11, and the thumbnail width and
    // height at 12 and 13. That is 14 bytes, or length 16.
    std::string app0(std::span<const std::uint8_t> body, std::size_t pos) {
        if (sawApp0_) return "a second APP0 segment" + at(pos);
        sawApp0_ = true;
        static constexpr std::uint8_t kJfif[5] = {'J', 'F', 'I', 'F', 0};
        if (body.size() < 5 || !std::equal(kJfif, kJfif + 5, body.begin())) {
            return "the APP0 segment" + at(pos) + " is not JFIF";
        }
        if (body.size() != 14) {
            return "the JFIF APP0 segment has length " + std::to_string(body.size() + 2) +
                   ", not 16 (a thumbnail or extra data)";
        }
        if (body[5] != 1 || body[6] != 1) {
            // The minor version prints as two hex digits, so version 1.2 reads as 1.02.
            return "JFIF version " + std::to_string(body[5]) + "." + hex2(body[6]) + ", not 1.01";
        }
        if (body[7] != 1) {
            return "JFIF density unit " + std::to_string(body[7]) + ", not 1 (dots per inch)";
        }
        const unsigned x = static_cast<unsigned>(body[8]) << 8 | body[9];
        const unsigned y = static_cast<unsigned>(body[10]) << 8 | body[11];
        if (x != 100 || y != 100) {
            return "JFIF density " + std::to_string(x) + " x " + std::to_string(y) +
                   ", not 100 x 100";
        }
        if (body[12] != 0 || body[13] != 0) {
            return "JFIF thumbnail of " + std::to_string(body[12]) + " x " +
                   std::to_string(body[13]) + " pixels, expected none";
        }
        return {};
    }

    // One DQT segment may hold several tables. Each is a byte with precision in the high nibble
    // and id in the low nibble, then 64 one-byte entries, so i steps 65 bytes per table. Example:
    // a 130-byte body holding tables 0 and 1 is read at i = 0 and i = 65 and ends at 130.
    std::string quantization(std::span<const std::uint8_t> body, std::size_t pos) {
        std::size_t i = 0;
        while (i < body.size()) {
            const unsigned precision = body[i] >> 4;
            const unsigned id = body[i] & 0x0Fu;
            if (precision != 0) {
                return "quantization table " + std::to_string(id) + at(pos) +
                       " has 16-bit entries, not 8-bit";
            }
            // Only ids 0 and 1 are allowed, which also keeps the quantSeen_ index in range.
            if (id > 1) return "a quantization table with identifier " + std::to_string(id);
            if (quantSeen_[id]) return "quantization table " + std::to_string(id) + " given twice";
            quantSeen_[id] = true;
            // i is below body.size() here, so the subtraction cannot wrap.
            if (body.size() - i - 1 < 64) {
                return "quantization table " + std::to_string(id) + at(pos) + " is short";
            }
            // Every step must be 1. Since all are equal, the zigzag order in which the segment
            // stores them does not matter.
            for (std::size_t k = 0; k < 64; ++k) {
                if (body[i + 1 + k] != 1) {
                    return "quantization table " + std::to_string(id) + " entry " +
                           std::to_string(k) + " is " + std::to_string(body[i + 1 + k]) + ", not 1";
                }
            }
            i += 65;
        }
        return {};
    }

    // The SOF0 body holds the precision, a height word, a width word and the component count. Then
    // come three bytes per component: id, sampling (horizontal in the high nibble, vertical in the
    // low), and quantization table. Three components give 6 + 9 = 15 bytes.
    std::string frame(std::span<const std::uint8_t> body, std::size_t pos) {
        if (sawFrame_) return "a second frame header" + at(pos);
        sawFrame_ = true;
        if (body.size() != 15) {
            return "the SOF0 frame header has length " + std::to_string(body.size() + 2) +
                   ", not 17 (three components)";
        }
        if (body[0] != 8) return "sample precision " + std::to_string(body[0]) + ", not 8 bits";
        const unsigned height = static_cast<unsigned>(body[1]) << 8 | body[2];
        const unsigned width = static_cast<unsigned>(body[3]) << 8 | body[4];
        if (width != kFrameWidth || height != kFrameHeight) {
            return "frame size " + std::to_string(width) + " x " + std::to_string(height) +
                   ", not 800 x 600";
        }
        if (body[5] != 3) return std::to_string(body[5]) + " components, not 3";
        // Component 1 samples 2 x 2 with table 0; components 2 and 3 sample 1 x 1 with table 1.
        static constexpr std::uint8_t kExpected[3][3] = {{1, 0x22, 0}, {2, 0x11, 1}, {3, 0x11, 1}};
        for (std::size_t c = 0; c < 3; ++c) {
            // The length was checked as 15, so offsets 6 to 14 are within the body.
            const std::uint8_t* component = &body[6 + 3 * c];
            const std::string which = "component " + std::to_string(c + 1);
            if (component[0] != kExpected[c][0]) {
                return which + " has identifier " + std::to_string(component[0]) + ", not " +
                       std::to_string(kExpected[c][0]);
            }
            if (component[1] != kExpected[c][1]) {
                return which + " sampling " + std::to_string(component[1] >> 4) + " x " +
                       std::to_string(component[1] & 0x0F) + ", not " +
                       std::to_string(kExpected[c][1] >> 4) + " x " +
                       std::to_string(kExpected[c][1] & 0x0F);
            }
            if (component[2] != kExpected[c][2]) {
                return which + " uses quantization table " + std::to_string(component[2]) +
                       ", not " + std::to_string(kExpected[c][2]);
            }
        }
        return {};
    }

    // Each table is a byte with the class (0 DC, 1 AC) in the high nibble and the id in the low
    // nibble, then 16 counts, then as many values as the counts add to. So i steps 17 + total per
    // table.
    std::string huffman(std::span<const std::uint8_t> body, std::size_t pos) {
        std::size_t i = 0;
        while (i < body.size()) {
            const int tableClass = body[i] >> 4;
            const int id = body[i] & 0x0F;
            if (tableClass > 1 || id > 1) {
                return "a Huffman table of class " + std::to_string(tableClass) +
                       " with identifier " + std::to_string(id) + at(pos);
            }
            const std::string which =
                std::string(tableClass == 0 ? "DC" : "AC") + " Huffman table " + std::to_string(id);
            // tableClass * 2 + id orders the tables DC 0, DC 1, AC 0, AC 1, matching huffmanSeen_
            // and kNames. For example, AC 1 is 1 * 2 + 1 = 3.
            bool& seen = huffmanSeen_[static_cast<std::size_t>(tableClass * 2 + id)];
            if (seen) return which + " given twice";
            seen = true;
            // i is below body.size(), so body.size() - i - 1 cannot wrap. After this check,
            // body.size() - i - 17 cannot wrap either.
            if (body.size() - i - 1 < 16) return which + at(pos) + " is short";
            std::size_t total = 0;
            for (std::size_t k = 0; k < 16; ++k) total += body[i + 1 + k];
            if (body.size() - i - 17 < total) return which + at(pos) + " is short";
            const HuffmanTable& typical = typicalTable(tableClass, id);
            // The counts are compared first. total must then equal the number of typical values
            // before the values are compared, and the check above guarantees that many bytes. So
            // the value comparison stays inside the body.
            const bool same =
                std::equal(typical.counts.begin(), typical.counts.end(), body.begin() + 1 + i) &&
                total == typical.values.size() &&
                std::equal(typical.values.begin(), typical.values.end(), body.begin() + 17 + i);
            if (!same) return which + " is not the typical table";
            i += 17 + total;
        }
        return {};
    }

    // The scan must come after the frame header, both quantization tables and all four Huffman
    // tables, because nothing but coded data follows it. The body holds the component count, then
    // two bytes per component (id, then DC table in the high nibble and AC table in the low), then
    // the spectral start, end and approximation byte. That is 1 + 6 + 3 = 10 bytes.
    std::string scanHeader(std::span<const std::uint8_t> body, std::size_t pos) {
        if (!sawFrame_) return "a scan" + at(pos) + " before the frame header";
        for (std::size_t id = 0; id < 2; ++id) {
            if (!quantSeen_[id]) return "quantization table " + std::to_string(id) + " is missing";
        }
        static const char* const kNames[4] = {"DC Huffman table 0", "DC Huffman table 1",
                                              "AC Huffman table 0", "AC Huffman table 1"};
        for (std::size_t t = 0; t < 4; ++t) {
            if (!huffmanSeen_[t]) return std::string(kNames[t]) + " is missing";
        }
        if (body.size() != 10 || body[0] != 3) {
            return "the scan" + at(pos) + " does not cover the three components in one";
        }
        // Component 1 uses DC and AC table 0; components 2 and 3 use table 1 of each.
        static constexpr std::uint8_t kExpected[3][2] = {{1, 0x00}, {2, 0x11}, {3, 0x11}};
        for (std::size_t c = 0; c < 3; ++c) {
            if (body[1 + 2 * c] != kExpected[c][0] || body[2 + 2 * c] != kExpected[c][1]) {
                return "scan component " + std::to_string(c + 1) + " is " +
                       std::to_string(body[1 + 2 * c]) + " with Huffman tables " +
                       std::to_string(body[2 + 2 * c] >> 4) + "/" +
                       std::to_string(body[2 + 2 * c] & 0x0F) + ", not " +
                       std::to_string(kExpected[c][0]) + " with " +
                       std::to_string(kExpected[c][1] >> 4) + "/" +
                       std::to_string(kExpected[c][1] & 0x0F);
            }
        }
        // A spectral range of 0 to 63 with approximation 0 is a sequential scan that codes all
        // coefficients at once.
        if (body[7] != 0 || body[8] != 63 || body[9] != 0) {
            return "scan spectral range " + std::to_string(body[7]) + " to " +
                   std::to_string(body[8]) + " with approximation " + hex2(body[9]) +
                   ", not 0 to 63 with 00";
        }
        return {};
    }

    // The entropy-coded data of the one scan, then the end-of-image marker and nothing after.
    std::string afterScan(std::size_t pos) {
        // Any byte other than FF is data, and FF 00 is a stuffed data byte, so both are stepped
        // over. The first FF followed by anything else is a marker. Example: the bytes 12 FF 00 34
        // FF D9 step by 1, 2 and 1, then stop at FF D9.
        while (pos + 1 < bytes_.size()) {
            if (bytes_[pos] != 0xFF || bytes_[pos + 1] == 0x00) {
                pos += bytes_[pos] == 0xFF ? 2 : 1;
                continue;
            }
            const std::uint8_t code = bytes_[pos + 1];
            if (code >= 0xD0 && code <= 0xD7) {
                return "a restart marker RST" + std::to_string(code - 0xD0) + " in the scan" +
                       at(pos);
            }
            if (code == 0xDA) return "a second scan" + at(pos);
            if (code != 0xD9) {
                return markerName(code) + at(pos) + " after the scan, expected end-of-image";
            }
            // Any bytes after the end-of-image marker are counted and reported.
            if (pos + 2 != bytes_.size()) {
                return std::to_string(bytes_.size() - pos - 2) +
                       " bytes after the end-of-image marker" + at(pos);
            }
            return {};
        }
        // Reached when the data runs out, or only its last byte is left, without an FF D9.
        return "truncated: no end-of-image marker (FF D9) after the scan data";
    }

    std::span<const std::uint8_t> bytes_;
    // These flags are set as segments are checked. Repeats become faults, and the scan header can
    // require that every table came before it.
    bool sawApp0_ = false;
    bool sawFrame_ = false;
    std::array<bool, 2> quantSeen_{};
    std::array<bool, 4> huffmanSeen_{};  // DC 0, DC 1, AC 0, AC 1
};

}  // namespace

std::string makeupFault(std::span<const std::uint8_t> jpeg) {
    // A fresh walk on each call, since its flags remember the segments seen.
    return MakeupWalk(jpeg).run();
}

// Decodes the whole file with libjpeg into one row buffer that each line overwrites. Only errors,
// the size and the colour are checked, not the pixels.
std::string decodeFault(std::span<const std::uint8_t> jpeg) {
    if (jpeg.empty()) return "libjpeg: empty input";
    // Holds an RGB row up to four times the frame width, 3200 pixels. A wider picture is not read;
    // it is reported by its size.
    std::vector<JSAMPLE> row(static_cast<std::size_t>(kFrameWidth) * 3 * 4);
    jpeg_decompress_struct cinfo{};
    // Errors and warnings (such as a premature end of the data) both end the decoding.
    rt::JpegErrorTrap errors;
    cinfo.err = errors.arm(rt::JpegWarnings::AreErrors);
    // Set before the jump point and only read after it, so they survive a longjmp.
    volatile int width = 0;
    volatile int height = 0;
    volatile int components = 0;
    volatile bool rowTooWide = false;
    // setjmp returns nonzero when the error handler jumps back from inside any libjpeg call below.
    // The decompressor is then destroyed and libjpeg's message returned.
    if (setjmp(errors.jump) != 0) {
        jpeg_destroy_decompress(&cinfo);
        return std::string("libjpeg: ") + errors.message;
    }
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, jpeg.data(), static_cast<unsigned long>(jpeg.size()));
    jpeg_read_header(&cinfo, TRUE);
    // RGB is asked for whatever the stored colour space.
    cinfo.out_color_space = JCS_RGB;
    jpeg_start_decompress(&cinfo);
    width = static_cast<int>(cinfo.output_width);
    height = static_cast<int>(cinfo.output_height);
    components = cinfo.output_components;
    // A file not stored as YCbCr counts as not a colour picture, whatever output_components says.
    if (cinfo.jpeg_color_space != JCS_YCbCr) components = 1;
    if (static_cast<std::size_t>(width) * 3 > row.size()) {
        rowTooWide = true;
    } else {
        while (cinfo.output_scanline < cinfo.output_height) {
            JSAMPROW rows[1] = {row.data()};
            jpeg_read_scanlines(&cinfo, rows, 1);
        }
        // Finishing comes only after every line has been read, since the loop above drives
        // output_scanline to output_height.
        jpeg_finish_decompress(&cinfo);
    }
    jpeg_destroy_decompress(&cinfo);
    // Size and colour faults are reported only after a clean decode; libjpeg's own errors have
    // returned earlier.
    if (rowTooWide || width != kFrameWidth || height != kFrameHeight) {
        return "decodes to " + std::to_string(width) + " x " + std::to_string(height) +
               ", not 800 x 600";
    }
    if (components != 3) return "does not decode to a colour picture";
    return {};
}

// Throws when the file cannot be opened or read. An empty file gives an empty vector, which
// makeupFault reports as too short.
std::vector<std::uint8_t> readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error(path + ": cannot be opened");
    std::vector<std::uint8_t> bytes;
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (in.bad()) throw std::runtime_error(path + ": cannot be read");
    return bytes;
}

std::string frameFileFault(const std::string& path) {
    std::vector<std::uint8_t> bytes;
    try {
        bytes = readFile(path);
    } catch (const std::exception& e) {
        // The read error already names the path, so it is returned without the prefix added below.
        return e.what();
    }
    std::string fault = makeupFault(bytes);
    // The decode runs only when the make-up is right, so a file with a make-up fault reports just
    // that fault.
    if (fault.empty()) fault = decodeFault(bytes);
    return fault.empty() ? fault : path + ": " + fault;
}

}  // namespace frame_jpeg

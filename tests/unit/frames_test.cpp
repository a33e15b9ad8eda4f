// The 26 committed frames, held to the JPEG make-up they share, and the check itself shown
// to reject damaged copies with a message that names the file and the fault.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "jpeg_makeup.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Pads the frame number to two digits, so frame 7 becomes "frames/frame07.jpg"; 32 bytes hold any
// such path.
std::string framePath(int frame) {
    char name[32];
    std::snprintf(name, sizeof name, "frames/frame%02d.jpg", frame);
    return name;
}

// Offset of the first segment with the given marker code before the scan data, or npos.
std::size_t segmentAt(const Bytes& jpeg, std::uint8_t code) {
    // Starts at 2 to step over the start-of-image marker. Each big-endian length counts itself but
    // not the marker, so a length of 16 at offset 2 moves to 20. The walk stops at a non-FF byte,
    // at the scan header (after testing it against the code), or when fewer than four bytes
    // remain.
    std::size_t pos = 2;
    while (pos + 4 <= jpeg.size() && jpeg[pos] == 0xFF) {
        if (jpeg[pos + 1] == code) return pos;
        if (jpeg[pos + 1] == 0xDA) break;
        pos += 2 + (static_cast<std::size_t>(jpeg[pos + 2]) << 8 | jpeg[pos + 3]);
    }
    return std::string::npos;
}

// Offset of the first byte of entropy-coded data.
std::size_t scanDataAt(const Bytes& jpeg) {
    const std::size_t sos = segmentAt(jpeg, 0xDA);
    // The scan header's own length, added past its marker, lands on the first coded byte. This
    // needs a scan header; npos is not checked.
    return sos + 2 + (static_cast<std::size_t>(jpeg[sos + 2]) << 8 | jpeg[sos + 3]);
}

void insertAt(Bytes& jpeg, std::size_t pos, const Bytes& segment) {
    jpeg.insert(jpeg.begin() + static_cast<std::ptrdiff_t>(pos), segment.begin(), segment.end());
}

// An empty string means no fault; SCOPED_TRACE puts the path into any failure.
TEST(Frames, EveryCommittedFrameHasTheSharedMakeupAndDecodesTo800x600InColour) {
    for (int frame = 0; frame <= 25; ++frame) {
        const std::string path = framePath(frame);
        SCOPED_TRACE(path);
        EXPECT_EQ(frame_jpeg::frameFileFault(path), "");
    }
}

TEST(Frames, NoFileBeyondTheTwentySixFrames) {
    EXPECT_FALSE(std::filesystem::exists(framePath(26)));
}

// Each entry damages a copy of frame 0 and names text that the fault message must contain.
struct Damage {
    const char* name;
    std::function<void(Bytes&)> apply;
    const char* fault;  // what the message must say
};

const Damage kDamages[] = {
    {"truncated in the scan", [](Bytes& j) { j.resize(j.size() - 1000); },
     "truncated: no end-of-image marker"},
    {"truncated in the headers", [](Bytes& j) { j.resize(300); }, "truncated"},
    {"start-of-image missing", [](Bytes& j) { j.erase(j.begin(), j.begin() + 2); },
     "does not begin with the start-of-image marker"},
    {"end-of-image missing", [](Bytes& j) { j.resize(j.size() - 2); }, "no end-of-image marker"},
    {"trailing bytes",
     [](Bytes& j) {
         // Three zero bytes after the end-of-image marker.
         j.insert(j.end(), {0x00, 0x00, 0x00});
     },
     "3 bytes after the end-of-image marker"},
    {"a byte where a marker belongs", [](Bytes& j) { j[segmentAt(j, 0xC0)] = 0x00; },
     "expected a marker"},
    {"progressive frame header", [](Bytes& j) { j[segmentAt(j, 0xC0) + 1] = 0xC2; },
     "not baseline (SOF2"},
    {"APP1 added",
     [](Bytes& j) {
         // Both the APP1 segment here and the comment segment below are inserted whole before the
         // first quantization segment; a length of 4 covers the length field and two payload
         // bytes.
         insertAt(j, segmentAt(j, 0xDB), {0xFF, 0xE1, 0, 4, 0, 0});
     },
     "application segment APP1"},
    {"comment added",
     [](Bytes& j) {
         insertAt(j, segmentAt(j, 0xDB), {0xFF, 0xFE, 0, 4, 'h', 'i'});
     },
     "comment segment"},
    {"APP0 not first",
     [](Bytes& j) {
         // Puts a complete quantization segment ahead of APP0: the header, then 64 entries of 1,
         // for a length of 2 + 1 + 64 = 67.
         insertAt(j, 2, {0xFF, 0xDB, 0, 67, 0x01});
         j.insert(j.begin() + 7, 64, 1);
     },
     "first segment is not the JFIF APP0 segment"},
    {"restart interval added",
     [](Bytes& j) {
         // A restart interval segment of 8 goes just before the scan header.
         insertAt(j, segmentAt(j, 0xDA), {0xFF, 0xDD, 0, 4, 0, 8});
     },
     "restart interval segment"},
    {"JFIF version 1.02", [](Bytes& j) { j[segmentAt(j, 0xE0) + 10] = 2; }, "JFIF version 1.02"},
    {"density unit none", [](Bytes& j) { j[segmentAt(j, 0xE0) + 11] = 0; }, "density unit 0"},
    {"density 72", [](Bytes& j) { j[segmentAt(j, 0xE0) + 15] = 72; }, "density 100 x 72"},
    {"thumbnail named", [](Bytes& j) { j[segmentAt(j, 0xE0) + 16] = 1; }, "thumbnail"},
    {"quantization entry not 1",
     [](Bytes& j) {
         // The first table ends at offset 69: 4 header bytes plus 64 entries. Either a new segment
         // starts there, which skips 5 bytes to its first entry, or a table-info byte does, which
         // skips 1.
         const std::size_t second = segmentAt(j, 0xDB) + 69;  // the second DQT or table
         j[second + (j[second] == 0xFF ? 5 : 1) + 7] = 2;
     },
     "quantization table 1 entry 7 is 2, not 1"},
    {"luminance sampled 1 x 1", [](Bytes& j) { j[segmentAt(j, 0xC0) + 11] = 0x11; },
     "component 1 sampling 1 x 1, not 2 x 2"},
    {"frame width 640",
     [](Bytes& j) {
         // The width sits at offsets 7 and 8 after the precision and height; 0x0280 is 640.
         j[segmentAt(j, 0xC0) + 7] = 0x02;
         j[segmentAt(j, 0xC0) + 8] = 0x80;
     },
     "frame size 640 x 600"},
    {"Huffman value changed", [](Bytes& j) { j[segmentAt(j, 0xC4) + 5 + 16 + 3] ^= 1; },
     "DC Huffman table 0 is not the typical table"},
    {"spectral range cut", [](Bytes& j) { j[segmentAt(j, 0xDA) + 12] = 62; },
     "spectral range 0 to 62"},
    {"restart marker in the scan",
     [](Bytes& j) {
         std::size_t at = scanDataAt(j) + 5000;
         while (j[at - 1] == 0xFF) ++at;  // not inside a stuffed FF 00 pair
         // The code moves past any preceding FF, so the marker never lands between a stuffed FF 00
         // pair.
         insertAt(j, at, {0xFF, 0xD0});
     },
     "restart marker RST0"},
    {"scan data cut short before the end marker",
     [](Bytes& j) {
         const std::size_t start = scanDataAt(j) + 4000;
         j.erase(j.begin() + static_cast<std::ptrdiff_t>(start), j.end() - 2);
         // A leftover FF just before the end marker would be read with it, so it is dropped.
         if (j[start - 1] == 0xFF) j.erase(j.begin() + static_cast<std::ptrdiff_t>(start - 1));
     },
     "libjpeg: Corrupt JPEG data: premature end of data segment"},
};

TEST(Frames, DamagedCopiesAreRejectedNamingFileAndFault) {
    const Bytes original = frame_jpeg::readFile(framePath(0));
    // Requires a clean original, so each failure comes from its own damage alone.
    ASSERT_EQ(frame_jpeg::makeupFault(original), "");
    const std::filesystem::path dir = std::filesystem::temp_directory_path();
    int index = 0;
    for (const Damage& damage : kDamages) {
        SCOPED_TRACE(damage.name);
        Bytes damaged = original;
        damage.apply(damaged);
        const std::string path =
            (dir / ("frames_test_damaged_" + std::to_string(index++) + ".jpg")).string();
        {
            // The scoped block closes the stream, flushing the bytes, before the check reads the
            // file.
            std::ofstream out(path, std::ios::binary);
            out.write(reinterpret_cast<const char*>(damaged.data()),
                      static_cast<std::streamsize>(damaged.size()));
        }
        const std::string fault = frame_jpeg::frameFileFault(path);
        // Removes the file before the expectations, so it goes even when they fail.
        std::filesystem::remove(path);
        // The rfind at position 0 tests that the message begins with the path and a colon.
        EXPECT_EQ(fault.rfind(path + ": ", 0), 0u) << fault;
        EXPECT_NE(fault.find(damage.fault), std::string::npos) << fault;
    }
}

TEST(Frames, AMissingFileIsNamed) {
    // An unopenable path gets exactly this message, with no fault text after it.
    const std::string fault = frame_jpeg::frameFileFault("frames/no-such-frame.jpg");
    EXPECT_EQ(fault, "frames/no-such-frame.jpg: cannot be opened");
}

}  // namespace

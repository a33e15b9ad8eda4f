/*
 * Tests the stored window definition, where rt::formdef::write turns a Definition into a byte
 * block and rt::formdef::read parses it back. Small helpers read and patch little-endian fields
 * and find a control record by its name, so cases can check exact offsets of the layout and damage
 * a valid block at one chosen spot. Kavro's definition must come back from read byte for byte.
 * Each damaged block must be refused as Damaged, naming the record and the fault. write must
 * refuse the definitions that read would refuse.
 */
#include "runtime/formdef.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <functional>
#include <numeric>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/support/formdef_samples.h"
#include "tools/kavro_form.h"

namespace {

using kavro::samples::Bytes;
using rt::formdef::Kind;
using rt::formdef::Record;

// The 146-character caption the window must carry; the block also stores that length as a 16-bit
// field at offset 108.
const std::string kCaption =
    "    Kavro opposed-piston single-crankshaft single-cylinder full-balanced "
    "built-in-scavenging-pump air-cooled        Use . , / mouse    ESC to Quit";

// The top byte is cast to uint32_t before the shift, because a byte of 0x80 or more shifted left
// by 24 as an int would overflow.
std::uint32_t le32(const Bytes& b, std::size_t at) {
    return static_cast<std::uint32_t>(b[at] | b[at + 1] << 8 | b[at + 2] << 16) |
           static_cast<std::uint32_t>(b[at + 3]) << 24;
}

std::uint16_t le16(const Bytes& b, std::size_t at) {
    return static_cast<std::uint16_t>(b[at] | b[at + 1] << 8);
}

// Stores v low byte first, matching le32, so setLe32 followed by le32 gives v back.
void setLe32(Bytes& b, std::size_t at, std::uint32_t v) {
    for (std::size_t i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// Makes the window record's length run to the end of the block again after an edit.
void fixTotal(Bytes& b) {
    // Offset 89 holds the window's total length, counted from that field, so it equals size - 89.
    // A case that resizes the block without this would fail at this length check instead of at the
    // fault it means to test.
    setLe32(b, 89, static_cast<std::uint32_t>(b.size() - 89));
}

// Offset of the length field of the control record named `name`.
std::size_t recordAt(const Bytes& block, const std::string& name) {
    // A record stores its length (4 bytes), its number (1), its name length (2, low byte first),
    // the name, then 00. The key is that length, the name and the 00, which only works for names
    // shorter than 256.
    Bytes key{static_cast<std::uint8_t>(name.size()), 0};
    key.insert(key.end(), name.begin(), name.end());
    key.push_back(0);
    auto found = std::search(block.begin(), block.end(), key.begin(), key.end());
    if (found == block.end()) throw std::logic_error("no record " + name);
    // found points at the name-length field, so one byte back is the number and four more back is
    // the record length. For example, Picture1's name length at 314 gives 309.
    return static_cast<std::size_t>(found - block.begin()) - 1 - 4;
}

// One past the closing FF of the control record named `name`.
std::size_t recordEnd(const Bytes& block, const std::string& name) {
    std::size_t at = recordAt(block, name);
    // A control's length counts from its own first byte through its closing FF.
    return at + le32(block, at);
}

// Compares floats by bit pattern, so the exact stored value is checked, including the sign of a
// zero.
std::uint32_t bits(float f) {
    return std::bit_cast<std::uint32_t>(f);
}

Bytes smallBlock() {
    return rt::formdef::write(kavro::kavroDefinition(kavro::samples::smallFrames()));
}

std::vector<std::string> namesOf(const std::vector<Record>& records) {
    std::vector<std::string> names;
    for (const Record& r : records) names.push_back(r.name);
    return names;
}

TEST(FormDef, KavroDefinitionReadsBackAsStored) {
    const auto frames = kavro::samples::smallFrames();
    const Bytes block = rt::formdef::write(kavro::kavroDefinition(frames));
    const rt::formdef::Definition definition = rt::formdef::read(block);
    const Record& window = definition.window;

    EXPECT_EQ(window.name, "Kavro");
    EXPECT_EQ(window.kind, Kind::Window);
    EXPECT_EQ(window.caption.size(), 146u);
    EXPECT_EQ(window.caption, kCaption);
    EXPECT_EQ(window.rect.left, 45);
    EXPECT_EQ(window.rect.top, 435);
    EXPECT_EQ(window.rect.width, 12060);
    EXPECT_EQ(window.rect.height, 9045);

    // Children keep their stored order, not name order. Picture1 comes first, then the window's
    // own holders from Image26 down to Image19.
    EXPECT_EQ(namesOf(window.children),
              (std::vector<std::string>{"Picture1", "Image26", "Image25", "Image24", "Image23",
                                        "Image22", "Image21", "Image20", "Image19"}));
    const Record& picture1 = window.children.at(0);
    EXPECT_EQ(picture1.kind, Kind::PictureSurface);
    // Image12, Image11, Image13 are stored in that order, and read must not sort them.
    EXPECT_EQ(
        namesOf(picture1.children),
        (std::vector<std::string>{"Image18", "Image17", "Image16", "Image15", "Image14", "Image12",
                                  "Image11", "Image13", "Image10", "Image9", "Image8", "Image7",
                                  "Image6", "Image5", "Image4", "Image3", "Image2", "Image1"}));
    EXPECT_EQ(picture1.rect.left, 0);
    EXPECT_EQ(picture1.rect.top, 0);
    EXPECT_EQ(picture1.rect.width, 12060);
    EXPECT_EQ(picture1.rect.height, 11520);
    EXPECT_EQ(bits(picture1.scale.left), 0u);
    EXPECT_EQ(bits(picture1.scale.top), 0u);
    EXPECT_EQ(bits(picture1.scale.width), 0x416E2004u);
    EXPECT_EQ(bits(picture1.scale.height), 0x41EEC000u);

    // Controls are numbered 1 to 27 in record order.
    std::vector<int> numbers{picture1.number};
    // Collects numbers in record order: Picture1, its children, then the window's other children
    // from index 1. Numbers follow this depth-first order, not the digits in the names.
    for (const Record& r : picture1.children) numbers.push_back(r.number);
    for (std::size_t i = 1; i < window.children.size(); ++i) {
        numbers.push_back(window.children[i].number);
    }
    std::vector<int> expected(27);
    std::iota(expected.begin(), expected.end(), 1);
    EXPECT_EQ(numbers, expected);

    for (std::size_t i = 0; i < frames.size(); ++i) {
        const std::string name = "Image" + std::to_string(i + 1);
        SCOPED_TRACE(name);
        const Record* holder = rt::formdef::find(window, name);
        ASSERT_NE(holder, nullptr);
        EXPECT_EQ(holder->kind, Kind::ImageHolder);
        EXPECT_FALSE(holder->visible);
        EXPECT_EQ(holder->rect.left, 0);
        EXPECT_EQ(holder->rect.top, 0);
        EXPECT_EQ(holder->rect.width, 12000);
        EXPECT_EQ(holder->rect.height, 9000);
        // Each holder's JPEG must come back unchanged; frames differ in size and fill, so a
        // swapped picture would show.
        EXPECT_EQ(Bytes(holder->jpeg.begin(), holder->jpeg.end()), frames[i]);
        EXPECT_TRUE(holder->children.empty());
    }
    // find searches the whole tree and returns the window itself for its own name, or nullptr for
    // a name that is not there.
    EXPECT_EQ(rt::formdef::find(window, "Image27"), nullptr);
    EXPECT_EQ(rt::formdef::find(window, "Kavro"), &window);

    // Writing what was read must reproduce the block exactly, so read loses nothing that write
    // stores.
    EXPECT_EQ(rt::formdef::write(definition), block);
}

TEST(FormDef, StoredLayout) {
    const auto frames = kavro::samples::smallFrames();
    const Bytes block = smallBlock();

    // The block begins with a 5-byte signature; a 16-byte window class id follows at 37, then 36
    // zero bytes up to 89.
    EXPECT_EQ(Bytes(block.begin(), block.begin() + 5), (Bytes{0xFF, 0xCC, 0x31, 0x00, 0x1B}));
    EXPECT_EQ(Bytes(block.begin() + 37, block.begin() + 53),
              (Bytes{0x3A, 0x4F, 0xAD, 0x33, 0x99, 0x66, 0xCF, 0x11, 0xB7, 0x0C, 0x00, 0xAA, 0x00,
                     0x60, 0xD3, 0x93}));
    EXPECT_TRUE(std::all_of(block.begin() + 53, block.begin() + 89, [](auto b) { return b == 0; }));

    // The window record: total length, own part, name, kind, caption first.
    EXPECT_EQ(le32(block, 89), block.size() - 89);
    // The window's own part starts at 93 and is 215 bytes long, so its closing FF is at 307 and
    // the nesting bytes start at 308.
    EXPECT_EQ(le32(block, 93), 215u);
    EXPECT_EQ(block[97], 0x00);
    EXPECT_EQ(le16(block, 98), 5);
    EXPECT_EQ(std::string(block.begin() + 100, block.begin() + 105), "Kavro");
    EXPECT_EQ(block[105], 0x00);
    EXPECT_EQ(block[106], 0x0D);
    EXPECT_EQ(block[107], 0x01);
    EXPECT_EQ(le16(block, 108), 146);
    EXPECT_EQ(block[93 + 215 - 1], 0xFF);

    // Picture1 opens the window's list; its record is 53 bytes.
    EXPECT_EQ(block[308], 0x01);
    EXPECT_EQ(recordAt(block, "Picture1"), 309u);
    EXPECT_EQ(le32(block, 309), 53u);
    EXPECT_EQ(block[313], 1);
    // The kind byte follows the name and its 00: 309 + 4 + 1 + 2 + 8 + 1 = 325, and a picture
    // surface's kind is 00.
    EXPECT_EQ(block[325], 0x00);

    // Each holder: 34 bytes, its name and its JPEG, and 2 for each of 07, 0C and 18 it has.
    for (std::size_t i = 0; i < frames.size(); ++i) {
        const std::string name = "Image" + std::to_string(i + 1);
        SCOPED_TRACE(name);
        const std::size_t at = recordAt(block, name);
        // For example, Image1 (i = 0) gives 34 + 6 + 16 + 6 = 62, and Image11 (i = 10) gives 34 +
        // 7 + 26 = 67.
        const std::size_t extra = (i < 10 ? 4 : 0) + (i < 2 ? 2 : 0);
        EXPECT_EQ(le32(block, at), 34 + name.size() + frames[i].size() + extra);
        // The picture property's id comes after the length, number, name length, name, 00 and the
        // kind byte; that kind byte is 0x18 for a holder.
        const std::size_t picture = at + 4 + 1 + 2 + name.size() + 1 + 1;
        EXPECT_EQ(block[picture - 1], 0x18);
        EXPECT_EQ(block[picture], 0x02);
        // The outer length covers the JPEG plus 8 bytes: the 4-byte signature and the 4-byte inner
        // length.
        EXPECT_EQ(le32(block, picture + 1), frames[i].size() + 8);
        EXPECT_EQ(Bytes(block.begin() + picture + 5, block.begin() + picture + 9),
                  (Bytes{0x6C, 0x74, 0x00, 0x00}));
        EXPECT_EQ(le32(block, picture + 9), frames[i].size());
    }

    // The nesting bytes between the records, walked from the end of the window's own part.
    std::string nesting;
    // A 01 opens a list with its first record and a 03 adds a sibling; both are followed by a
    // whole record, which is skipped using its length. A 02 closes a list and a 04 ends the block.
    for (std::size_t at = 308; at < block.size();) {
        const std::uint8_t byte = block[at++];
        nesting += std::to_string(byte);
        if (byte == 0x01 || byte == 0x03) {
            // The record's name length is at +5 and its name at +7, counted from the record's
            // length field that follows the nesting byte.
            nesting +=
                std::string(block.begin() + at + 7, block.begin() + at + 7 + le16(block, at + 5));
            at += le32(block, at);
        }
        nesting += ' ';
    }
    EXPECT_EQ(nesting,
              "1Picture1 1Image18 3Image17 3Image16 3Image15 3Image14 3Image12 3Image11 3Image13 "
              "3Image10 3Image9 3Image8 3Image7 3Image6 3Image5 3Image4 3Image3 3Image2 3Image1 2 "
              "3Image26 3Image25 3Image24 3Image23 3Image22 3Image21 3Image20 3Image19 2 4 ");
}

TEST(FormDef, OriginalJpegSizesGiveTheStoredBlockSize) {
    const std::size_t sizes[26] = {183485, 187420, 209057, 204450, 172660, 146641, 145244,
                                   146671, 162682, 157043, 131593, 124242, 100301, 137408,
                                   137625, 130429, 132653, 115628, 130773, 121463, 163441,
                                   126513, 125772, 104744, 74274,  57493};
    std::vector<Bytes> frames;
    for (std::size_t size : sizes) frames.push_back(kavro::samples::fakeJpeg(size, 0x55));
    // These sizes add up to 3629705 bytes of picture data.
    ASSERT_EQ(std::accumulate(std::begin(sizes), std::end(sizes), std::size_t{0}), 3629705u);

    const Bytes block = rt::formdef::write(kavro::kavroDefinition(frames));
    // 3631197 - 3629705 = 1492 bytes of header, records and nesting bytes. The window total at 89
    // is 3631197 - 89.
    EXPECT_EQ(block.size(), 3631197u);
    EXPECT_EQ(le32(block, 89), 3631108u);
    EXPECT_EQ(le32(block, 93), 215u);
    // The window's own part and Picture1's record hold no pictures, so their lengths match those
    // in the small block.
    EXPECT_EQ(le32(block, 309), 53u);
}

TEST(FormDef, DeepestNestingReadsBack) {
    // kMaxDepth levels below the window are accepted; the deepest surface is P16 with number 16.
    const Bytes block = rt::formdef::write(kavro::samples::chain(rt::formdef::kMaxDepth));
    const rt::formdef::Definition definition = rt::formdef::read(block);
    const Record* deepest = rt::formdef::find(definition.window, "P16");
    ASSERT_NE(deepest, nullptr);
    EXPECT_EQ(deepest->number, 16);
}

// Gives the deepest chain one more level: a copy of P16's record, renamed P17, inside P16.
Bytes deeperThanAllowed() {
    Bytes block = rt::formdef::write(kavro::samples::chain(rt::formdef::kMaxDepth));
    // P16 has no children, so its record ends directly before the 02 bytes that close the chain.
    const std::size_t at = recordAt(block, "P16");
    Bytes record(block.begin() + at, block.begin() + at + le32(block, at));
    // Byte 4 is the copy's number and byte 8 lies in its name, which starts at byte 7.
    record[4] = 17;
    record[8] = '7';
    // The 01 and 02 around the copy give P16 a child list of one record, one level past the limit.
    record.insert(record.begin(), 0x01);
    record.push_back(0x02);
    block.insert(block.begin() + at + le32(block, at), record.begin(), record.end());
    // The insert made the block longer, so the window's total length is set again.
    fixTotal(block);
    return block;
}

struct DamageCase {
    const char* what;
    std::function<Bytes(Bytes)> damage;  // edits a valid small block
    const char* record;
    const char* fault;
};

// Each case changes one thing in a valid small block and names the record it must be reported
// against.
const DamageCase kDamage[] = {
    {"bad magic",
     [](Bytes b) {
         b[0] = 0x00;
         return b;
     },
     "header", "bad signature 00 CC 31 00 1B, FF CC 31 00 1B expected"},
    {"bad window class id",
     [](Bytes b) {
         // Byte 40 lies in the class id at 37 to 52.
         b[40] ^= 0xFF;
         return b;
     },
     "header", "window class id is not the runtime's"},
    {"non-zero filler",
     [](Bytes b) {
         // Byte 70 lies in the zero filler at 53 to 88.
         b[70] = 1;
         return b;
     },
     "header", "36 zero bytes"},
    {"truncated in the header",
     [](Bytes b) {
         b.resize(60);
         return b;
     },
     "header", "ends inside the header"},
    {"truncated, lengths as stored",
     [](Bytes b) {
         b.pop_back();
         return b;
     },
     "Kavro", "length runs past the end of the block"},
    {"window length short of the end",
     [](Bytes b) {
         // A total one short leaves the last byte outside the window record.
         setLe32(b, 89, le32(b, 89) - 1);
         return b;
     },
     "Kavro", "stops short of the end of the block"},
    {"truncated in the window's own part",
     [](Bytes b) {
         // The cut at 200 falls inside the window's own part (93 to 307), so the fault belongs to
         // Kavro even with the total corrected.
         b.resize(200);
         fixTotal(b);
         return b;
     },
     "Kavro", "length runs past the end of the block"},
    {"truncated in a picture",
     [](Bytes b) {
         b.resize(recordAt(b, "Image3") + 30);
         fixTotal(b);
         return b;
     },
     "Image3", "length runs past the end of the block"},
    {"truncated in a record length",
     [](Bytes b) {
         // Cutting inside the length field means the name cannot be read yet, so the record is
         // named by its number. Image3 is 17th in record order.
         b.resize(recordAt(b, "Image3") + 2);
         fixTotal(b);
         return b;
     },
     "control 17", "block ends inside the record's length"},
    {"truncated before 04",
     [](Bytes b) {
         // Only the final 04 is removed, and Image19 was the last record read.
         b.pop_back();
         fixTotal(b);
         return b;
     },
     "Image19", "block ends before 04"},
    {"record length past the end",
     [](Bytes b) {
         setLe32(b, recordAt(b, "Image7"), 0x7FFFFFFF);
         return b;
     },
     "Image7", "length runs past the end of the block"},
    {"unknown nesting byte",
     [](Bytes b) {
         // The byte before Image7's length is its nesting byte. The fault is reported against
         // Image8, the record read just before.
         b[recordAt(b, "Image7") - 1] = 0x07;
         return b;
     },
     "Image8", "unknown nesting byte 07"},
    {"unknown kind",
     [](Bytes b) {
         // Image7's name is 6 bytes, so +14 is its kind byte (4 + 1 + 2 + 6 + 1).
         b[recordAt(b, "Image7") + 14] = 0x2A;
         return b;
     },
     "Image7", "unknown kind 2A"},
    {"window of another kind",
     [](Bytes b) {
         b[106] = 0x00;
         return b;
     },
     "Kavro", "kind 00 is not a window"},
    {"unknown property id",
     [](Bytes b) {
         // 326 is the first byte after Picture1's kind byte at 325, where its first property id
         // sits.
         b[326] = 0x4C;
         return b;
     },
     "Picture1", "unknown property 4C"},
    {"ids not ascending",
     [](Bytes b) {
         b[recordEnd(b, "Image1") - 5] = 0x07;
         return b;
     },
     "Image1", "property ids do not ascend"},
    {"scale not set by extents",
     [](Bytes b) {
         b[339] = 0x01;
         return b;
     },
     "Picture1", "coordinate scale mode 1 is not set by extents"},
    {"caption not closed by 00",
     [](Bytes b) {
         // 110 + 146 is the 00 that must follow the caption's text.
         b[110 + 146] = 0x20;
         return b;
     },
     "Kavro", "text of property 01 not followed by 00"},
    {"picture record without signature",
     [](Bytes b) {
         // +20 is the first signature byte of Image5's picture, which is 6C in a valid block.
         b[recordAt(b, "Image5") + 20] = 0x6D;
         return b;
     },
     "Image5", "picture record has no signature"},
    {"picture length mismatch",
     [](Bytes b) {
         // Image5 is frame 4 and has 20 bytes. Raising its inner length to 21 no longer matches
         // the outer length of 28 (20 + 8).
         b[recordAt(b, "Image5") + 24] += 1;
         return b;
     },
     "Image5", "picture length 21 does not match record length 28"},
    {"picture past its record",
     [](Bytes b) {
         const std::size_t at = recordAt(b, "Image5");
         // The outer length at +16 and the inner length at +24 are raised together so they still
         // agree, and only the record's end is passed.
         setLe32(b, at + 16, le32(b, at + 16) + 1000);
         setLe32(b, at + 24, le32(b, at + 24) + 1000);
         return b;
     },
     "Image5", "property 02 runs past the end of the record"},
    {"missing FF",
     [](Bytes b) {
         b[recordEnd(b, "Image7") - 1] = 0x00;
         return b;
     },
     "Image7", "missing closing FF"},
    {"control number out of order",
     [](Bytes b) {
         // 313 is Picture1's number byte.
         b[313] = 2;
         return b;
     },
     "Picture1", "control number 2 out of order, 1 expected"},
    {"name used twice",
     [](Bytes b) {
         // +12 is the last character of "Image7", which makes its name Image8.
         b[recordAt(b, "Image7") + 12] = '8';
         return b;
     },
     "Image8", "name used twice"},
    {"trailing bytes after 04",
     [](Bytes b) {
         b.push_back(0x00);
         fixTotal(b);
         return b;
     },
     "Image19", "block does not end after 04"},
    {"unclosed list",
     [](Bytes b) {
         // This removes the 02 that closes the window's list, so the 04 comes while that list is
         // still open.
         b.erase(b.end() - 2);
         fixTotal(b);
         return b;
     },
     "Image19", "unclosed list"},
    {"nesting too deep", [](Bytes) { return deeperThanAllowed(); }, "P16",
     "nesting deeper than 16 levels"},
};

TEST(FormDef, DamagedBlocksAreRefusedWithRecordAndFault) {
    const Bytes valid = smallBlock();
    ASSERT_NO_THROW(rt::formdef::read(valid));
    for (const DamageCase& c : kDamage) {
        SCOPED_TRACE(c.what);
        const Bytes damaged = c.damage(valid);
        try {
            // read must throw Damaged; returning normally fails the case.
            rt::formdef::read(damaged);
            ADD_FAILURE() << "read accepted the damaged block";
        } catch (const rt::formdef::Damaged& e) {
            EXPECT_EQ(e.record(), c.record) << e.what();
            // The record must match exactly, but the fault only has to contain the expected text,
            // which leaves room for detail around it.
            EXPECT_NE(e.fault().find(c.fault), std::string::npos) << e.what();
        }
    }
}

struct RefusedCase {
    const char* what;
    std::function<void(rt::formdef::Definition&)> spoil;  // edits Kavro's definition
};

const RefusedCase kRefused[] = {
    {"property unknown to the kind",
     [](auto& d) {
         // Property 0x46 is added to Picture1, a kind that does not take it.
         d.window.children[0].properties.push_back({0x46, {0x01}});
     }},
    {"value of the wrong width",
     [](auto& d) { d.window.children[1].properties[1].value.push_back(0); }},
    {"ids out of order",
     [](auto& d) {
         // Swapping the window's first two properties breaks their ascending order.
         auto& p = d.window.properties;
         std::swap(p[0], p[1]);
     }},
    {"name that is no identifier", [](auto& d) { d.window.children[1].name = "Image 26"; }},
    {"name used twice", [](auto& d) { d.window.children[1].name = "Picture1"; }},
    {"control of the window's kind", [](auto& d) { d.window.children[1].kind = Kind::Window; }},
    {"nesting too deep", [](auto& d) { d = kavro::samples::chain(rt::formdef::kMaxDepth + 1); }},
};

TEST(FormDef, WriteRefusesWhatReadWouldRefuse) {
    for (const RefusedCase& c : kRefused) {
        SCOPED_TRACE(c.what);
        rt::formdef::Definition definition = kavro::kavroDefinition(kavro::samples::smallFrames());
        c.spoil(definition);
        // write reports these as invalid_argument, not Damaged, since the input is a definition
        // and not a block.
        EXPECT_THROW(rt::formdef::write(definition), std::invalid_argument);
    }
}

TEST(FormDef, KavroDefinitionNeedsTwentySixPictures) {
    auto frames = kavro::samples::smallFrames();
    frames.pop_back();
    // With 25 frames instead of 26, building the definition itself throws.
    EXPECT_THROW(kavro::kavroDefinition(frames), std::invalid_argument);
}

}  // namespace

/*
 * Reads and writes the stored window definition block laid out in formdef.h. read() checks the
 * 89-byte header itself, then hands the rest to a Reader, which walks the window record and the
 * nested control records through bounded Cursors, checks every length, name, number, kind and
 * property, and fills the Record fields; any fault becomes a Damaged that names the record.
 * write() lets a Writer emit the same layout with placeholder lengths patched afterwards, then
 * runs read() over the result, so a definition read() would refuse comes back as
 * std::invalid_argument. find() searches a decoded tree by name.
 */
#include "runtime/formdef.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <limits>
#include <set>
#include <utility>

namespace rt::formdef {

// Copied into each written header at kWindowClassIdAt; read() refuses a block whose bytes there
// differ.
const std::array<std::uint8_t, 16> kWindowClassId{0x3A, 0x4F, 0xAD, 0x33, 0x99, 0x66, 0xCF, 0x11,
                                                  0xB7, 0x0C, 0x00, 0xAA, 0x00, 0x60, 0xD3, 0x93};

// The record and the fault are kept apart so callers can report either; what() joins them, e.g.
// "Picture1: missing closing FF".
Damaged::Damaged(const std::string& record, const std::string& fault)
    : std::runtime_error(record + ": " + fault), record_(record), fault_(fault) {}

namespace {

// The block's first five bytes; read() compares them before it looks at anything else.
constexpr std::array<std::uint8_t, 5> kSignature{0xFF, 0xCC, 0x31, 0x00, 0x1B};
// Each id takes 16 bytes: 5 + 16 = 21, 21 + 16 = 37, 37 + 16 = 53, and the zero run from 53 fills
// the header up to kHeaderSize, 53 + 36 = 89.
constexpr std::size_t kClassIdAt = 5;
constexpr std::size_t kInterfaceIdAt = 21;
constexpr std::size_t kWindowClassIdAt = 37;
constexpr std::size_t kZerosAt = 53;

// Ends every record; the readers check for it at the record's last byte, and meeting it as a
// property id is a fault.
constexpr std::uint8_t kClosingByte = 0xFF;

// The nesting bytes in front of control records.
constexpr std::uint8_t kOpenList = 0x01;
constexpr std::uint8_t kCloseList = 0x02;
constexpr std::uint8_t kNextSibling = 0x03;
constexpr std::uint8_t kEndOfBlock = 0x04;

// The fixed part of a record around its name: the window's own part has its length, a
// zero byte, the name's length, the zero byte after the name, the kind and the closing FF;
// a control record has the control number in place of the first zero byte.
constexpr std::size_t kRecordOverhead = 4 + 1 + 2 + 1 + 1 + 1;
// Skips the 4-byte length and the control number to reach the name's 16-bit length, which peekName
// reads for fault labels.
constexpr std::size_t kControlNameAt = 4 + 1;     // from the record's length field
// Skips the total length, the own length and the zero byte; measured from kHeaderSize.
constexpr std::size_t kWindowNameAt = 4 + 4 + 1;  // from the window record's first length field
// The control number is stored in one byte, so 255 is the most controls that can be numbered.
constexpr int kMaxControls = std::numeric_limits<std::uint8_t>::max();

// Property ids the runtime decodes.
constexpr std::uint8_t kCaption = 0x01;
constexpr std::uint8_t kClientRect = 0x35;
constexpr std::uint8_t kSurfaceRect = 0x05;
constexpr std::uint8_t kScale = 0x1A;
constexpr std::uint8_t kPicture = 0x02;
constexpr std::uint8_t kHolderRect = 0x03;
constexpr std::uint8_t kVisible = 0x08;

// How properties() finds a value's end: Fixed from the table's size, Text from a 16-bit length
// plus a trailing zero, Picture from a 32-bit length.
enum class Width { Fixed, Text, Picture };

struct Layout {
    std::uint8_t id;
    Width width;
    std::size_t size;  // of a Fixed value
};

// One table per kind, in ascending id order; an id missing from its kind's table makes
// properties() reject the record.
constexpr Layout kWindowLayouts[] = {
    {0x01, Width::Text, 0},   {0x19, Width::Fixed, 4}, {0x22, Width::Fixed, 1},
    {0x23, Width::Fixed, 4},  {0x24, Width::Text, 0},  {0x26, Width::Fixed, 1},
    {0x27, Width::Fixed, 1},  {0x28, Width::Fixed, 1}, {0x32, Width::Fixed, 1},
    {0x35, Width::Fixed, 16}, {0x3E, Width::Fixed, 1}, {0x46, Width::Fixed, 1},
};
// 0x1A takes 20 bytes: a 16-bit mode, four 32-bit extents, then two bytes that are kept but not
// decoded.
constexpr Layout kSurfaceLayouts[] = {
    {0x05, Width::Fixed, 8},
    {0x12, Width::Fixed, 2},
    {0x1A, Width::Fixed, 2 + 16 + 2},
    {0x32, Width::Fixed, 1},
};
constexpr Layout kHolderLayouts[] = {
    {0x02, Width::Picture, 0}, {0x03, Width::Fixed, 8}, {0x07, Width::Fixed, 1},
    {0x08, Width::Fixed, 1},   {0x0C, Width::Fixed, 1}, {0x18, Width::Fixed, 1},
};

// Linear search of the kind's table; nullptr for an id the kind does not know.
const Layout* layoutOf(Kind kind, std::uint8_t id) {
    std::span<const Layout> layouts;
    switch (kind) {
        case Kind::Window:
            layouts = kWindowLayouts;
            break;
        case Kind::PictureSurface:
            layouts = kSurfaceLayouts;
            break;
        case Kind::ImageHolder:
            layouts = kHolderLayouts;
            break;
    }
    for (const Layout& layout : layouts) {
        if (layout.id == id) return &layout;
    }
    return nullptr;
}

// Two hex digits and the terminator fill the 3-byte buffer exactly.
std::string hex(std::uint8_t byte) {
    char text[3];
    std::snprintf(text, sizeof text, "%02X", byte);
    return text;
}

// Space-separated, e.g. "FF CC 31" for three bytes.
std::string hex(std::span<const std::uint8_t> bytes) {
    std::string text;
    for (std::uint8_t byte : bytes) {
        if (!text.empty()) text += ' ';
        text += hex(byte);
    }
    return text;
}

// Callers guarantee that at + 1 lies inside b.
std::uint16_t le16(std::span<const std::uint8_t> b, std::size_t at) {
    return static_cast<std::uint16_t>(b[at] | b[at + 1] << 8);
}

// Each byte is widened to 32 bits before shifting, so the shift by 24 stays within unsigned range.
std::uint32_t le32(std::span<const std::uint8_t> b, std::size_t at) {
    return static_cast<std::uint32_t>(b[at]) | static_cast<std::uint32_t>(b[at + 1]) << 8 |
           static_cast<std::uint32_t>(b[at + 2]) << 16 |
           static_cast<std::uint32_t>(b[at + 3]) << 24;
}

// An ASCII letter, then letters, digits or underscores; empty names fail, and bytes of 128 or
// above are never accepted.
bool isIdentifier(std::span<const std::uint8_t> name) {
    auto letter = [](std::uint8_t c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
    auto digit = [](std::uint8_t c) { return c >= '0' && c <= '9'; };
    if (name.empty() || !letter(name[0])) return false;
    return std::all_of(name.begin(), name.end(),
                       [&](std::uint8_t c) { return letter(c) || digit(c) || c == '_'; });
}

// Reads little-endian fields from [pos, end) of a block; a read that would leave that range
// throws Damaged instead.
class Cursor {
public:
    // label names the record in faults; range names the bounded stretch in "runs past the end of"
    // texts.
    Cursor(std::span<const std::uint8_t> block, std::size_t pos, std::size_t end, std::string label,
           const char* range)
        : block_(block), pos_(pos), end_(end), label_(std::move(label)), range_(range) {}

    std::size_t pos() const { return pos_; }
    // pos_ never passes end_, because bytes() checks before advancing, so this cannot wrap.
    std::size_t left() const { return end_ - pos_; }
    bool atEnd() const { return pos_ == end_; }

    [[noreturn]] void fail(const std::string& fault) const { throw Damaged(label_, fault); }

    // Returns a view into the block, not a copy; on failure fail() throws before pos_ moves.
    std::span<const std::uint8_t> bytes(std::size_t n, const std::string& what) {
        if (n > left()) fail(what + " runs past the end of " + range_);
        auto field = block_.subspan(pos_, n);
        pos_ += n;
        return field;
    }
    std::uint8_t u8(const std::string& what) { return bytes(1, what)[0]; }
    std::uint16_t u16(const std::string& what) { return le16(bytes(2, what), 0); }
    std::uint32_t u32(const std::string& what) { return le32(bytes(4, what), 0); }

private:
    std::span<const std::uint8_t> block_;
    std::size_t pos_;
    std::size_t end_;
    std::string label_;
    const char* range_;
};

// Four signed 16-bit fields, each sign-extended: bytes FF FF give -1, not 65535.
Rect rect16(std::span<const std::uint8_t> v) {
    auto at = [&](std::size_t i) { return std::int32_t{static_cast<std::int16_t>(le16(v, i))}; };
    return {at(0), at(2), at(4), at(6)};
}

Rect rect32(std::span<const std::uint8_t> v) {
    auto at = [&](std::size_t i) { return static_cast<std::int32_t>(le32(v, i)); };
    return {at(0), at(4), at(8), at(12)};
}

// Walks one block once; names_ and controls_ accumulate over the whole tree, so names must be
// unique across the window and all controls, and control numbers run on across nesting levels.
class Reader {
public:
    Reader(std::span<const std::uint8_t> block, Keep keep) : block_(block), keep_(keep) {}

    void window(Record& window);

private:
    // Faults found between records are told against last_, the record read just before.
    [[noreturn]] void fail(const std::string& fault) const { throw Damaged(last_, fault); }
    std::string peekName(std::size_t at, const std::string& otherwise) const;
    std::uint8_t nesting(Cursor& stream, const char* atEnd) const;
    void name(Cursor& c, Record& record);
    void properties(Cursor& c, Record& record);
    void control(Cursor& stream, Record& record);
    void list(Cursor& stream, Record& parent, int depth);

    std::span<const std::uint8_t> block_;
    Keep keep_;
    std::string last_;  // the record read last, which nesting faults are told against
    int controls_ = 0;
    // Compared case-sensitively: "Pic" and "pic" count as different names.
    std::set<std::string, std::less<>> names_;
};

// The name a record's fault is told against: its stored name when that can be read, else
// `otherwise`.
std::string Reader::peekName(std::size_t at, const std::string& otherwise) const {
    // Each test subtracts from size, so at + 2 + length cannot overflow; a name not yet readable
    // or not an identifier falls back to `otherwise`, e.g. "control 3".
    if (at > block_.size() || block_.size() - at < 2) return otherwise;
    std::size_t length = le16(block_, at);
    if (block_.size() - at - 2 < length) return otherwise;
    auto name = block_.subspan(at + 2, length);
    if (!isIdentifier(name)) return otherwise;
    return {name.begin(), name.end()};
}

// An empty stream gets the caller's message, which says where the block ended, instead of Cursor's
// generic one.
std::uint8_t Reader::nesting(Cursor& stream, const char* atEnd) const {
    if (stream.atEnd()) fail(atEnd);
    return stream.u8("nesting byte");
}

// The name enters names_ before the 00 is checked, so a duplicate is reported even when the 00 is
// also wrong.
void Reader::name(Cursor& c, Record& record) {
    std::size_t length = c.u16("the name's length");
    auto name = c.bytes(length, "the name");
    if (!isIdentifier(name)) c.fail("name is not an identifier");
    record.name.assign(name.begin(), name.end());
    if (!names_.insert(record.name).second) c.fail("name used twice");
    if (c.u8("the zero byte after the name") != 0) c.fail("name not followed by 00");
}

// Runs to the cursor's end, which callers set just before the closing FF, so an FF met earlier
// means the length and the content disagree.
void Reader::properties(Cursor& c, Record& record) {
    // -1 lets the first id, even 00, pass the ascending test.
    int previous = -1;
    while (!c.atEnd()) {
        std::uint8_t id = c.u8("property id");
        if (id == kClosingByte) c.fail("closing FF before the end its length gives");
        const Layout* layout = layoutOf(record.kind, id);
        if (layout == nullptr) c.fail("unknown property " + hex(id));
        // Strictly ascending, so a repeated id is rejected too.
        if (id <= previous) c.fail("property ids do not ascend");
        previous = id;

        const std::string what = "property " + hex(id);
        // start is kept so that `value` below covers the whole stored value, length prefixes and
        // trailing zero included, as the writer emits it.
        const std::size_t start = c.pos();
        switch (layout->width) {
            case Width::Fixed:
                c.bytes(layout->size, what);
                break;
            case Width::Text: {
                auto text = c.bytes(c.u16(what), what);
                if (std::find(text.begin(), text.end(), 0) != text.end()) {
                    c.fail("text of " + what + " holds a zero byte");
                }
                if (c.u8(what) != 0) c.fail("text of " + what + " not followed by 00");
                break;
            }
            case Width::Picture: {
                // For 100 bytes of JPEG data the stored length is 108: 4 signature bytes, 4 length
                // bytes, the data; le32(picture, 4) must then read 100.
                std::uint32_t length = c.u32(what);
                auto picture = c.bytes(length, what);
                if (length < 8) {
                    c.fail("picture record of " + std::to_string(length) +
                           " bytes is shorter than its signature and length");
                }
                if (!std::equal(kPictureSignature.begin(), kPictureSignature.end(),
                                picture.begin())) {
                    c.fail("picture record has no signature");
                }
                std::uint32_t n = le32(picture, 4);
                if (n != length - 8) {
                    c.fail("picture length " + std::to_string(n) +
                           " does not match record length " + std::to_string(length));
                }
                break;
            }
        }
        auto value = block_.subspan(start, c.pos() - start);

        if (record.kind == Kind::Window && id == kCaption) {
            // For caption "Hi" the value is 02 00 48 69 00; dropping the two length bytes and the
            // final zero leaves the text.
            record.caption.assign(value.begin() + 2, value.end() - 1);
        } else if (record.kind == Kind::Window && id == kClientRect) {
            record.rect = rect32(value);
        } else if (record.kind == Kind::PictureSurface && id == kSurfaceRect) {
            record.rect = rect16(value);
        } else if (record.kind == Kind::PictureSurface && id == kScale) {
            // Only mode 0 passes; the four extents then start at byte 2, each a 32-bit float taken
            // bit for bit.
            auto mode = static_cast<std::int16_t>(le16(value, 0));
            if (mode != 0) {
                c.fail("coordinate scale mode " + std::to_string(mode) + " is not set by extents");
            }
            auto extent = [&](std::size_t i) {
                return std::bit_cast<float>(le32(value, 2 + 4 * i));
            };
            record.scale = {extent(0), extent(1), extent(2), extent(3)};
        } else if (record.kind == Kind::ImageHolder && id == kPicture) {
            // Skips the outer 4-byte length, the signature and the inner length; the span points
            // into the block.
            record.jpeg = value.subspan(4 + 8);
        } else if (record.kind == Kind::ImageHolder && id == kHolderRect) {
            record.rect = rect16(value);
        } else if (record.kind == Kind::ImageHolder && id == kVisible) {
            record.visible = value[0] != 0;
        }
        // The decoded fields are filled whatever keep_ is, so both modes check and decode alike.
        if (keep_ == Keep::Properties)
            record.properties.push_back({id, {value.begin(), value.end()}});
    }
}

void Reader::window(Record& window) {
    const std::size_t start = kHeaderSize;
    // The label is peeked before any length is trusted, so even a length fault names the window
    // when its name is readable.
    Cursor whole(block_, start, block_.size(), peekName(start + kWindowNameAt, "window"),
                 "the block");
    std::uint32_t total = whole.u32("the window record's length");
    if (total > block_.size() - start) whole.fail("length runs past the end of the block");
    // The total must reach exactly to the block's end: trailing bytes are a fault as much as
    // missing ones.
    if (total < block_.size() - start) {
        whole.fail("length " + std::to_string(total) + " stops short of the end of the block");
    }
    const std::size_t ownStart = whole.pos();
    std::uint32_t own = whole.u32("the window's own length");
    if (own > block_.size() - ownStart) whole.fail("length runs past the end of the block");
    // Checked before ownEnd - 1 is indexed: with own at least 10, ownEnd - 1 lies inside the block
    // and past the length field.
    if (own < kRecordOverhead) {
        whole.fail("length " + std::to_string(own) + " is too short for the record");
    }
    const std::size_t ownEnd = ownStart + own;
    if (block_[ownEnd - 1] != kClosingByte) whole.fail("missing closing FF");

    // Stops before the closing FF checked above, so properties() reads up to it.
    Cursor part(block_, ownStart + 4, ownEnd - 1, peekName(start + kWindowNameAt, "window"),
                "the record");
    if (part.u8("the zero byte before the name") != 0) part.fail("no zero byte before the name");
    name(part, window);
    window.kind = static_cast<Kind>(part.u8("the kind"));
    if (window.kind != Kind::Window) {
        part.fail("kind " + hex(static_cast<std::uint8_t>(window.kind)) + " is not a window");
    }
    // The window always gets number 0; controls are numbered from 1.
    window.number = 0;
    properties(part, window);
    last_ = window.name;

    Cursor stream(block_, ownEnd, block_.size(), last_, "the block");
    // The window's children form a single list: at most one 01 here, closed by its 02, and then 04
    // must come.
    std::uint8_t byte = nesting(stream, "block ends before 04");
    if (byte == kOpenList) {
        list(stream, window, 1);
        byte = nesting(stream, "block ends before 04");
    }
    if (byte == kCloseList || byte == kNextSibling) {
        fail("nesting byte " + hex(byte) + " outside any list");
    }
    if (byte == kOpenList) fail("nesting byte 01 where no record has just ended");
    if (byte != kEndOfBlock) fail("unknown nesting byte " + hex(byte) + " after the record");
    if (!stream.atEnd()) fail("block does not end after 04");
}

void Reader::list(Cursor& stream, Record& parent, int depth) {
    // Depth counts from 1 for the window's children, so 16 nested list levels pass and the 17th
    // fails.
    if (depth > kMaxDepth) fail("nesting deeper than " + std::to_string(kMaxDepth) + " levels");
    for (;;) {
        Record child;
        control(stream, child);
        parent.children.push_back(std::move(child));
        std::uint8_t byte = nesting(stream, "block ends inside an unclosed list");
        if (byte == kOpenList) {
            // The child is pushed first so its own list fills its children; the recursion grows
            // only that child's vector, so the reference from back() stays valid.
            list(stream, parent.children.back(), depth + 1);
            byte = nesting(stream, "block ends inside an unclosed list");
        }
        // After 02 the caller reads the next nesting byte for the enclosing level.
        if (byte == kNextSibling) continue;
        if (byte == kCloseList) return;
        if (byte == kEndOfBlock) fail("unclosed list: 04 before its closing 02");
        // 01 right after a closed child list would open a second list for the same record.
        if (byte == kOpenList) fail("nesting byte 01 where no record has just ended");
        fail("unknown nesting byte " + hex(byte) + " after the record");
    }
}

void Reader::control(Cursor& stream, Record& record) {
    const std::size_t start = stream.pos();
    // Counted before any check, so a damaged record's fallback label is its place in record order,
    // e.g. "control 4".
    ++controls_;
    const std::string label =
        peekName(start + kControlNameAt, "control " + std::to_string(controls_));
    Cursor head(block_, start, block_.size(), label, "the block");
    if (head.left() < 4) head.fail("block ends inside the record's length");
    std::uint32_t length = head.u32("the record's length");
    // Written as a subtraction so start + length cannot overflow.
    if (length > block_.size() - start) head.fail("length runs past the end of the block");
    if (length < kRecordOverhead) {
        head.fail("length " + std::to_string(length) + " is too short for the record");
    }
    const std::size_t end = start + length;
    if (block_[end - 1] != kClosingByte) head.fail("missing closing FF");

    Cursor c(block_, start + 4, end - 1, label, "the record");
    // Checked after the length checks, so a 256th record with a broken length reports that fault
    // instead.
    if (controls_ > kMaxControls) c.fail("more than 255 controls");
    record.number = c.u8("the control number");
    // Numbers run 1, 2, 3 in the order records appear, whatever their depth.
    if (record.number != controls_) {
        c.fail("control number " + std::to_string(record.number) + " out of order, " +
               std::to_string(controls_) + " expected");
    }
    name(c, record);
    std::uint8_t kind = c.u8("the kind");
    if (kind != static_cast<std::uint8_t>(Kind::PictureSurface) &&
        kind != static_cast<std::uint8_t>(Kind::ImageHolder)) {
        c.fail("unknown kind " + hex(kind));
    }
    record.kind = static_cast<Kind>(kind);
    properties(c, record);
    // head and c are separate cursors, so stream still stands at start; this moves it past the
    // whole record.
    stream.bytes(length, "the record");
    last_ = record.name;
}

class Writer {
public:
    std::vector<std::uint8_t> block(const Definition& definition);

private:
    void u8(std::uint8_t v) { out_.push_back(v); }
    void u16(std::uint16_t v) {
        u8(static_cast<std::uint8_t>(v));
        u8(static_cast<std::uint8_t>(v >> 8));
    }
    void u32(std::uint32_t v) {
        for (int shift = 0; shift < 32; shift += 8) u8(static_cast<std::uint8_t>(v >> shift));
    }
    void bytes(std::span<const std::uint8_t> v) { out_.insert(out_.end(), v.begin(), v.end()); }
    // Fills the 32-bit length at `at` with the count of bytes from there to the end so far.
    void patchLength(std::size_t at, const std::string& record);
    void name(const std::string& name);
    void properties(const Record& record);
    void control(const Record& record);
    void list(const Record& parent, int depth);

    std::vector<std::uint8_t> out_;
    int controls_ = 0;
};

void Writer::patchLength(std::size_t at, const std::string& record) {
    // A length field at 100 while out_ holds 120 bytes gets 20, its own four bytes included.
    const std::size_t length = out_.size() - at;
    if (length > std::numeric_limits<std::uint32_t>::max()) {
        throw std::invalid_argument(record + ": record too long to store");
    }
    for (std::size_t i = 0; i < 4; ++i) {
        out_[at + i] = static_cast<std::uint8_t>(length >> (8 * i));
    }
}

void Writer::name(const std::string& name) {
    if (name.size() > std::numeric_limits<std::uint16_t>::max()) {
        throw std::invalid_argument("name too long to store");
    }
    u16(static_cast<std::uint16_t>(name.size()));
    bytes({reinterpret_cast<const std::uint8_t*>(name.data()), name.size()});
    u8(0);
}

void Writer::properties(const Record& record) {
    // Values are copied as stored, unchecked; write() finds bad widths or order by reading the
    // block back.
    for (const Property& property : record.properties) {
        u8(property.id);
        bytes(property.value);
    }
    u8(kClosingByte);
}

void Writer::control(const Record& record) {
    // Numbers follow write order, the same preorder read() expects, so Record::number is ignored.
    if (++controls_ > kMaxControls) throw std::invalid_argument("more than 255 controls");
    const std::size_t start = out_.size();
    // Placeholder, patched once the record's FF is written.
    u32(0);
    u8(static_cast<std::uint8_t>(controls_));
    name(record.name);
    u8(static_cast<std::uint8_t>(record.kind));
    properties(record);
    patchLength(start, record.name);
}

void Writer::list(const Record& parent, int depth) {
    // A record without children gets no 01, matching read(), which only recurses on an 01.
    if (parent.children.empty()) return;
    if (depth > kMaxDepth) {
        throw std::invalid_argument(parent.name + ": nesting deeper than " +
                                    std::to_string(kMaxDepth) + " levels");
    }
    bool first = true;
    for (const Record& child : parent.children) {
        u8(first ? kOpenList : kNextSibling);
        first = false;
        control(child);
        // A child's own list follows it at once, before the next 03 or the closing 02.
        list(child, depth + 1);
    }
    u8(kCloseList);
}

std::vector<std::uint8_t> Writer::block(const Definition& definition) {
    // The header starts as kHeaderSize zeros, so the zero run from kZerosAt needs no writing.
    out_.assign(kHeaderSize, 0);
    std::copy(kSignature.begin(), kSignature.end(), out_.begin());
    std::copy(definition.classId.begin(), definition.classId.end(), out_.begin() + kClassIdAt);
    std::copy(definition.interfaceId.begin(), definition.interfaceId.end(),
              out_.begin() + kInterfaceIdAt);
    std::copy(kWindowClassId.begin(), kWindowClassId.end(), out_.begin() + kWindowClassIdAt);

    const Record& window = definition.window;
    const std::size_t start = out_.size();
    // Two placeholders: the total length, patched last after 04, and the window's own length,
    // patched once its FF is written.
    u32(0);
    const std::size_t ownStart = out_.size();
    u32(0);
    u8(0);
    name(window.name);
    // Written from the record, so a non-window kind is refused only when write() reads the block
    // back.
    u8(static_cast<std::uint8_t>(window.kind));
    properties(window);
    patchLength(ownStart, window.name);
    list(window, 1);
    u8(kEndOfBlock);
    patchLength(start, window.name);
    // Leaves out_ moved-from; each Writer builds one block.
    return std::move(out_);
}

}  // namespace

Definition read(std::span<const std::uint8_t> block, Keep keep) {
    if (block.size() < kHeaderSize) {
        throw Damaged("header",
                      "block of " + std::to_string(block.size()) + " bytes ends inside the header");
    }
    auto signature = block.first(kSignature.size());
    if (!std::equal(signature.begin(), signature.end(), kSignature.begin())) {
        throw Damaged("header",
                      "bad signature " + hex(signature) + ", " + hex(kSignature) + " expected");
    }
    Definition definition;
    // The two ids are copied unchecked; only the runtime's window class id and the zero run are
    // compared.
    std::copy_n(block.begin() + kClassIdAt, 16, definition.classId.begin());
    std::copy_n(block.begin() + kInterfaceIdAt, 16, definition.interfaceId.begin());
    if (!std::equal(kWindowClassId.begin(), kWindowClassId.end(),
                    block.begin() + kWindowClassIdAt)) {
        throw Damaged("header", "window class id is not the runtime's");
    }
    if (std::any_of(block.begin() + kZerosAt, block.begin() + kHeaderSize,
                    [](std::uint8_t b) { return b != 0; })) {
        throw Damaged("header", "non-zero byte among the 36 zero bytes");
    }
    // A fresh Reader per block, so names and control counts start afresh.
    Reader(block, keep).window(definition.window);
    return definition;
}

std::vector<std::uint8_t> write(const Definition& definition) {
    std::vector<std::uint8_t> block = Writer().block(definition);
    try {
        // Read back with Keep::Properties; only acceptance is checked, not that the decoded tree
        // equals `definition`.
        read(block);
    } catch (const Damaged& damaged) {
        throw std::invalid_argument(std::string("definition cannot be stored: ") + damaged.what());
    }
    return block;
}

const Record* find(const Record& root, const std::string& name) {
    // Depth-first with an explicit stack; children are pushed in reverse so they come off in
    // stored order, giving preorder, and the first match, the root included, is returned.
    std::vector<const Record*> pending{&root};
    while (!pending.empty()) {
        const Record* record = pending.back();
        pending.pop_back();
        if (record->name == name) return record;
        for (auto child = record->children.rbegin(); child != record->children.rend(); ++child) {
            pending.push_back(&*child);
        }
    }
    return nullptr;
}

}  // namespace rt::formdef

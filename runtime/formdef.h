// The stored window definition: one block from which the runtime builds a window.
//
// Layout (numbers little-endian):
//   header, 89 bytes: FF CC 31 00 1B; the definition's class id (16); the window's
//     interface id (16); the runtime's window class id (16); 36 zero bytes
//   window record: 32-bit length to the end of the block; 32-bit length of the window's
//     own part (from that field through its closing FF); 00; 16-bit name length; name;
//     00; kind 0D; properties; FF
//   then control records, each behind a nesting byte: 01 opens the child list of the
//     record just ended, 03 adds a sibling to the current list, 02 closes the current
//     list, 04 ends the block. A control record: 32-bit length (from that field through
//     its FF); control number; 16-bit name length; name; 00; kind (00 picture surface,
//     18 image holder); properties; FF.
//   A property is an id byte and a value whose width the id and the record's kind fix;
//   within a record the ids ascend.
//   A picture property holds a picture record: 6C 74 00 00, the 32-bit length n of the
//   JPEG data, the n bytes; in the definition it stands behind its own length n + 8.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace rt::formdef {

enum class Kind : std::uint8_t { Window = 0x0D, PictureSurface = 0x00, ImageHolder = 0x18 };

// The runtime's window class id, {33AD4F3A-6699-11CF-B70C-00AA0060D393}, as stored.
extern const std::array<std::uint8_t, 16> kWindowClassId;

// Signature of a picture record: "lt" and two zero bytes.
inline constexpr std::array<std::uint8_t, 4> kPictureSignature{0x6C, 0x74, 0x00, 0x00};

// Size of the header in front of the window record.
inline constexpr std::size_t kHeaderSize = 89;

// Deepest nesting read() and write() accept: the window's children are at depth 1.
inline constexpr int kMaxDepth = 16;

struct Property {
    std::uint8_t id = 0;
    std::vector<std::uint8_t> value;  // the value's bytes as stored, without the id
};

struct Rect {
    std::int32_t left = 0, top = 0, width = 0, height = 0;  // twips
};

struct Scale {
    float left = 0, top = 0, width = 0, height = 0;  // extents of the coordinate scale
};

struct Record {
    Kind kind = Kind::Window;
    std::string name;
    std::uint8_t number = 0;           // control number, 1 up in record order; 0 for the window
    std::vector<Property> properties;  // in stored order
    std::vector<Record> children;

    // Decoded from the properties by read(); the writer uses only `properties`, and numbers
    // the controls itself. A property that is not stored leaves its field as it is here.
    std::string caption;                 // window
    Rect rect;                           // window: client rectangle; controls: their rectangle
    Scale scale;                         // picture surface
    bool visible = true;                 // image holder: false when stored hidden
    std::span<const std::uint8_t> jpeg;  // image holder: the JPEG file inside its picture record
};

struct Definition {
    std::array<std::uint8_t, 16> classId{};
    std::array<std::uint8_t, 16> interfaceId{};
    Record window;
};

// A damaged block: names the record (or "header") and the fault; what() is "record: fault".
class Damaged : public std::runtime_error {
public:
    Damaged(const std::string& record, const std::string& fault);
    const std::string& record() const { return record_; }
    const std::string& fault() const { return fault_; }

private:
    std::string record_;
    std::string fault_;
};

// What read() keeps besides the decoded fields: every property's bytes, for writing the
// block again, or nothing more (the runtime builds a window from the decoded fields alone,
// and copies no picture).
enum class Keep : std::uint8_t { Properties, DecodedOnly };

// Reads a block. Spans in the result point into `block`, which must outlive it.
// Throws Damaged for anything that does not fit the layout above; reads nothing outside
// `block` whatever it holds. Checks the same whatever it keeps.
Definition read(std::span<const std::uint8_t> block, Keep keep = Keep::Properties);

// Writes a definition: the exact inverse of read(), so write(read(b)) == b for every block
// read() accepts. Throws std::invalid_argument for a definition read() would not accept
// back (unknown property, wrong width, ids out of order, too deep, ...).
std::vector<std::uint8_t> write(const Definition& definition);

// Looks a record up by name anywhere in the tree; nullptr if there is none.
const Record* find(const Record& root, const std::string& name);

}  // namespace rt::formdef

/*
 * Builds the stored window definition from 26 JPEG files and hands it back as an
 * rt::formdef::Definition. Small helpers encode property values as little-endian integers,
 * length-prefixed zero-terminated text or a wrapped picture. window(), picture1() and holder()
 * each build one Record with its properties in stored order. kavroDefinition nests Picture1 and 18
 * holders under the window, then adds 8 more holders straight on the window, numbering every
 * record in that order.
 */
#include "tools/kavro_form.h"

#include <initializer_list>
#include <stdexcept>
#include <string>
#include <string_view>

namespace kavro {

namespace {

using rt::formdef::Kind;
using rt::formdef::Property;
using rt::formdef::Record;
using Bytes = std::vector<std::uint8_t>;

constexpr std::string_view kCaption =
    "    Kavro opposed-piston single-crankshaft single-cylinder full-balanced "
    "built-in-scavenging-pump air-cooled        Use . , / mouse    ESC to Quit";

// Low byte first and only the low 16 bits kept, so 0x1234 is stored as 34 12.
void put16(Bytes& out, std::uint32_t v) {
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}

// Low half then high half, so 0x41EEC000 is stored as 00 C0 EE 41.
void put32(Bytes& out, std::uint32_t v) {
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}

Property bytes(std::uint8_t id, Bytes value) {
    return {id, std::move(value)};
}

Property int16s(std::uint8_t id, std::initializer_list<std::int16_t> values) {
    Bytes value;
    // The cast keeps the two's-complement bits, so -1 is stored as FF FF.
    for (std::int16_t v : values) put16(value, static_cast<std::uint16_t>(v));
    return {id, value};
}

Property int32s(std::uint8_t id, std::initializer_list<std::int32_t> values) {
    Bytes value;
    for (std::int32_t v : values) put32(value, static_cast<std::uint32_t>(v));
    return {id, value};
}

Property text(std::uint8_t id, std::string_view text) {
    Bytes value;
    // The length counts the characters but not the trailing zero, so "Form1" becomes 05 00, the
    // five characters, then 00.
    put16(value, static_cast<std::uint16_t>(text.size()));
    value.insert(value.end(), text.begin(), text.end());
    value.push_back(0);
    return {id, value};
}

Property picture(const Bytes& jpeg) {
    // Checked so that the leading field n + 8 still fits in 32 bits.
    if (jpeg.size() > 0xFFFFFFFFu - 8) throw std::invalid_argument("JPEG file too large");
    const auto n = static_cast<std::uint32_t>(jpeg.size());
    Bytes value;
    value.reserve(4 + 8 + jpeg.size());
    // For a 1000-byte JPEG this field holds 1008, followed by the signature, then 1000, then the
    // 1000 JPEG bytes.
    put32(value, n + 8);
    value.insert(value.end(), rt::formdef::kPictureSignature.begin(),
                 rt::formdef::kPictureSignature.end());
    put32(value, n);
    value.insert(value.end(), jpeg.begin(), jpeg.end());
    return {0x02, std::move(value)};
}

Record window() {
    Record kavro;
    kavro.kind = Kind::Window;
    kavro.name = "Kavro";
    kavro.properties = {
        text(0x01, kCaption), bytes(0x19, {0x03, 0x00, 0x43, 0x00}),
        bytes(0x22, {0x01}),  bytes(0x23, {0xFF, 0xFF, 0xFF, 0xFF}),
        text(0x24, "Form1"),  bytes(0x26, {0x00}),
        bytes(0x27, {0x00}),  bytes(0x28, {0x00}),
        bytes(0x32, {0x00}),  int32s(0x35, {45, 435, 12060, 9045}),
        bytes(0x3E, {0x00}),  bytes(0x46, {0x01}),
    };
    return kavro;
}

Record picture1() {
    Record surface;
    surface.kind = Kind::PictureSurface;
    surface.name = "Picture1";
    Bytes scale;
    put16(scale, 0);           // set by extents
    put32(scale, 0x00000000);  // left 0
    put32(scale, 0x00000000);  // top 0
    put32(scale, 0x416E2004);  // width 14.882816314697265625
    put32(scale, 0x41EEC000);  // height 29.84375
    scale.insert(scale.end(), {0x43, 0x00});
    surface.properties = {
        int16s(0x05, {0, 0, 12060, 11520}),
        int16s(0x12, {0}),
        bytes(0x1A, std::move(scale)),
        bytes(0x32, {0x01}),
    };
    return surface;
}

// `Image`(index), carrying `jpeg`.
Record holder(int index, const Bytes& jpeg) {
    Record image;
    image.kind = Kind::ImageHolder;
    image.name = "Image" + std::to_string(index);
    image.properties.push_back(picture(jpeg));
    image.properties.push_back(int16s(0x03, {0, 0, 12000, 9000}));
    // Only Image1 to Image10 get properties 0x07 and 0x0C, and only Image1 and Image2 get 0x18, so
    // Image11 stores just its picture, 0x03 and 0x08.
    if (index <= 10) image.properties.push_back(bytes(0x07, {0x00}));
    image.properties.push_back(bytes(0x08, {0x00}));  // hidden
    if (index <= 10) image.properties.push_back(bytes(0x0C, {0x01}));
    if (index <= 2) image.properties.push_back(bytes(0x18, {0x01}));
    return image;
}

}  // namespace

rt::formdef::Definition kavroDefinition(const std::vector<std::vector<std::uint8_t>>& jpegs) {
    // Checked before anything indexes jpegs, since index - 1 runs up to 25.
    if (jpegs.size() != kFrameCount) {
        throw std::invalid_argument("expected " + std::to_string(kFrameCount) +
                                    " JPEG files, got " + std::to_string(jpegs.size()));
    }
    rt::formdef::Definition definition;
    definition.classId = kClassId;
    definition.interfaceId = kInterfaceId;
    definition.window = window();

    // The holders in their stored order, inside Picture1 and then on the window.
    constexpr int kInPicture1[] = {18, 17, 16, 15, 14, 12, 11, 13, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1};
    constexpr int kOnWindow[] = {26, 25, 24, 23, 22, 21, 20, 19};
    // Numbers follow stored order: Picture1 gets 1, its holders get 2 (Image18) to 19 (Image1),
    // and the window's holders get 20 (Image26) to 27 (Image19).
    std::uint8_t number = 0;
    Record surface = picture1();
    surface.number = ++number;
    for (int index : kInPicture1) {
        // Each holder takes jpegs[index - 1] by its name, whatever its place in the stored order.
        surface.children.push_back(holder(index, jpegs[static_cast<std::size_t>(index - 1)]));
        surface.children.back().number = ++number;
    }
    // Moved onto the window only after all its holders are added.
    definition.window.children.push_back(std::move(surface));
    for (int index : kOnWindow) {
        definition.window.children.push_back(
            holder(index, jpegs[static_cast<std::size_t>(index - 1)]));
        definition.window.children.back().number = ++number;
    }
    return definition;
}

}  // namespace kavro

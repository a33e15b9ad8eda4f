// Small stored window definitions for the tests and the fuzzer's seed corpus.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "runtime/formdef.h"

namespace kavro::samples {

using Bytes = std::vector<std::uint8_t>;

// A stand-in for a JPEG file of `size` bytes (at least 4): the start-of-image marker,
// `fill` bytes, the end-of-image marker.
inline Bytes fakeJpeg(std::size_t size, std::uint8_t fill) {
    Bytes jpeg(size, fill);
    jpeg[0] = 0xFF;
    jpeg[1] = 0xD8;
    jpeg[size - 2] = 0xFF;
    jpeg[size - 1] = 0xD9;
    return jpeg;
}

// 26 small stand-ins that differ from each other: frame i has 16 + i bytes of 0x40 + i.
inline std::vector<Bytes> smallFrames() {
    std::vector<Bytes> frames;
    for (std::size_t i = 0; i < 26; ++i) {
        frames.push_back(fakeJpeg(16 + i, static_cast<std::uint8_t>(0x40 + i)));
    }
    return frames;
}

// A window `W` holding a chain of `depth` bare picture surfaces: `P1` on the window, `P2`
// inside `P1`, and so on.
inline rt::formdef::Definition chain(int depth) {
    rt::formdef::Definition definition;
    definition.window.name = "W";
    rt::formdef::Record* parent = &definition.window;
    for (int level = 1; level <= depth; ++level) {
        rt::formdef::Record surface;
        surface.kind = rt::formdef::Kind::PictureSurface;
        surface.name = std::string("P").append(std::to_string(level));
        surface.number = static_cast<std::uint8_t>(level);
        parent->children.push_back(std::move(surface));
        parent = &parent->children.back();
    }
    return definition;
}

}  // namespace kavro::samples

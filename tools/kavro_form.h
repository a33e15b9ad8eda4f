// The window definition of this program: the window `Kavro`, its picture surface `Picture1`
// and the 26 frame holders `Image1` to `Image26`, ready for rt::formdef::write.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "runtime/formdef.h"

namespace kavro {

// The two identifiers of the header that belong to this program alone.
inline constexpr std::array<std::uint8_t, 16> kClassId{
    0xAF, 0xB6, 0x05, 0xD2, 0xC3, 0x81, 0xDD, 0x2F, 0x16, 0x15, 0xC6, 0x2C, 0x14, 0x3F, 0x55, 0x14};
inline constexpr std::array<std::uint8_t, 16> kInterfaceId{
    0xB7, 0x7E, 0xF6, 0xD5, 0x95, 0xAD, 0x79, 0x6D, 0xB3, 0x9E, 0xEA, 0x11, 0x35, 0xD2, 0x54, 0x9B};

// Number of frame pictures, one for each holder.
inline constexpr std::size_t kFrameCount = 26;

// The definition with every property the window, `Picture1` and the holders store, in the
// stored order; `Image`(i + 1) carries jpegs[i]. Throws std::invalid_argument unless there
// are exactly 26 pictures.
rt::formdef::Definition kavroDefinition(const std::vector<std::vector<std::uint8_t>>& jpegs);

}  // namespace kavro

// Small stand-ins for the 26 frames, so that tests build a whole window in a moment.
#pragma once

#include <cstdint>
#include <vector>

namespace rt_test {

// A complete 16 x 12 colour JPEG file of one flat colour.
std::vector<std::uint8_t> tinyJpeg(std::uint8_t r, std::uint8_t g, std::uint8_t b);

// The window's stored definition, with 26 tiny frames of distinct colours.
std::vector<std::uint8_t> tinyKavroDefinition();

}  // namespace rt_test

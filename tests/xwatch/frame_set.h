// The frames, and the matching of what a window shows with them.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace xwatch {

// A picture as packed RGB rows, 3 bytes a pixel.
using RgbImage = std::vector<std::uint8_t>;

// Frames of 800 x 600, numbered from 0 in the order they are added.
class FrameSet {
public:
    // Adds the next frame: 800 x 600 pixels as packed RGB rows.
    void add(RgbImage frame);
    int size() const { return static_cast<int>(frames_.size()); }

    // The first frame equal to the 800 x 600 picture in every pixel, if any.
    std::optional<int> match(const RgbImage& picture) const;
    // The first frame whose row y is equal to the 800 pixels of `row` (packed RGB), if any.
    std::optional<int> matchRow(int y, std::span<const std::uint8_t> row) const;

private:
    std::vector<RgbImage> frames_;
    std::vector<std::uint64_t> sampleHashes_;  // a quick first look before the full comparison
};

}  // namespace xwatch

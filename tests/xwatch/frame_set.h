// The frames, and the matching of what a window shows with them.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace xwatch {

// A picture as packed RGB rows, 3 bytes a pixel.
using RgbImage = std::vector<std::uint8_t>;

// How near a picture must come to a frame to match it.
enum class Closeness {
    Exact,      // every pixel equal
    Within565,  // every pixel, cut to 5-6-5 colour, within one step of the frame's in each
                // channel: what a 16-bit screen shows of the frame, however it rounds
};

// Frames of 800 x 600, numbered from 0 in the order they are added.
class FrameSet {
public:
    FrameSet() = default;
    explicit FrameSet(Closeness closeness) : closeness_(closeness) {}

    // Adds the next frame: 800 x 600 pixels as packed RGB rows.
    void add(RgbImage frame);
    int size() const { return static_cast<int>(frames_.size()); }

    // The first frame that the 800 x 600 picture matches in every pixel, if any.
    std::optional<int> match(const RgbImage& picture) const;
    // The first frame whose row y the 800 pixels of `row` (packed RGB) match, if any.
    std::optional<int> matchRow(int y, std::span<const std::uint8_t> row) const;

private:
    bool near(std::span<const std::uint8_t> shown, std::span<const std::uint8_t> frame) const;

    Closeness closeness_ = Closeness::Exact;
    std::vector<RgbImage> frames_;
    std::vector<std::uint64_t> sampleHashes_;  // a quick first look before the full comparison
};

}  // namespace xwatch

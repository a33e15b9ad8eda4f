#include "tests/xwatch/frame_set.h"

#include <algorithm>
#include <cstddef>
#include <stdexcept>
#include <utility>

#include "tests/xwatch/viewer_window.h"

namespace xwatch {
namespace {

std::uint64_t hashBytes(const std::uint8_t* data, std::size_t size,
                        std::uint64_t hash = 1469598103934665603ULL) {
    for (std::size_t i = 0; i < size; ++i) hash = (hash ^ data[i]) * 1099511628211ULL;
    return hash;
}

// Rows sampled for the quick first look.
constexpr int kSampleStep = 15;

std::uint64_t sampleHash(const RgbImage& picture) {
    std::uint64_t hash = 1469598103934665603ULL;
    for (int y = 7; y < kFrameHeight; y += kSampleStep)
        hash =
            hashBytes(&picture[static_cast<std::size_t>(y) * kFrameRowBytes], kFrameRowBytes, hash);
    return hash;
}

}  // namespace

void FrameSet::add(RgbImage frame) {
    if (frame.size() != kFrameRowBytes * kFrameHeight)
        throw std::invalid_argument("a frame is 800 x 600 pixels");
    sampleHashes_.push_back(sampleHash(frame));
    frames_.push_back(std::move(frame));
}

std::optional<int> FrameSet::match(const RgbImage& picture) const {
    if (picture.size() != kFrameRowBytes * kFrameHeight) return std::nullopt;
    const std::uint64_t hash = sampleHash(picture);
    for (std::size_t i = 0; i < frames_.size(); ++i) {
        if (sampleHashes_[i] == hash && frames_[i] == picture) return static_cast<int>(i);
    }
    return std::nullopt;
}

std::optional<int> FrameSet::matchRow(int y, std::span<const std::uint8_t> row) const {
    if (y < 0 || y >= kFrameHeight || row.size() != kFrameRowBytes) return std::nullopt;
    for (std::size_t i = 0; i < frames_.size(); ++i) {
        const auto start = frames_[i].begin() + static_cast<std::ptrdiff_t>(y) * kFrameRowBytes;
        if (std::equal(row.begin(), row.end(), start)) return static_cast<int>(i);
    }
    return std::nullopt;
}

}  // namespace xwatch

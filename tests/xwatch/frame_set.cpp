/*
 * Holds the frames and matches grabbed pictures against them, either byte for byte or within one
 * 5-6-5 step per channel. Each added frame gets a hash of every fifteenth row from row 7, which is
 * 40 rows (7, 22, ..., 592). An exact match compares hashes first and compares the whole picture
 * only when the hashes are equal. The near match cannot use a hash, so it compares the same
 * sampled rows first and falls back to the full picture only for frames that pass them.
 */
#include "tests/xwatch/frame_set.h"

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <stdexcept>
#include <utility>

#include "tests/xwatch/viewer_window.h"

namespace xwatch {
namespace {

std::uint64_t hashBytes(const std::uint8_t* data, std::size_t size,
                        std::uint64_t hash = 1469598103934665603ULL) {
    // XORs in each byte, then multiplies. Passing the result back as the seed carries one hash on
    // across several calls, as sampleHash does row by row.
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
    // A picture of the wrong size matches no frame; it does not throw as add does.
    if (picture.size() != kFrameRowBytes * kFrameHeight) return std::nullopt;
    if (closeness_ == Closeness::Exact) {
        const std::uint64_t hash = sampleHash(picture);
        for (std::size_t i = 0; i < frames_.size(); ++i) {
            // Equal hashes can still hide different pictures, so the full comparison decides. The
            // hash only skips most frames cheaply.
            if (sampleHashes_[i] == hash && frames_[i] == picture) return static_cast<int>(i);
        }
        return std::nullopt;
    }
    const auto row = [](const RgbImage& image, int y) {
        return std::span(image).subspan(static_cast<std::size_t>(y) * kFrameRowBytes,
                                        kFrameRowBytes);
    };
    for (std::size_t i = 0; i < frames_.size(); ++i) {
        // The sampled rows first: most frames fail there.
        bool near = true;
        for (int y = 7; near && y < kFrameHeight; y += kSampleStep)
            near = this->near(row(picture, y), row(frames_[i], y));
        if (near && this->near(picture, frames_[i])) return static_cast<int>(i);
    }
    return std::nullopt;
}

std::optional<int> FrameSet::matchRow(int y, std::span<const std::uint8_t> row) const {
    // A row outside 0..599 or of the wrong length matches nothing.
    if (y < 0 || y >= kFrameHeight || row.size() != kFrameRowBytes) return std::nullopt;
    for (std::size_t i = 0; i < frames_.size(); ++i) {
        const auto start = frames_[i].begin() + static_cast<std::ptrdiff_t>(y) * kFrameRowBytes;
        if (near(row, std::span(start, kFrameRowBytes))) return static_cast<int>(i);
    }
    return std::nullopt;
}

bool FrameSet::near(std::span<const std::uint8_t> shown,
                    std::span<const std::uint8_t> frame) const {
    // The exact comparison reads as many bytes of frame as shown holds, so the two spans must be
    // the same length.
    if (closeness_ == Closeness::Exact)
        return std::equal(shown.begin(), shown.end(), frame.begin());
    // Bits kept of red, green and blue in 5-6-5 colour: 5, 6 and 5.
    constexpr int kDropped[3] = {3, 2, 3};
    // i % 3 picks the channel, since the bytes run R, G, B for each pixel. Example for red: 200
    // against 207 gives 25 and 25; 192 against 207 gives 24 and 25, one step, still near; 184
    // against 207 gives 23 and 25, too far.
    for (std::size_t i = 0; i < shown.size(); ++i) {
        const int drop = kDropped[i % 3];
        if (std::abs((shown[i] >> drop) - (frame[i] >> drop)) > 1) return false;
    }
    return true;
}

}  // namespace xwatch

// The viewer's window as the test harness sees it from outside: a client area of 804 x 603
// with one of the 26 frames of 800 x 600 shown 1:1 at client pixel (2, 2).
#pragma once

#include <cstddef>

namespace xwatch {

inline constexpr int kFrameCount = 26;
inline constexpr int kFrameWidth = 800;
inline constexpr int kFrameHeight = 600;
inline constexpr int kFrameLeft = 2;
inline constexpr int kFrameTop = 2;
inline constexpr int kClientWidth = 804;
inline constexpr int kClientHeight = 603;

// Bytes of one frame row as packed RGB.
inline constexpr std::size_t kFrameRowBytes = kFrameWidth * 3;

}  // namespace xwatch

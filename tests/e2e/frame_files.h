// The frames that xprobe compares the window with, decoded from their JPEG files.
#pragma once

#include <string>

#include "tests/xwatch/frame_set.h"

namespace xprobe {

// Decodes DIR/frame00.jpg ... DIR/frame25.jpg to RGB with the decoder's default settings (as
// djpeg does). Throws std::runtime_error when a file cannot be read or is no 800 x 600 colour
// picture. The frames match pictures as close as `closeness` says.
xwatch::FrameSet loadFrames(const std::string& dir,
                            xwatch::Closeness closeness = xwatch::Closeness::Exact);

}  // namespace xprobe

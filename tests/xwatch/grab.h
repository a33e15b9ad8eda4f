// Reading what a window shows, as packed RGB rows whatever the depth of its visual.
#pragma once

#include <X11/Xlib.h>
#include <X11/extensions/XShm.h>

#include <map>
#include <optional>
#include <utility>

#include "tests/xwatch/frame_set.h"

namespace xwatch {

// Grabs rectangles of windows. With shared memory (MIT-SHM, where the display has it) the
// server fills memory shared with us, at the cost of one copy and no pixels through the
// connection; a grab of each size sets up its segment once, on first use. Without, each grab
// goes through the connection.
class Grabber {
public:
    enum class Transfer { SharedMemory, Connection };

    explicit Grabber(Display* display, Transfer transfer = Transfer::SharedMemory);
    ~Grabber();
    Grabber(const Grabber&) = delete;
    Grabber& operator=(const Grabber&) = delete;

    // The rectangle of the window's client area; nullopt when the window cannot be read (it is
    // gone, or not mapped). Throws std::runtime_error when shared memory cannot be set up.
    std::optional<RgbImage> grab(Window window, int x, int y, int width, int height);

private:
    struct Shared {
        XShmSegmentInfo info{};
        XImage* image = nullptr;
    };
    XImage* sharedImage(Window window, int width, int height);

    Display* display_;
    bool shared_;
    std::map<std::pair<int, int>, Shared> images_;  // by width and height
};

}  // namespace xwatch

// The window that an xprobe command looks at, as its command line names it.
#pragma once

#include <X11/Xlib.h>

#include <string>

#include "tests/xwatch/frame_set.h"
#include "tests/xwatch/grab.h"

namespace xprobe {

// A number of the command line, in C notation (decimal, 0x hex or 0 octal), above 0; throws
// std::runtime_error "not a number: TEXT" otherwise.
unsigned long parseNumber(const char* text);

// The window looked at: a window id, or the window of a process (or of any process), looked up
// again when the process replaces its window.
class Target {
public:
    // `text` is a window id; pid:PID for the 804 x 603 window of that process; any for the one
    // 804 x 603 window on the display. The last two are waited for up to ten seconds.
    Target(Display* display, const std::string& text);

    Display* display() const { return display_; }
    Window window() const { return window_; }

    // A rectangle of the client area as packed RGB rows; throws std::runtime_error when the
    // window cannot be read (and, for a process's window, cannot be found again).
    xwatch::RgbImage grab(int x, int y, int width, int height);
    // The frame on show: -1 when the picture matches no frame.
    int frameOnShow(const xwatch::FrameSet& set);

private:
    Display* display_;
    xwatch::Grabber grabber_;
    Window window_ = 0;
    bool findAgain_ = false;
    unsigned long pid_ = 0;
};

}  // namespace xprobe

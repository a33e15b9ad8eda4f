// Finding the viewer's window on the display.
#pragma once

#include <X11/Xlib.h>

namespace xwatch {

// Waits up to the given time for the mapped 804 x 603 window of process pid, found by the
// _NET_WM_PID it carries, or of any process when pid is 0. Looks at the windows under the root
// two levels deep (a window manager's frame and the window in it). Throws std::runtime_error
// naming the windows seen when none comes.
Window findWindow(Display* display, unsigned long pid, long milliseconds);

}  // namespace xwatch

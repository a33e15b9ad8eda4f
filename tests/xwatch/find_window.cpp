/*
 * Polls the display for the viewer's window. Each pass lists the windows under the root and one
 * level below, and keeps those whose _NET_WM_PID equals the wanted process when one is given. It
 * returns the first that is viewable at the client size. Every X call that may meet a vanished
 * window runs under an ErrorTrap, so a window destroyed between listing and querying is skipped
 * instead of ending the process. The sizes seen in the last pass go into the error thrown at the
 * deadline.
 */
#include "tests/xwatch/find_window.h"

#include <X11/Xatom.h>

#include <chrono>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "tests/xwatch/viewer_window.h"
#include "tests/xwatch/x_errors.h"

namespace xwatch {
namespace {

// The process id that a window carries in _NET_WM_PID (the atom given), or 0.
unsigned long processOf(Display* display, Window window, Atom pidAtom) {
    Atom type = None;
    int format = 0;
    unsigned long items = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    unsigned long pid = 0;
    ErrorTrap trap;
    // The property is read as one 32-bit CARDINAL, and Xlib hands format-32 items back as unsigned
    // long, hence the cast below. Any other type, format or count, or an X error, leaves pid at 0.
    if (XGetWindowProperty(display, window, pidAtom, 0, 1, False, XA_CARDINAL, &type, &format,
                           &items, &after, &data) == Success &&
        !trap.caught() && data && type == XA_CARDINAL && format == 32 && items == 1)
        pid = *reinterpret_cast<unsigned long*>(data);
    if (data) XFree(data);
    return pid;
}

// The windows under the root, two levels deep.
std::vector<Window> windowsUnderRoot(Display* display) {
    std::vector<Window> found;
    // Lists one parent's children. A parent that is gone by now gives an empty list instead of an
    // X error.
    auto children = [&](Window parent) {
        Window root = 0;
        Window up = 0;
        Window* list = nullptr;
        unsigned count = 0;
        std::vector<Window> out;
        ErrorTrap trap;
        if (XQueryTree(display, parent, &root, &up, &list, &count) && !trap.caught())
            out.assign(list, list + count);
        if (list) XFree(list);
        return out;
    };
    for (Window top : children(DefaultRootWindow(display))) {
        found.push_back(top);
        for (Window inner : children(top)) found.push_back(inner);
    }
    return found;
}

}  // namespace

Window findWindow(Display* display, unsigned long pid, long milliseconds) {
    using Clock = std::chrono::steady_clock;
    const auto end = Clock::now() + std::chrono::milliseconds(milliseconds);
    // The atom is needed only when filtering by process. With pid 0, every window of the right
    // size qualifies.
    const Atom pidAtom = pid ? XInternAtom(display, "_NET_WM_PID", False) : None;
    std::string seen;
    while (Clock::now() < end) {
        // Only the last pass's windows are kept, so the message shows what was there at the
        // deadline.
        seen.clear();
        for (Window window : windowsUnderRoot(display)) {
            if (pid != 0 && processOf(display, window, pidAtom) != pid) continue;
            XWindowAttributes attributes{};
            ErrorTrap trap;
            if (!XGetWindowAttributes(display, window, &attributes) || trap.caught()) continue;
            char size[64];
            std::snprintf(size, sizeof size, " %dx%d%s", attributes.width, attributes.height,
                          attributes.map_state == IsViewable ? "" : " (not mapped)");
            seen += size;
            if (attributes.map_state == IsViewable && attributes.width == kClientWidth &&
                attributes.height == kClientHeight)
                return window;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    throw std::runtime_error("no mapped 804 x 603 window of " +
                             (pid ? "process " + std::to_string(pid) : std::string("any process")) +
                             (seen.empty() ? std::string(" (no window)") : "; windows:" + seen));
}

}  // namespace xwatch

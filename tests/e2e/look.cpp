// The commands that look at the window once or twice: frame, still, border and close.
#include <X11/Xlib.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <thread>

#include "tests/e2e/commands.h"
#include "tests/xwatch/viewer_window.h"
#include "tests/xwatch/x_errors.h"

namespace xprobe {
namespace {

// Each pixel of the span has the same colour as the first.
bool uniform(const xwatch::RgbImage& picture, int width, int x0, int y0, int x1, int y1) {
    // Byte offset of pixel (x, y) in packed three-byte RGB rows, computed in size_t; with width
    // 804, pixel (2, 1) starts at (1 * 804 + 2) * 3 = 2418.
    const auto at = [&](int x, int y) {
        return &picture[(static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                         static_cast<std::size_t>(x)) *
                        3];
    };
    // Both ends are inclusive, and every pixel is compared with the span's first, so one stray
    // pixel anywhere makes the span mixed.
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x)
            if (std::memcmp(at(x, y), at(x0, y0), 3) != 0) return false;
    return true;
}

}  // namespace

int commandFrame(Target& target, const xwatch::FrameSet& set) {
    const int frame = target.frameOnShow(set);
    std::printf("%s\n", frameName(frame).c_str());
    return frame < 0 ? 1 : 0;
}

int commandStill(Target& target, const xwatch::FrameSet& set, long milliseconds) {
    const int first = target.frameOnShow(set);
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
    const int second = target.frameOnShow(set);
    // Requiring first >= 0 keeps two "none" looks from passing as a still frame.
    if (first >= 0 && first == second) {
        std::printf("%d\n", first);
        return 0;
    }
    std::printf("%s %s\n", frameName(first).c_str(), frameName(second).c_str());
    return 1;
}

// Prints the colours so that two calls on different frames can be compared.
int commandBorder(Target& target) {
    using xwatch::kClientHeight;
    using xwatch::kClientWidth;
    const xwatch::RgbImage client = target.grab(0, 0, kClientWidth, kClientHeight);
    struct Span {
        const char* name;
        int x0, y0, x1, y1;
    };
    // The frame sits at client pixels 2..801 by 2..601, so these are the two rows above it, the
    // two columns on each side and the row below; rows cover the frame's width and columns its
    // height, leaving the corners out, e.g. row 0 runs from x 2 to 801, 800 pixels.
    const Span spans[] = {
        {"row 0", 2, 0, 801, 0},          {"row 1", 2, 1, 801, 1},
        {"column 0", 0, 2, 0, 601},       {"column 1", 1, 2, 1, 601},
        {"column 802", 802, 2, 802, 601}, {"column 803", 803, 2, 803, 601},
        {"row 602", 2, 602, 801, 602},
    };
    int status = 0;
    for (const Span& span : spans) {
        const bool ok = uniform(client, kClientWidth, span.x0, span.y0, span.x1, span.y1);
        // The first pixel's colour is printed even for a mixed span, so every output line keeps
        // the same shape.
        const std::uint8_t* p = &client[(static_cast<std::size_t>(span.y0) * kClientWidth +
                                         static_cast<std::size_t>(span.x0)) *
                                        3];
        std::printf("%s %02x%02x%02x%s\n", span.name, p[0], p[1], p[2], ok ? "" : " mixed");
        if (!ok) status = 1;
    }
    return status;
}

// Sends WM_DELETE_WINDOW in a WM_PROTOCOLS client message.
int commandClose(const Target& target) {
    Display* display = target.display();
    const Window window = target.window();
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    // data.l[0] carries the protocol atom and data.l[1] the timestamp, as a WM_PROTOCOLS message
    // lays them out.
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    xwatch::ErrorTrap trap;
    XSendEvent(display, window, False, NoEventMask, &event);
    // XSync waits until the server has handled the send, so an X error it caused reaches the trap
    // before caught() is checked.
    XSync(display, False);
    if (trap.caught()) throw std::runtime_error("cannot send to the window");
    return 0;
}

}  // namespace xprobe

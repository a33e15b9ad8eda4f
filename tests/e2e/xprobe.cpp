// xprobe: looks at the viewer's window on a live X display for the end-to-end tests.
//
//   xprobe [--frames DIR] frame WID         the frame on show now, or "none" (exit 1)
//   xprobe [--frames DIR] still WID MS      the frame on show, if it is still on show MS
//                                           milliseconds later; else both frames (exit 1)
//   xprobe [--frames DIR] watch WID MS      the frames seen over MS milliseconds, runs collapsed
//   xprobe count WID MS                     drawings of the whole frame per second over MS
//                                           milliseconds, as the X server reports them
//   xprobe [--frames DIR] steps PID WID N US
//                                           stops process PID, lets it run in spells (the first
//                                           of US microseconds) until the frames moved in N of
//                                           them, prints the step of the frames over each
//   xprobe [--frames DIR] border WID        nothing of a frame lies outside the frame's place
//   xprobe close WID                        asks the window to close, as a window manager does
//   xprobe find PID MS                      waits up to MS milliseconds for the 804 x 603
//                                           window of process PID to be mapped, prints its id
//
// Where a WID is expected, pid:PID stands for the window that find would print, and any for
// the one 804 x 603 window on the display (each test has a display of its own); these are
// looked for after the frames are loaded, and again if the window is replaced.
//
// With --ready FILE, watch (and count) create FILE once the frames are loaded and the first look
// at the window is taken, so that a script can act on the window only after watching began
// (for the window "any", once the frames are loaded, before looking for the window). With
// --until N, watch ends early once it has seen N frames. With --depth16, the window is on a
// 16-bit screen: a frame matches where each pixel is within the rounding of 5-6-5 colour of the
// decoded frame's.
//
// The frames are DIR/frame00.jpg ... DIR/frame25.jpg (DIR defaults to "frames"), decoded with
// the decoder's defaults. A frame is shown 1:1 at client pixel (2,2) of the window.
//
// Here: the command line. frame_files.cpp decodes the frames; target.cpp finds the window a
// command names; look.cpp, watch.cpp and steps.cpp hold the commands. What they share with the
// benchmarks (finding and grabbing the window, its drawings, matching frames) is tests/xwatch.

#include <X11/Xlib.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>

#include "tests/e2e/commands.h"
#include "tests/e2e/frame_files.h"
#include "tests/e2e/target.h"
#include "tests/xwatch/find_window.h"
#include "tests/xwatch/x_errors.h"

namespace xprobe {
namespace {

// The connection to the display; its X errors are kept for the probe to look at, never fatal.
struct Connection {
    Display* display;
    xwatch::ErrorTrap errors;
    Connection() : display(XOpenDisplay(nullptr)) {
        if (!display) throw std::runtime_error("cannot open the display");
    }
    ~Connection() { XCloseDisplay(display); }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
};

[[noreturn]] void usage() {
    std::fprintf(stderr,
                 "usage: xprobe [--frames DIR] [--ready FILE] [--until N] [--depth16] frame WID | "
                 "still WID MS | watch WID MS | count WID MS | steps PID WID N US | border WID | "
                 "close WID | find PID MS\n");
    std::exit(2);
}

// Runs the command of the command line; throws std::runtime_error when it cannot.
int run(int argc, char** argv) {
    std::string framesDir = "frames";
    std::string readyFile;
    long until = 0;
    auto closeness = xwatch::Closeness::Exact;
    int arg = 1;
    while (argc > arg + 1 && std::strncmp(argv[arg], "--", 2) == 0) {
        if (std::strcmp(argv[arg], "--depth16") == 0) {
            closeness = xwatch::Closeness::Within565;
            arg += 1;
            continue;
        }
        if (std::strcmp(argv[arg], "--frames") == 0)
            framesDir = argv[arg + 1];
        else if (std::strcmp(argv[arg], "--ready") == 0)
            readyFile = argv[arg + 1];
        else if (std::strcmp(argv[arg], "--until") == 0)
            until = static_cast<long>(parseNumber(argv[arg + 1]));
        else
            usage();
        arg += 2;
    }
    if (argc < arg + 2) usage();
    const std::string command = argv[arg];
    const std::string text = argv[arg + 1];
    Connection x;
    if (command == "find" && argc == arg + 3) {
        const Window window = xwatch::findWindow(x.display, parseNumber(text.c_str()),
                                                 static_cast<long>(parseNumber(argv[arg + 2])));
        std::printf("%lu\n", static_cast<unsigned long>(window));
        return 0;
    }
    if (command == "close" && argc == arg + 2) return commandClose(Target(x.display, text));
    if (command == "count" && argc == arg + 3) {
        Target target(x.display, text);
        return commandCount(target, static_cast<long>(parseNumber(argv[arg + 2])), readyFile);
    }
    if (command == "steps" && argc == arg + 5) {
        const xwatch::FrameSet set = loadFrames(framesDir, closeness);
        Target target(x.display, argv[arg + 2]);
        return commandSteps(target, set, static_cast<pid_t>(parseNumber(text.c_str())),
                            static_cast<long>(parseNumber(argv[arg + 3])),
                            std::chrono::microseconds(parseNumber(argv[arg + 4])));
    }
    if (command == "border" && argc == arg + 2) {
        Target target(x.display, text);
        return commandBorder(target);
    }
    if (command == "frame" && argc == arg + 2) {
        const xwatch::FrameSet set = loadFrames(framesDir, closeness);
        Target target(x.display, text);
        return commandFrame(target, set);
    }
    if ((command == "still" || command == "watch") && argc == arg + 3) {
        const long milliseconds = static_cast<long>(parseNumber(argv[arg + 2]));
        const xwatch::FrameSet set = loadFrames(framesDir, closeness);
        // Watching for a window yet to come is ready as soon as the frames are loaded.
        if (text == "any") signalReady(readyFile);
        Target target(x.display, text);
        if (command == "still") return commandStill(target, set, milliseconds);
        return commandWatch(target, set, milliseconds, readyFile, until);
    }
    usage();
}

}  // namespace
}  // namespace xprobe

int main(int argc, char** argv) {
    try {
        return xprobe::run(argc, argv);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "xprobe: %s\n", e.what());
        return 2;
    }
}

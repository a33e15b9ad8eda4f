// The commands that watch the window over a period through the drawings the X server makes
// into it: watch and count.
#include <chrono>
#include <cstdio>
#include <string>

#include "tests/e2e/commands.h"
#include "tests/xwatch/drawings.h"

namespace xprobe {

using Clock = std::chrono::steady_clock;

// The window is looked at after each drawing into it, but not in the middle of a frame drawn in
// pieces; "?" stands before a frame when the server drew the whole frame more than once between
// two looks, so that a frame between them may be unseen.
int commandWatch(Target& target, const xwatch::FrameSet& set, long milliseconds,
                 const std::string& readyFile, long until) {
    xwatch::Drawings drawings(target.display());
    drawings.start(target.window());
    const auto start = Clock::now();
    const auto end = start + std::chrono::milliseconds(milliseconds);
    std::string out;
    int last = -2;
    int looks = 0;
    long seen = 0;
    long gaps = 0;
    long wholeAtLast = 0;
    long touchingAtLast = 0;
    bool sawNone = false;
    while (Clock::now() < end && (until == 0 || seen < until)) {
        if (looks > 0) {
            drawings.wait(std::chrono::milliseconds(20));
            // Nothing drawn into the frame's place since the last look: nothing new to see.
            if (drawings.touchingTotal() == touchingAtLast) continue;
        }
        const unsigned long serial = NextRequest(target.display());
        const int frame = target.frameOnShow(set);
        if (drawings.window() != target.window()) {
            // The process put up a new window: start again on it.
            drawings.start(target.window());
            wholeAtLast = touchingAtLast = 0;
            last = -2;
            continue;
        }
        drawings.take();
        const long whole = drawings.wholeBefore(serial);
        touchingAtLast = drawings.touchingBefore(serial);
        // A look in the middle of a frame drawn in pieces: look again once more is drawn.
        if (drawings.inPiecesBefore(serial)) continue;
        if (looks == 0) signalReady(readyFile);
        const bool gap = looks > 0 && whole - wholeAtLast >= 2;
        ++looks;
        wholeAtLast = whole;
        sawNone = sawNone || frame < 0;
        if (frame != last) {
            if (!out.empty()) out += ' ';
            if (gap) {
                out += "? ";
                ++gaps;
            }
            out += frameName(frame);
            last = frame;
            if (frame >= 0) ++seen;
        }
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    std::printf("%s\n", out.c_str());
    std::fprintf(stderr,
                 "xprobe watch: %d looks, %ld frames seen in %.2f s, %ld places where a frame "
                 "may be unseen\n",
                 looks, seen, seconds, gaps);
    return sawNone ? 1 : 0;
}

// Counts the drawings that cover the whole frame's place: the passes of the program's loop,
// however fast, with no sampling.
int commandCount(Target& target, long milliseconds, const std::string& readyFile) {
    xwatch::Drawings drawings(target.display());
    drawings.start(target.window());
    signalReady(readyFile);
    const auto start = Clock::now();
    const auto end = start + std::chrono::milliseconds(milliseconds);
    while (Clock::now() < end) drawings.wait(std::chrono::milliseconds(1));
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    drawings.take();
    const long whole = drawings.wholeBefore(NextRequest(target.display()));
    std::printf("%.1f\n", static_cast<double>(whole) / seconds);
    std::fprintf(stderr, "xprobe count: %ld drawings of the whole frame in %.2f s\n", whole,
                 seconds);
    return 0;
}

}  // namespace xprobe

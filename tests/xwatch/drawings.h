// The drawings that the X server makes into a window, as its DAMAGE extension reports them.
#pragma once

#include <X11/Xlib.h>
#include <X11/extensions/Xdamage.h>

#include <bitset>
#include <chrono>
#include <vector>

#include "tests/xwatch/viewer_window.h"

namespace xwatch {

// Takes in the drawings into one window at a time. Each carries the serial number of the last
// request of ours that the server had handled when it drew, so a drawing can be placed before
// or after any look of ours at the window. Drawings that cover the frame's place, and those
// that touch it, are kept apart (see viewer_window.h). A frame may also be drawn in pieces, bands
// of its full width from the top down (XPutImage without MIT-SHM cuts a large picture so): such
// a drawing, once its last piece has drawn every row, counts as one that covers the frame's
// place. The watcher reads every event of its connection: give it one of its own.
class Drawings {
public:
    // Throws std::runtime_error when the display has no DAMAGE extension.
    explicit Drawings(Display* display);
    ~Drawings() { stop(); }
    Drawings(const Drawings&) = delete;
    Drawings& operator=(const Drawings&) = delete;

    // Starts taking the drawings into the window, forgetting those taken before. Throws
    // std::runtime_error when the window cannot be watched.
    void start(Window window);
    // Starts taking the drawings into the next window made under the root from now on, from
    // its creation, before anything can be drawn into it; forgets the events that came before.
    // Until it is made, window() is 0.
    void startOnNextWindow();
    // Stops taking drawings.
    void stop();
    Window window() const { return window_; }

    // Takes in the events that have come.
    void take();
    // Waits up to the given time for an event to come, and takes in what came.
    void wait(std::chrono::milliseconds most);

    // All drawings into the window taken in so far.
    long count() const { return count_; }
    // Drawings of the whole frame made before the server handled our request of this serial.
    long wholeBefore(unsigned long serial) const { return countBefore(whole_, serial); }
    // Drawings into the frame's place made before the server handled that request.
    long touchingBefore(unsigned long serial) const { return countBefore(touching_, serial); }
    long touchingTotal() const { return static_cast<long>(touching_.size()); }
    // Whether, when the server handled that request, a drawing of the frame in pieces had begun
    // and not ended: a look then sees parts of two pictures.
    bool inPiecesBefore(unsigned long serial) const;

private:
    static long countBefore(const std::vector<unsigned long>& serials, unsigned long serial);
    void watch(Window window);

    Display* display_;
    int eventBase_ = 0;
    Damage damage_ = 0;
    Window window_ = 0;
    bool watchingRoot_ = false;    // for the windows made under it
    bool awaitingWindow_ = false;  // the next window made under the root is to be watched
    long count_ = 0;
    std::vector<unsigned long> whole_;
    std::vector<unsigned long> touching_;
    std::vector<bool> inPieces_;              // after each drawing of touching_
    std::bitset<kFrameHeight> rowsOfPieces_;  // drawn by the pieces of a drawing under way
};

}  // namespace xwatch

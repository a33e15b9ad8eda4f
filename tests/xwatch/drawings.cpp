/*
 * Records DAMAGE notifications for one window of the X display, so tests can ask, by request
 * serial, how many drawings arrived and whether the frame area was drawn whole. start watches a
 * given window. startOnNextWindow instead listens on the root window and, inside take, begins
 * watching the next child created there. take drains the pending events and classifies each damage
 * rectangle against the frame area. A rectangle covering the frame counts as a whole drawing.
 * Full-width strips are gathered row by row until the bottom is reached. Every rectangle touching
 * the frame is logged with its serial. wait blocks on the connection for up to a limit, then takes
 * events.
 */
#include "tests/xwatch/drawings.h"

#include <poll.h>

#include <algorithm>
#include <stdexcept>

#include "tests/xwatch/viewer_window.h"
#include "tests/xwatch/x_errors.h"

namespace xwatch {

Drawings::Drawings(Display* display) : display_(display) {
    int errorBase = 0;
    // eventBase_ is kept so that take can recognise damage notifications among the other events.
    if (!XDamageQueryExtension(display, &eventBase_, &errorBase))
        throw std::runtime_error("the display has no DAMAGE extension");
}

void Drawings::start(Window window) {
    // Any earlier watch is ended first, so at most one damage object is live at a time.
    stop();
    watch(window);
}

void Drawings::startOnNextWindow() {
    stop();
    XSelectInput(display_, DefaultRootWindow(display_), SubstructureNotifyMask);
    // Passing True discards queued events, so a window created before this call is not taken as
    // the awaited one.
    XSync(display_, True);  // nothing left over from before
    watchingRoot_ = awaitingWindow_ = true;
    window_ = 0;
}

void Drawings::watch(Window window) {
    ErrorTrap trap;
    // Raw rectangles make the server report each drawn area separately, which the strip tracking
    // in take needs.
    damage_ = XDamageCreate(display_, window, XDamageReportRawRectangles);
    // Syncing makes any error from the create arrive while the trap is active.
    XSync(display_, False);
    if (trap.caught()) throw std::runtime_error("cannot watch the drawings of the window");
    window_ = window;
    // A new window starts with empty counts and no half-gathered strips.
    count_ = 0;
    whole_.clear();
    touching_.clear();
    inPieces_.clear();
    rowsOfPieces_.reset();
}

void Drawings::stop() {
    awaitingWindow_ = false;
    if (watchingRoot_) {
        XSelectInput(display_, DefaultRootWindow(display_), NoEventMask);
        watchingRoot_ = false;
    }
    if (!damage_) return;
    ErrorTrap trap;
    XDamageDestroy(display_, damage_);
    // Syncs while the trap is active, so any error from the destroy arrives before the trap ends.
    XSync(display_, False);
    damage_ = 0;
}

void Drawings::take() {
    while (XPending(display_)) {
        XEvent event;
        XNextEvent(display_, &event);
        // Only a direct child of the root is taken, and only the first one, because
        // awaitingWindow_ is cleared at once.
        if (event.type == CreateNotify && awaitingWindow_ &&
            event.xcreatewindow.parent == DefaultRootWindow(display_)) {
            awaitingWindow_ = false;
            watch(event.xcreatewindow.window);
            continue;
        }
        if (event.type != eventBase_ + XDamageNotify) continue;
        ++count_;
        const auto& notify = reinterpret_cast<const XDamageNotifyEvent&>(event);
        const XRectangle& a = notify.area;
        const bool covers = a.x <= kFrameLeft && a.y <= kFrameTop &&
                            a.x + a.width >= kFrameLeft + kFrameWidth &&
                            a.y + a.height >= kFrameTop + kFrameHeight;
        // Overlap is strict: a rectangle that ends exactly at the frame's left or top edge does
        // not touch it.
        const bool touches = a.x < kFrameLeft + kFrameWidth && a.y < kFrameTop + kFrameHeight &&
                             a.x + a.width > kFrameLeft && a.y + a.height > kFrameTop;
        const bool fullWidth = a.x <= kFrameLeft && a.x + a.width >= kFrameLeft + kFrameWidth;
        if (covers) {
            rowsOfPieces_.reset();
            whole_.push_back(notify.serial);
        } else if (touches && fullWidth) {
            // A drawing in pieces begins with the piece at the top and ends with the one at the
            // bottom; it is whole if its pieces drew every row between.
            const int top = a.y - kFrameTop;
            const int bottom = a.y + a.height - kFrameTop;
            // A strip starting at or above the frame's top begins a new drawing and discards rows
            // from any unfinished one.
            if (top <= 0) rowsOfPieces_.reset();
            for (int row = std::max(0, top); row < std::min(kFrameHeight, bottom); ++row)
                rowsOfPieces_.set(static_cast<std::size_t>(row));
            // Reaching the bottom ends the drawing. It is whole only if every row was set, so a
            // gap between strips leaves it unrecorded.
            if (bottom >= kFrameHeight) {
                if (rowsOfPieces_.all()) whole_.push_back(notify.serial);
                rowsOfPieces_.reset();
            }
        }
        if (touches) {
            touching_.push_back(notify.serial);
            // The flag is true while strips are still pending after this rectangle. The strip that
            // completes a drawing has already reset the rows, so it logs false.
            inPieces_.push_back(rowsOfPieces_.any());
        }
    }
}

bool Drawings::inPiecesBefore(unsigned long serial) const {
    const long before = touchingBefore(serial);
    // Reads the flag of the last touching drawing whose serial counts as before `serial`. It is
    // false when there is none.
    return before > 0 && inPieces_[static_cast<std::size_t>(before - 1)];
}

void Drawings::wait(std::chrono::milliseconds most) {
    // Polls only when nothing is queued yet. Either way, take then drains whatever has arrived.
    if (!XPending(display_)) {
        pollfd fd{ConnectionNumber(display_), POLLIN, 0};
        poll(&fd, 1, static_cast<int>(most.count()));
    }
    take();
}

// lower_bound counts the serials strictly less than `serial`, which relies on the list being in
// ascending order.
long Drawings::countBefore(const std::vector<unsigned long>& serials, unsigned long serial) {
    // A drawing made after the server handled our request of this serial carries it.
    return static_cast<long>(std::lower_bound(serials.begin(), serials.end(), serial) -
                             serials.begin());
}

}  // namespace xwatch

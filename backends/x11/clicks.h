// Clicks and double-clicks of the left button on the picture surface, judged by the
// X server's time of each press. Kept apart from the display, so that it can be tested
// without one.
#pragma once

#include <cstdint>
#include <vector>

#include "runtime/window_system.h"

namespace rt::x11 {

class Clicks {
public:
    // The system's double-click: a second press within this time and distance of the first.
    static constexpr std::uint32_t kDoubleClickMs = 500;
    static constexpr int kSlack = 2;

    // A press of the left button at server time `time` (milliseconds, wrapping), at (x, y)
    // in the window; `inside` when that is over the inner area. A press that doubles the
    // one before gives DblClick at once; a press outside the inner area gives nothing.
    void press(std::uint32_t time, int x, int y, bool inside, std::vector<Event>& events);

    // The release of the left button: Click, when the press began one.
    void release(std::vector<Event>& events);

private:
    std::uint32_t firstTime_ = 0;  // the press that may begin a double-click, and where
    int firstX_ = 0, firstY_ = 0;
    bool haveFirst_ = false;
    bool releaseClicks_ = false;  // the press being held began a click
};

}  // namespace rt::x11

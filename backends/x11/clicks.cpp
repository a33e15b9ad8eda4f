#include "backends/x11/clicks.h"

#include <cstdlib>

namespace rt::x11 {

void Clicks::press(std::uint32_t time, int x, int y, bool inside, std::vector<Event>& events) {
    if (!inside) {
        haveFirst_ = false;
        releaseClicks_ = false;
        return;
    }
    // Unsigned difference: server time wraps after 49.7 days.
    const bool doubled = haveFirst_ && time - firstTime_ <= kDoubleClickMs &&
                         std::abs(x - firstX_) <= kSlack && std::abs(y - firstY_) <= kSlack;
    if (doubled) {
        events.push_back(Event::dblClick());
        haveFirst_ = false;  // a third press is a plain click again
        releaseClicks_ = false;
        return;
    }
    haveFirst_ = true;
    firstTime_ = time;
    firstX_ = x;
    firstY_ = y;
    releaseClicks_ = true;
}

void Clicks::release(std::vector<Event>& events) {
    if (releaseClicks_) events.push_back(Event::click());
    releaseClicks_ = false;
}

}  // namespace rt::x11

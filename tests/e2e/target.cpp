/*
 * Turns the command line's window name into an X window and reads pixels from it. grab retries
 * once after a fresh lookup for windows found by process or as "any"; frameOnShow grabs only the
 * frame's rectangle and matches it against the set.
 */
#include "tests/e2e/target.h"

#include <cstdlib>
#include <stdexcept>
#include <string>
#include <utility>

#include "tests/xwatch/find_window.h"
#include "tests/xwatch/viewer_window.h"

namespace xprobe {

unsigned long parseNumber(const char* text) {
    char* end = nullptr;
    const unsigned long value = std::strtoul(text, &end, 0);
    // Rejects text with no digits, trailing characters or the value 0, so "0x10" gives 16 while
    // "12ms" and "0" throw.
    if (!end || *end != '\0' || end == text || value == 0)
        throw std::runtime_error(std::string("not a number: ") + text);
    return value;
}

Target::Target(Display* display, const std::string& text) : display_(display), grabber_(display) {
    if (text == "any") {
        window_ = xwatch::findWindow(display, 0, 10000);
        findAgain_ = true;
    } else if (text.rfind("pid:", 0) == 0) {
        pid_ = parseNumber(text.c_str() + 4);
        window_ = xwatch::findWindow(display, pid_, 10000);
        findAgain_ = true;
    } else {
        window_ = static_cast<Window>(parseNumber(text.c_str()));
    }
}

xwatch::RgbImage Target::grab(int x, int y, int width, int height) {
    auto picture = grabber_.grab(window_, x, y, width, height);
    // Only a window found by process or as "any" is looked up again, and the grab is retried once
    // on the new window.
    if (!picture && findAgain_) {
        window_ = xwatch::findWindow(display_, pid_, 10000);
        picture = grabber_.grab(window_, x, y, width, height);
    }
    if (!picture) throw std::runtime_error("cannot read the window (gone, or not mapped)");
    return std::move(*picture);
}

int Target::frameOnShow(const xwatch::FrameSet& set) {
    const xwatch::RgbImage shown =
        grab(xwatch::kFrameLeft, xwatch::kFrameTop, xwatch::kFrameWidth, xwatch::kFrameHeight);
    return set.match(shown).value_or(-1);
}

}  // namespace xprobe

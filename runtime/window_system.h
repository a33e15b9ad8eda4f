// The narrow interface between the form runtime and a window system.
//
// The runtime builds the window from its stored definition and tells the window system
// what to show; the window system hands back the runtime's own events, already in the
// picture surface's pixels. The program's code never sees either side of this.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "runtime/picture.h"

namespace rt {

// Where things are, in pixels.
struct WindowLayout {
    std::string caption;
    int clientWidth = 0;
    int clientHeight = 0;
    // The picture surface, in client pixels, and the width of its sunken border.
    int surfaceLeft = 0;
    int surfaceTop = 0;
    int surfaceWidth = 0;
    int surfaceHeight = 0;
    int border = 0;

    int innerLeft() const { return surfaceLeft + border; }
    int innerTop() const { return surfaceTop + border; }
    int innerWidth() const { return surfaceWidth - 2 * border; }
    int innerHeight() const { return surfaceHeight - 2 * border; }
};

struct Event {
    enum class Kind : std::uint8_t {
        Char,       // a character typed: `code`
        MouseMove,  // the pointer moved over the picture surface: `x`, `y`, `button`, `shift`
        Click,      // a click on the picture surface
        DblClick,   // the second click of a double-click (no Click comes for it)
        Close,      // the window system's own close command
    };
    Kind kind = Kind::Char;
    std::int16_t code = 0;
    // Pointer position in pixels from the top-left corner of the surface's inner area;
    // negative, or beyond the inner area, while a held button keeps the pointer.
    int x = 0;
    int y = 0;
    std::int16_t button = 0;  // 1 left, 2 right, 4 middle, as held
    std::int16_t shift = 0;   // 1 Shift, 2 Ctrl, 4 Alt, as held

    static Event character(std::int16_t c) { return {Kind::Char, c}; }
    static Event move(int px, int py) { return {Kind::MouseMove, 0, px, py}; }
    static Event click() { return {Kind::Click}; }
    static Event dblClick() { return {Kind::DblClick}; }
    static Event close() { return {Kind::Close}; }
};

class WindowSystem {
public:
    virtual ~WindowSystem() = default;

    // Creates the window with its caption and client area, draws the surface's border
    // and background, and shows it. Ends the program with a clear error when no window
    // can be opened.
    virtual void open(const WindowLayout& layout) = 0;

    // Memory for a picture that this window system will show; called from any thread,
    // only after open(). The window system chooses the layout of the pixels, and may hand
    // out memory it can put on screen without a copy.
    virtual PixelBuffer allocatePixels(int width, int height) { return heapPixels(width, height); }

    // Memory for `count` pictures of one size, taken at once on the thread that starts
    // their decoding, before any decoding thread runs. By default, each from allocatePixels.
    virtual std::vector<PixelBuffer> allocatePictures(int count, int width, int height) {
        std::vector<PixelBuffer> memory;
        for (int i = 0; i < count; ++i) memory.push_back(allocatePixels(width, height));
        return memory;
    }

    // Draws the picture 1:1 at the top-left corner of the inner area, clipped to it,
    // and puts it on screen. Nothing is scaled.
    virtual void show(const Picture& picture) = 0;

    // Hides the window.
    virtual void hide() = 0;

    // One pass: appends to `events` the events waiting at this moment, in order. Events
    // that arrive later wait for the next pass, so a pass always ends.
    virtual void pump(std::vector<Event>& events) = 0;

    // Waits until an event is waiting (the idle loop of a window whose Activate returned).
    virtual void wait() = 0;
};

}  // namespace rt

// Key presses to characters through the X input method, in the user's locale: every
// layout gives the characters the user types, AltGr levels and, where the locale's input
// method has them, composed characters included.
#pragma once

#include <X11/Xlib.h>

#include <vector>

#include "runtime/window_system.h"

namespace rt::x11 {

class Keyboard {
public:
    Keyboard() = default;
    ~Keyboard() = default;
    Keyboard(const Keyboard&) = delete;
    Keyboard& operator=(const Keyboard&) = delete;

    // Opens the input method for the window, in the locale that the environment names,
    // and has the window take the events in `mask` and those the input method needs.
    // Without an input method, keys are read by the keyboard map alone.
    void open(Display* display, Window window, long mask);
    bool opened() const { return display_ != nullptr; }

    // Closes the input method; the display is still open.
    void close();

    // The modifiers that are Alt (not AltGr).
    unsigned altMask() const { return altMask_; }

    // The events of one key press, through the input method.
    void press(XKeyEvent& event, std::vector<Event>& events);

    void focus(bool in);

    // Reads which modifiers are Alt again (the keyboard map changed).
    void readModifiers();

private:
    static void onDestroyed(XIM im, XPointer self, XPointer);
    static void onInstantiated(Display* display, XPointer self, XPointer);
    bool openMethod();

    Display* display_ = nullptr;
    Window window_ = 0;
    long mask_ = 0;
    XIM im_ = nullptr;
    XIC ic_ = nullptr;
    unsigned altMask_ = Mod1Mask;
    std::vector<char> text_ = std::vector<char>(64);
};

}  // namespace rt::x11

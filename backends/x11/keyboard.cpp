/*
 * Turns X key presses into character events, preferring an X input method opened for the window
 * and falling back to the keyboard map when none opens. open must come first: it records the
 * display, window and event mask, sets the locale, reads which modifiers are Alt and opens the
 * method. When the method's server goes away, the destroy callback drops the method and registers
 * to reopen it once one appears again. press looks up the text and keysym, fills a KeyStroke and
 * hands it to appendCharacters.
 */
#include "backends/x11/keyboard.h"

#include <X11/XKBlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <algorithm>
#include <clocale>
#include <string>

#include "backends/x11/keys.h"

namespace rt::x11 {

void Keyboard::close() {
    if (ic_) XDestroyIC(ic_);
    if (im_) XCloseIM(im_);
    ic_ = nullptr;
    im_ = nullptr;
}

void Keyboard::open(Display* display, Window window, long mask) {
    display_ = display;
    window_ = window;
    mask_ = mask;
    // The locale chooses the input method and its compose table.
    if (!std::setlocale(LC_CTYPE, "") || !XSupportsLocale()) std::setlocale(LC_CTYPE, "C");
    readModifiers();
    // On success openMethod selects the mask itself, widened by the method's filter events;
    // without a method the window still needs the plain mask.
    if (!openMethod()) XSelectInput(display_, window_, mask_);
}

bool Keyboard::openMethod() {
    // The method the environment names (XMODIFIERS), else Xlib's own.
    for (const char* modifiers : {"", "@im=local", "@im="}) {
        // Modifier strings are tried in order, and the first that Xlib accepts and that opens a
        // method wins; im_ stays null when none does.
        if (XSetLocaleModifiers(modifiers) && (im_ = XOpenIM(display_, nullptr, nullptr, nullptr)))
            break;
    }
    if (!im_) return false;
    XIMCallback destroyed{reinterpret_cast<XPointer>(this), onDestroyed};
    XSetIMValues(im_, XNDestroyCallback, &destroyed, nullptr);
    // No preedit or status is drawn, so the method hands over committed text only.
    ic_ = XCreateIC(im_, XNInputStyle, XIMPreeditNothing | XIMStatusNothing, XNClientWindow,
                    window_, XNFocusWindow, window_, nullptr);
    if (!ic_) {
        XCloseIM(im_);
        im_ = nullptr;
        return false;
    }
    long filter = 0;
    // These are the events the method must see to work; they are added to the window's mask.
    XGetICValues(ic_, XNFilterEvents, &filter, nullptr);
    XSelectInput(display_, window_, mask_ | filter);
    XSetICFocus(ic_);
    return true;
}

// The input method's server went away: keys go by the keyboard map until it is back.
void Keyboard::onDestroyed(XIM, XPointer self, XPointer) {
    auto* keyboard = reinterpret_cast<Keyboard*>(self);
    // X has already destroyed the method and its context, so they are cleared and close() does not
    // destroy them twice.
    keyboard->im_ = nullptr;
    keyboard->ic_ = nullptr;
    XRegisterIMInstantiateCallback(keyboard->display_, nullptr, nullptr, nullptr, onInstantiated,
                                   self);
}

void Keyboard::onInstantiated(Display* display, XPointer self, XPointer) {
    auto* keyboard = reinterpret_cast<Keyboard*>(self);
    // The callback stays registered until an open succeeds.
    if (keyboard->openMethod())
        XUnregisterIMInstantiateCallback(display, nullptr, nullptr, nullptr, onInstantiated, self);
}

void Keyboard::readModifiers() {
    XModifierKeymap* map = XGetModifierMapping(display_);
    if (!map) return;
    // For example, with Alt_L on Mod1 and ISO_Level3_Shift on Mod5, altMask_ becomes Mod1Mask; if
    // no modifier holds Alt, Mod1Mask is assumed.
    unsigned alt = 0, level3 = 0;
    for (int mod = Mod1MapIndex; mod <= Mod5MapIndex; ++mod) {
        for (int i = 0; i < map->max_keypermod; ++i) {
            const KeyCode code = map->modifiermap[mod * map->max_keypermod + i];
            // A zero code is an empty slot; only levels 0 and 1 of group 0 are checked.
            for (int level = 0; code && level < 2; ++level) {
                const KeySym sym = XkbKeycodeToKeysym(display_, code, 0, level);
                if (sym == XK_Alt_L || sym == XK_Alt_R || sym == XK_Meta_L || sym == XK_Meta_R)
                    alt |= 1u << mod;
                if (sym == XK_ISO_Level3_Shift || sym == XK_Mode_switch) level3 |= 1u << mod;
            }
        }
    }
    XFreeModifiermap(map);
    // AltGr chooses a level and types characters; only the modifier of Alt itself blocks them.
    altMask_ = (alt ? alt : Mod1Mask) & ~level3;
}

void Keyboard::focus(bool in) {
    if (!ic_) return;
    if (in)
        XSetICFocus(ic_);
    else
        XUnsetICFocus(ic_);
}

void Keyboard::press(XKeyEvent& event, std::vector<Event>& events) {
    KeyStroke key;
    KeySym sym = NoSymbol;
    std::string latin1;  // as UTF-8
    if (ic_) {
        Status status = 0;
        int length = Xutf8LookupString(ic_, &event, text_.data(), static_cast<int>(text_.size()),
                                       &sym, &status);
        // The failed call reports the length needed; the buffer grows to that plus one, keeps that
        // size for later presses, and the lookup repeats.
        if (status == XBufferOverflow) {
            text_.resize(static_cast<std::size_t>(length) + 1);
            length = Xutf8LookupString(ic_, &event, text_.data(), static_cast<int>(text_.size()),
                                       &sym, &status);
        }
        // XLookupNone means the method consumed the press, as while composing.
        if (status == XLookupNone || status == XBufferOverflow) return;
        // XLookupChars carries no keysym, so any earlier value is dropped.
        if (status == XLookupChars) sym = NoSymbol;
        if (status != XLookupKeySym) key.text = {text_.data(), static_cast<std::size_t>(length)};
    } else {
        // Without an input method: the map's Latin-1 characters, as UTF-8.
        char bytes[32];
        const int length = XLookupString(&event, bytes, sizeof bytes, &sym, nullptr);
        // A negative length is read as no text.
        latin1 = utf8FromLatin1({bytes, static_cast<std::size_t>(std::max(length, 0))});
        key.text = latin1;
    }
    key.keysym = sym;
    // Group 0, level 0 keysym, which lets Ctrl+letter work under a layout without Latin letters;
    // keycode 0 gives none.
    key.latinKeysym =
        event.keycode ? XkbKeycodeToKeysym(display_, static_cast<KeyCode>(event.keycode), 0, 0) : 0;
    key.ctrl = (event.state & ControlMask) != 0;
    // altMask_ leaves out AltGr modifiers, so AltGr does not block text.
    key.alt = (event.state & altMask_) != 0;
    appendCharacters(key, events);
}

}  // namespace rt::x11

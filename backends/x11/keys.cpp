/*
 * Turns one key press into character events: a control code for Escape, Enter, Backspace or Tab, a
 * code from 1 to 26 for Ctrl with a letter, or one event per code point of the typed UTF-8 text.
 * Also widens Latin-1 bytes to UTF-8 for the keyboard-map path.
 */
#include "backends/x11/keys.h"

#include <X11/keysym.h>

#include <cstdint>

namespace rt::x11 {
namespace {

int controlCode(unsigned long keysym) {
    switch (keysym) {
        case XK_Escape:
            return 27;
        case XK_Return:
        case XK_KP_Enter:
            return 13;
        case XK_BackSpace:
            return 8;
        case XK_Tab:
        case XK_ISO_Left_Tab:  // Shift+Tab
            return 9;
        default:
            return -1;
    }
}

// The letter's place in the alphabet, 1 to 26, or 0 for a keysym that is no Latin letter.
int letter(unsigned long keysym) {
    if (keysym >= XK_a && keysym <= XK_z) return static_cast<int>(keysym - XK_a) + 1;
    if (keysym >= XK_A && keysym <= XK_Z) return static_cast<int>(keysym - XK_A) + 1;
    return 0;
}

void push(std::vector<Event>& events, std::uint32_t code) {
    // Codes above 255 become '?': U+00E9 gives 233, U+20AC gives '?'.
    events.push_back(Event::character(static_cast<std::int16_t>(code <= 0xFF ? code : '?')));
}

// One code point of UTF-8 text from `p`; an ill-formed sequence gives U+FFFD.
std::uint32_t nextCodePoint(std::string_view text, std::size_t& p) {
    const auto lead = static_cast<unsigned char>(text[p++]);
    if (lead < 0x80) return lead;
    // A continuation byte (0x80 to 0xBF) in the lead position gives -1.
    const int extra = lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC0 ? 1 : -1;
    if (extra < 0) return 0xFFFD;
    // For "é", C3 A9: 0x03 << 6 | 0x29 = 0xE9.
    std::uint32_t cp = lead & (0x3Fu >> extra);
    for (int i = 0; i < extra; ++i) {
        // On a bad or missing continuation, p stays on that byte, so it is read as the next lead.
        if (p >= text.size() || (static_cast<unsigned char>(text[p]) & 0xC0) != 0x80) return 0xFFFD;
        cp = (cp << 6) | (static_cast<unsigned char>(text[p++]) & 0x3Fu);
    }
    return cp;
}

}  // namespace

void appendCharacters(const KeyStroke& key, std::vector<Event>& events) {
    // Alt is checked first, so Alt+Enter gives nothing.
    if (key.alt) return;
    if (const int code = controlCode(key.keysym); code >= 0) return push(events, code);
    if (key.ctrl) {
        int n = letter(key.keysym);
        // This is the fallback for layouts without Latin letters.
        if (n == 0) n = letter(key.latinKeysym);
        if (n != 0) push(events, static_cast<std::uint32_t>(n));
        return;
    }
    for (std::size_t p = 0; p < key.text.size();) {
        const std::uint32_t cp = nextCodePoint(key.text, p);
        // C0 controls, DEL and C1 controls are dropped.
        if (cp < 0x20 || (cp >= 0x7F && cp < 0xA0)) continue;  // control characters
        push(events, cp);
    }
}

std::string utf8FromLatin1(std::string_view latin1) {
    std::string out;
    for (const char ch : latin1) {
        const auto c = static_cast<unsigned char>(ch);
        if (c < 0x80) {
            out += ch;
        } else {
            // For 0xE9 this gives 0xC3 then 0xA9.
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

}  // namespace rt::x11

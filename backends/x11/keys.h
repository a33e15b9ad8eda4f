// What a key press gives the program: the characters typed, and the control codes of the
// keys that type none. Kept apart from the display, so that it can be tested without one.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "runtime/window_system.h"

namespace rt::x11 {

struct KeyStroke {
    unsigned long keysym = 0;       // the key's symbol at the level the modifiers chose
    unsigned long latinKeysym = 0;  // the key's symbol in the first layout, for Ctrl+letter
    bool ctrl = false;              // Control held
    bool alt = false;               // Alt held (not AltGr, which chooses a level instead)
    std::string_view text;          // UTF-8 text that the input method gives for the press
};

// Appends the character events of one key press:
// - with Alt held, nothing;
// - ESC 27, Enter 13, Backspace 8, Tab 9 (Shift or Ctrl held or not);
// - with Ctrl held, 1 to 26 for the letters A to Z (by the key's letter, in the first
//   layout where the layout in use has none), and nothing for any other key;
// - otherwise one event per character of `text`, "?" for one beyond code 255; control
//   characters in the text give nothing.
void appendCharacters(const KeyStroke& key, std::vector<Event>& events);

// Single-byte (Latin-1) text as UTF-8.
std::string utf8FromLatin1(std::string_view latin1);

}  // namespace rt::x11

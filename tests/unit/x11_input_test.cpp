// What key presses and button presses on the X display give the program.
#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "backends/x11/clicks.h"
#include "backends/x11/keys.h"

namespace rt_test {
namespace {

// Collects the code of each event and flags any event that is not a character, so the tables only
// need to list codes.
std::vector<int> codesOf(const std::vector<rt::Event>& events) {
    std::vector<int> codes;
    for (const auto& e : events) {
        EXPECT_EQ(e.kind, rt::Event::Kind::Char);
        codes.push_back(e.code);
    }
    return codes;
}

// Judging by the rows, a KeyStroke's third field marks Ctrl and the fourth marks Alt. Alt
// suppresses the character. Ctrl with a letter gives its control code (A gives 1, Z gives 26),
// using the second keysym even when the layout produces Cyrillic. Text is read as UTF-8: code
// points up to 255 pass through as their value (é gives 233), and higher or ill-formed text gives
// '?'.
TEST(X11Keys, CharactersOfAKeyPress) {
    const struct {
        const char* what;
        rt::x11::KeyStroke key;
        std::vector<int> codes;
    } rows[] = {
        {".", {XK_period, XK_period, false, false, "."}, {'.'}},
        {"AltGr+- on a Hungarian layout", {XK_asterisk, XK_minus, false, false, "*"}, {'*'}},
        {"Alt+.", {XK_period, XK_period, false, true, "."}, {}},
        {"Alt+ESC", {XK_Escape, XK_Escape, false, true, "\x1b"}, {}},
        {"ESC", {XK_Escape, XK_Escape, false, false, "\x1b"}, {27}},
        {"Ctrl+ESC", {XK_Escape, XK_Escape, true, false, "\x1b"}, {27}},
        {"Enter", {XK_Return, XK_Return, false, false, "\r"}, {13}},
        {"keypad Enter", {XK_KP_Enter, XK_KP_Enter, false, false, "\r"}, {13}},
        {"Backspace", {XK_BackSpace, XK_BackSpace, false, false, "\b"}, {8}},
        {"Tab", {XK_Tab, XK_Tab, false, false, "\t"}, {9}},
        {"Shift+Tab", {XK_ISO_Left_Tab, XK_Tab, false, false, ""}, {9}},
        {"Ctrl+A", {XK_a, XK_a, true, false, "\x01"}, {1}},
        {"Ctrl+Shift+Z", {XK_Z, XK_z, true, false, "\x1a"}, {26}},
        {"Ctrl+a on a Cyrillic layout", {XK_Cyrillic_ef, XK_a, true, false, ""}, {1}},
        {"Ctrl+.", {XK_period, XK_period, true, false, "."}, {}},
        {"Ctrl+[", {XK_bracketleft, XK_bracketleft, true, false, "\x1b"}, {}},
        {"Delete", {XK_Delete, XK_Delete, false, false, "\x7f"}, {}},
        {"e acute", {XK_eacute, XK_e, false, false, "\xc3\xa9"}, {233}},
        {"y diaeresis, the last single-byte code",
         {XK_ydiaeresis, XK_y, false, false, "\xc3\xbf"},
         {255}},
        {"euro sign", {XK_EuroSign, XK_e, false, false, "\xe2\x82\xac"}, {'?'}},
        {"a character beyond the first plane", {0, 0, false, false, "\xf0\x9f\x98\x80"}, {'?'}},
        {"text of two characters", {0, 0, false, false, "ab"}, {'a', 'b'}},
        {"ill-formed text", {0, 0, false, false, "\xc3"}, {'?'}},
        {"a key that types nothing", {XK_Shift_L, XK_Shift_L, false, false, ""}, {}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        std::vector<rt::Event> events;
        rt::x11::appendCharacters(row.key, events);
        EXPECT_EQ(codesOf(events), row.codes);
    }
}

// Spells the events as a space-separated string so expected sequences read as text. Every event
// that is not a Click is written as "double".
std::string kinds(const std::vector<rt::Event>& events) {
    std::string out;
    for (const auto& e : events) {
        if (!out.empty()) out += ' ';
        out += e.kind == rt::Event::Kind::Click ? "click" : "double";
    }
    return out;
}

// By the rows, a second press at most 500 ms later and at most 2 pixels away in each axis gives a
// double instead of a click. A third press starts over. Times wrap at 32 bits: 0xFFFFFF00 to 0x10
// is 272 ms. A press outside gives nothing and breaks the pair.
TEST(X11Clicks, ClicksAndDoubleClicksByServerTime) {
    struct Press {
        std::uint32_t time;
        int x, y;
        bool inside = true;
    };
    const struct {
        const char* what;
        std::vector<Press> presses;  // each pressed and released
        const char* events;
    } rows[] = {
        {"one click", {{1000, 50, 50}}, "click"},
        {"a double-click gives no second click", {{1000, 50, 50}, {1500, 52, 48}}, "click double"},
        {"a third press clicks again",
         {{1000, 50, 50}, {1100, 50, 50}, {1200, 50, 50}},
         "click double click"},
        {"too slow", {{1000, 50, 50}, {1501, 50, 50}}, "click click"},
        {"too far", {{1000, 50, 50}, {1100, 53, 50}}, "click click"},
        {"across the wrap of server time", {{0xFFFFFF00u, 50, 50}, {0x10, 50, 50}}, "click double"},
        {"outside the inner area", {{1000, 1, 1, false}}, ""},
        {"a press outside breaks a double-click",
         {{1000, 50, 50}, {1100, 1, 1, false}, {1200, 50, 50}},
         "click click"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        rt::x11::Clicks clicks;
        std::vector<rt::Event> events;
        for (const Press& p : row.presses) {
            // Each press is followed by its release, as a real click would be.
            clicks.press(p.time, p.x, p.y, p.inside, events);
            clicks.release(events);
        }
        EXPECT_EQ(kinds(events), row.events);
    }
}

}  // namespace
}  // namespace rt_test

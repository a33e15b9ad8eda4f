#include "viewer/kavro.h"

#include <string>

#include "runtime/count.h"
#include "runtime/errors.h"

// The window's events and the handlers they reach. Nothing else of the window, and
// nothing of the frame holders, has a handler.
void Kavro::Activate() {
    Form_Activate();
}
void Kavro::Click(rt::Control& control) {
    if (control.name() == "Picture1") Picture1_Click();
}
void Kavro::DblClick(rt::Control& control) {
    if (control.name() == "Picture1") Picture1_DblClick();
}
void Kavro::KeyPress(rt::Control& control, std::int16_t& KeyAscii) {
    if (control.name() == "Picture1") Picture1_KeyPress(KeyAscii);
}
void Kavro::MouseMove(rt::Control& control, std::int16_t& Button, std::int16_t& Shift, float& X,
                      float& Y) {
    if (control.name() == "Picture1") Picture1_MouseMove(Button, Shift, X, Y);
}

void Kavro::Form_Activate() {
    // The loading phase: frame 0 goes on show as soon as it is in the table, and the
    // window handles its events after each later copy.
    frames[0] = rt::castToPicture(control("Image1"));
    rt::checkResult(control("Picture1").putPicture(frames[0]), "PictureBox", "Picture");
    for (int i = 1; i <= 25; ++i) {
        frames[i] = rt::castToPicture(control("Image" + std::to_string(i + 1)));
        rt::DoEvents();
    }

    // The start values: whatever the handlers left in n and k during loading is replaced.
    n = 1;
    k = 1000000;
    hl = 0;
    updo = 1;
    v1 = 25;
    v2 = 26;

    for (;;) {
        if (n == -1) {  // start backward
            l = (l + v1) % v2;
            mm = 0;
            m = 1;
            n = 1;
        }
        if (n == 3) {  // start forward
            l = (l + 1) % v2;
            m = 0;
            mm = 1;
            n = 1;
        }
        if (n == -2) {  // stop, or step back
            l = (l + v1 + m + mm) % v2;
            mm = 0;
            m = 0;
            n = 0;
        }
        if (n == 2) {  // stop, or step forward
            l = (l + 1 - m - mm) % v2;
            mm = 0;
            m = 0;
            n = 0;
        }
        if (rt::truth(rt::cmpNe(n, 0) & rt::cmpEq(m, 0))) l = (l + n) % v2;  // running forward
        if (m == 1) l = (l + v1) % v2;                                       // running backward

        rt::Control& Picture1 = control("Picture1");
        const std::int32_t i = rt::toInt32(l + v2 * hl);
        if (static_cast<std::uint32_t>(i) >= frames.size()) rt::raiseBoundsError();
        rt::checkResult(Picture1.putPicture(frames[static_cast<std::size_t>(i)]), "PictureBox",
                        "Picture");
        FrameDelay();
    }
}

void Kavro::FrameDelay() {
    rt::Value i;
    for (rt::Count count(i, 0, k, 1); count; count.next()) {
    }
    rt::DoEvents();
}

void Kavro::Picture1_KeyPress(std::int16_t& KeyAscii) {
    if (KeyAscii == 27) {
        rt::checkResult(Hide(), "Kavro", "Hide");
        rt::End();
    }
    if ("-" == rt::chr(KeyAscii)) n = -1;
    if (rt::truth(rt::cmpEq("+", rt::chr(KeyAscii)) | rt::cmpEq(",", rt::chr(KeyAscii)))) n = 3;
    if ("/" == rt::chr(KeyAscii)) n = -2;
    if (rt::truth(rt::cmpEq("*", rt::chr(KeyAscii)) | rt::cmpEq(".", rt::chr(KeyAscii)) |
                  rt::cmpEq(" ", rt::chr(KeyAscii))))
        n = 2;
}

void Kavro::Picture1_MouseMove(std::int16_t&, std::int16_t&, float& X, float& Y) {
    if (nm == 0) {
        // The pace, X * 30 * Y: exact in double, rounded once to a 32-bit real.
        k = rt::roundToSingle(static_cast<double>(X) * 30.0 * static_cast<double>(Y));
    }
    if (nm != 0) {
        k = 10000;
        if (rt::Value(Y) >= yyy) {
            n = 2;  // down or sideways: a step forward
        } else {
            n = -2;  // up: a step back
        }
        yyy = Y;
    }
}

void Kavro::Picture1_Click() {
    if (nm == 0) {
        n1 = n;
        mm1 = mm;
        m1 = m;
    }
    nm = (nm + 1) % 2;
    if (nm == 0) {
        n = n1;
        mm = mm1;
        m = m1;
    }
}

void Kavro::Picture1_DblClick() {
    rt::checkResult(Hide(), "Kavro", "Hide");
    rt::End();
}

// The window Kavro: the frame table, the motion state, the animation loop and its
// pacing, and the handlers of the keys and the pointer that steer it.
#pragma once

#include <array>
#include <cstdint>

#include "runtime/form.h"
#include "runtime/value.h"

class Kavro : public rt::Form {
public:
    // The motion state (empty until given a value; empty counts as 0).
    rt::Value l;            // index of the frame on show, 0 to 25
    rt::Value n;            // pending command or running step: -1, 3, -2, 2; 1 running, 0 stopped
    rt::Value m;            // 1 while running backward
    rt::Value mm;           // 1 while running forward after a start-forward command
    rt::Value k;            // the pace: the end of the count after each frame
    rt::Value nm;           // scrub mode: 1 on, 0 or empty off
    rt::Value n1, mm1, m1;  // n, mm and m as they were when scrub mode was turned on
    rt::Value yyy;          // the pointer's Y at the last move in scrub mode
    rt::Value v1;           // 25: a step back
    rt::Value v2;           // 26: the number of frames
    rt::Value hl;           // 0: multiplier of v2 in the slot index
    rt::Value updo;
    rt::Value nn, st, ke, ke1, nmm;  // declared with the others and never read

    // The loading phase, the start values and the endless animation loop. Never returns.
    void Form_Activate();
    // Holds the frame on show for a count up to k, then makes one pass of the message pump.
    void FrameDelay();
    // ESC ends; "-" "+" "," "/" "*" "." and space leave a command in n.
    void Picture1_KeyPress(std::int16_t& KeyAscii);
    // Normal mode: the pace from the pointer's position. Scrub mode: a step, by the pointer's Y.
    void Picture1_MouseMove(std::int16_t& Button, std::int16_t& Shift, float& X, float& Y);
    // Toggles scrub mode, saving the motion as it goes on and putting it back as it goes off.
    void Picture1_Click();
    // Ends the program.
    void Picture1_DblClick();

    // The frame table: slot i shares the picture of Image(i + 1).
    const std::array<rt::PictureRef, 26>& frameTable() const { return frames; }

private:
    void Activate() override;
    void Click(rt::Control& control) override;
    void DblClick(rt::Control& control) override;
    void KeyPress(rt::Control& control, std::int16_t& KeyAscii) override;
    void MouseMove(rt::Control& control, std::int16_t& Button, std::int16_t& Shift, float& X,
                   float& Y) override;

    std::array<rt::PictureRef, 26> frames;
};

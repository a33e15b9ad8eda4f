// The commands of xprobe. Each prints its result on stdout and returns the exit status; each
// throws std::runtime_error when it cannot do its work.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdio>
#include <stdexcept>
#include <string>

#include "tests/e2e/target.h"
#include "tests/xwatch/frame_set.h"

namespace xprobe {

// frame: the frame on show now, or "none" (status 1).
int commandFrame(Target& target, const xwatch::FrameSet& set);
// still: the frame on show, if it is still on show after the pause; else both (status 1).
int commandStill(Target& target, const xwatch::FrameSet& set, long milliseconds);
// border: the colours of the border lines around the frame and of the row below it, each of
// one colour (else marked "mixed", status 1).
int commandBorder(Target& target);
// close: asks the window to close, as a window manager's close does.
int commandClose(const Target& target);

// watch: the frames seen over the period, runs collapsed; ends early once `until` frames are
// seen (0: never). Creates readyFile (if named) once the first look is taken.
int commandWatch(Target& target, const xwatch::FrameSet& set, long milliseconds,
                 const std::string& readyFile, long until);
// count: drawings of the whole frame per second over the period, as the X server reports them.
// Creates readyFile (if named) once watching began.
int commandCount(Target& target, long milliseconds, const std::string& readyFile);

// steps: the step of the frames over each short spell that the stopped process is let run,
// until the frames moved in `wanted` spells; the first spell lasts `spell`.
int commandSteps(Target& target, const xwatch::FrameSet& set, pid_t pid, long wanted,
                 std::chrono::microseconds spell);

// Creates the ready file, if one was asked for.
inline void signalReady(const std::string& readyFile) {
    if (readyFile.empty()) return;
    FILE* file = std::fopen(readyFile.c_str(), "w");
    if (!file) throw std::runtime_error("cannot create " + readyFile);
    std::fclose(file);
}

// A frame number as the commands print it: "none" for a picture that matches no frame.
inline std::string frameName(int frame) {
    return frame < 0 ? "none" : std::to_string(frame);
}

}  // namespace xprobe

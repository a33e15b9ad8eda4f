// The window Kavro on the scripted window system, with tiny frames.
#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/form.h"
#include "tests/support/scripted_window_system.h"
#include "tests/support/throwing_exit.h"
#include "tests/support/tiny_frames.h"
#include "tests/unit/values.h"
#include "viewer/kavro.h"

namespace rt_test {

// Pump pass numbers: the loading phase makes passes 1 to 25; the loop's pass j shows
// its frame and then makes pump pass 25 + j, so an event given in pump pass p is applied
// by the frame shown with p passes before it.
inline constexpr int kLoadingPasses = 25;

class KavroTest : public ::testing::Test {
protected:
    ThrowingExitGuard guard;
    std::vector<std::uint8_t> block = tinyKavroDefinition();
    ScriptedWindowSystem system;
    Kavro window;

    // Starts the program and lets it run until pump pass `passes` is over: the loop pass
    // after it still shows its frame and counts, and the next pump pass ends the program.
    Stopped run(int passes) {
        system.stopAfter(passes);
        const auto stopped = stopOf([&] { rt::start(window, block, system); });
        EXPECT_TRUE(stopped.has_value());
        return stopped.value_or(Stopped{-1, "returned"});
    }

    // Builds the window without starting it, so that a test can call its handlers.
    void build() {
        system.stopAfter(1000);
        rt::build(window, block, system);
    }

    // A pointer move at the top-left corner sets the pace to one count a frame.
    void fastFrom(int pass) { system.at(pass, rt::Event::move(0, 0)); }

    void key(int pass, char c) {
        system.at(pass, rt::Event::character(static_cast<std::int16_t>(c)));
    }

    // The frame a picture is, by the holder that carries it; -1 for none.
    static int frameIn(Kavro& kavro, const rt::Picture* picture) {
        for (int i = 0; i < 26; ++i)
            if (kavro.control("Image" + std::to_string(i + 1)).picture().get() == picture) return i;
        return -1;
    }
    int frameOf(const rt::Picture* picture) { return frameIn(window, picture); }

    // The frames shown, in order.
    std::vector<int> shownFrames() {
        std::vector<int> frames;
        for (const auto& s : system.shown()) frames.push_back(frameOf(s.picture));
        return frames;
    }
};

}  // namespace rt_test

/*
 * Keeps what open and show receive for the test to inspect. Each pump pass logs the runtime's step
 * count, may end the program, then moves to the next pass and appends that pass's scripted events.
 */
#include "tests/support/scripted_window_system.h"

#include "runtime/count.h"
#include "runtime/errors.h"

namespace rt_test {

void ScriptedWindowSystem::open(const rt::WindowLayout& layout) {
    layout_ = layout;
    opened_ = true;
}

void ScriptedWindowSystem::show(const rt::Picture& picture) {
    shown_.push_back({&picture, passes_});
}

void ScriptedWindowSystem::pump(std::vector<rt::Event>& events) {
    counts_.push_back(rt::countsMade());
    if (passes_ == stopAfter_) rt::End();
    ++passes_;
    if (auto it = script_.find(passes_); it != script_.end())
        events.insert(events.end(), it->second.begin(), it->second.end());
}

}  // namespace rt_test

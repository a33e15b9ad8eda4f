// The counting loop over tagged values.
//
//     rt::Value i;
//     for (rt::Count c(i, std::int16_t{0}, k, std::int16_t{1}); c; c.next()) {}
//
// End and step are taken once, at the start. The counter takes the widest kind of
// start, end and step and widens further rather than overflow (a 32-bit real counter
// that can no longer take the step exactly goes on as a 64-bit real). Empty and Bool
// bounds count as 16-bit integers, a string as its number; a Null one is an invalid use. With a
// step of 0 or more the loop runs while the counter does not exceed the end; with a negative step
// while it is not below it. Ends are compared unconverted: a real end of 13.7 gives 14 counts from
// 0, and -0.0 or 0.4 give one.
//
// Every step costs a fixed amount of real work that the optimiser cannot remove: the
// busy count is how the viewer paces its frames, and it reads no clock.
#pragma once

#include <cstdint>

#include "runtime/value.h"

namespace rt {

class Count {
public:
    // Sets the counter to the start; the loop runs while the result is true.
    Count(Value& counter, const Value& start, const Value& end, const Value& step);

    explicit operator bool() const { return more_; }

    // Moves the counter on by the step and tells whether it still runs.
    bool next();

private:
    Value& counter_;
    Value end_;
    Value step_;
    bool up_;
    bool more_;
};

// How many counts every counting loop of the process has made so far (one per step).
std::uint64_t countsMade();

// The cost of one count: a fixed chain of dependent integer operations (exposed for the benchmark).
void countWork();

}  // namespace rt

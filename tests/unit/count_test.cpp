/*
 * Checks rt::Count, which steps a caller's counter from a start to an end by a step. The count
 * helper drives a loop by test, body, then next, and records the number of passes, the counter's
 * kind right after construction, and its value once the loop ends. A table compares these across
 * integer, real and string bounds. Two more tests show that end and step are read once at
 * construction, and that a Null end or step stops the program with Invalid use of Null.
 */
#include "runtime/count.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "runtime/errors.h"
#include "tests/support/throwing_exit.h"
#include "tests/unit/values.h"

namespace {

using rt::Value;
using namespace rt_test;

struct Counted {
    std::int64_t counts = 0;
    rt::Kind firstKind = rt::Kind::Empty;  // the counter's kind after the start
    Value last;                            // the counter once the loop has ended
};

// firstKind is read before the first test, so it shows the kind the start was given for this end
// and step.
Counted count(const Value& start, const Value& end, const Value& step) {
    Counted out;
    Value counter;
    rt::Count c(counter, start, end, step);
    out.firstKind = counter.kind();
    for (; c; c.next()) ++out.counts;
    out.last = counter;
    return out;
}

TEST(Count, CountsAndCounterKinds) {
    struct Row {
        Value start;
        Value end;
        Value step;
        std::int64_t counts;
        rt::Kind firstKind;
        Value last;
    };
    // Near the top of a kind, the counter's last step widens it instead of overflowing: 32767 ends
    // as I4(32768) and 2147483647 ends as R8(2147483648.0). Counting down from 10 to 0 by -2 runs
    // 10, 8, 6, 4, 2, 0, which is 6 counts, and ends at -2.
    const Row table[] = {
        // The start pace and the scrub pace: k + 1 counts, without overflow.
        {I2(0), I4(1000000), I2(1), 1000001, rt::Kind::Int32, I4(1000001)},
        {I2(0), I2(10000), I2(1), 10001, rt::Kind::Int16, I2(10001)},
        {I2(0), I2(32767), I2(1), 32768, rt::Kind::Int16, I4(32768)},
        {I4(2147483646), I4(2147483647), I2(1), 2, rt::Kind::Int32, R8(2147483648.0)},
        // Zero of any kind, and reals below one half: one count.
        {I2(0), I2(0), I2(1), 1, rt::Kind::Int16, I2(1)},
        {I2(0), I4(0), I2(1), 1, rt::Kind::Int32, I4(1)},
        {I2(0), R4(0.0f), I2(1), 1, rt::Kind::Real32, R4(1.0f)},
        {I2(0), R4(-0.0f), I2(1), 1, rt::Kind::Real32, R4(1.0f)},
        {I2(0), R4(0.4f), I2(1), 1, rt::Kind::Real32, R4(1.0f)},
        {I2(0), R8(0.4), I2(1), 1, rt::Kind::Real64, R8(1.0)},
        {I2(0), E(), I2(1), 1, rt::Kind::Int16, I2(1)},
        // A real end is compared unconverted: 13.7 gives 0 to 13.
        {I2(0), R4(13.7f), I2(1), 14, rt::Kind::Real32, R4(14.0f)},
        {I2(0), R4(300.0f), I2(1), 301, rt::Kind::Real32, R4(301.0f)},
        {I2(0), S("3"), I2(1), 4, rt::Kind::Real64, R8(4.0)},
        // -1 or less: none.
        {I2(0), I2(-1), I2(1), 0, rt::Kind::Int16, I2(0)},
        {I2(0), R4(-1.0f), I2(1), 0, rt::Kind::Real32, R4(0.0f)},
        {I2(0), R4(-1e30f), I2(1), 0, rt::Kind::Real32, R4(0.0f)},
        // A 32-bit real counter that would stop moving at 2^24 goes on as a 64-bit real.
        {R4(16777214.0f), R4(16777218.0f), I2(1), 5, rt::Kind::Real32, R8(16777219.0)},
        // Counting down.
        {I2(10), I2(0), I2(-2), 6, rt::Kind::Int16, I2(-2)},
    };
    for (const Row& row : table) {
        SCOPED_TRACE("from " + describe(row.start) + " to " + describe(row.end) + " by " +
                     describe(row.step));
        const Counted c = count(row.start, row.end, row.step);
        EXPECT_EQ(c.counts, row.counts);
        EXPECT_EQ(c.firstKind, row.firstKind) << kindName(c.firstKind);
        EXPECT_TRUE(identical(c.last, row.last)) << describe(c.last);
    }
}

TEST(Count, EndAndStepAreTakenOnce) {
    Value end = I2(5);
    Value step = I2(1);
    Value counter;
    std::int64_t counts = 0;
    // Changing end and step inside the body has no effect: 0 to 5 by 1 still runs 6 times and
    // leaves the counter at 6.
    for (rt::Count c(counter, I2(0), end, step); c; c.next()) {
        ++counts;
        end = I2(100);
        step = I2(3);
    }
    EXPECT_EQ(counts, 6);
    EXPECT_TRUE(identical(counter, I2(6))) << describe(counter);
}

TEST(Count, NullBoundIsAnInvalidUseOfNull) {
    const ThrowingExitGuard guard;
    struct Bounds {
        Value end;
        Value step;
    };
    // One row has a Null end and the other a Null step.
    const Bounds table[] = {{N(), I2(1)}, {I2(5), N()}};
    for (const Bounds& row : table) {
        SCOPED_TRACE("to " + describe(row.end) + " by " + describe(row.step));
        Value counter;
        // Only the constructor runs, so the stop has to come from it, before any test or step.
        const auto stopped = stopOf([&] { rt::Count c(counter, I2(0), row.end, row.step); });
        ASSERT_TRUE(stopped.has_value());
        EXPECT_EQ(stopped->message, rt::errorMessage(rt::Error::InvalidUseOfNull));
    }
}

}  // namespace

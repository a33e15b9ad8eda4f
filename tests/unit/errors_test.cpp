/*
 * Checks each way the runtime stops the program: the error raisers, the mapping of floating-point
 * exceptions, result-code checks, fatal and End. With the throwing exit installed, each stop is
 * caught as a Stopped and its status and printed line are compared. The death test installs no
 * exit and checks the real process exit code and what reaches standard error.
 */
#include "runtime/errors.h"

#include <gtest/gtest.h>

#include <cfenv>
#include <cstdio>
#include <functional>

#include "tests/support/throwing_exit.h"

namespace {

using rt_test::stopOf;

TEST(Errors, EachStopsTheProgramWithItsLine) {
    const rt_test::ThrowingExitGuard guard;
    struct Row {
        std::function<void()> run;
        int status;
        const char* message;
    };
    // Run-time errors stop with status 1, fatal with 2, and End with 0 and no line. FE_INVALID
    // gives the same Overflow line as FE_OVERFLOW. A failing result code is shown with its 32-bit
    // hex form in brackets, for example -2147467259 as 80004005.
    const Row table[] = {
        {[] { rt::raiseBoundsError(); }, 1, "Run-time error '9': Subscript out of range"},
        {[] { rt::raise(rt::Error::InvalidCall); }, 1,
         "Run-time error '5': Invalid procedure call or argument"},
        {[] { rt::raise(rt::Error::Overflow); }, 1, "Run-time error '6': Overflow"},
        {[] { rt::raise(rt::Error::DivisionByZero); }, 1, "Run-time error '11': Division by zero"},
        {[] { rt::raise(rt::Error::TypeMismatch); }, 1, "Run-time error '13': Type mismatch"},
        {[] { rt::raise(rt::Error::InvalidUseOfNull); }, 1,
         "Run-time error '94': Invalid use of Null"},
        {[] { rt::raiseFPException(FE_OVERFLOW); }, 1, "Run-time error '6': Overflow"},
        {[] { rt::raiseFPException(FE_INVALID); }, 1, "Run-time error '6': Overflow"},
        {[] { rt::raiseFPException(FE_DIVBYZERO); }, 1, "Run-time error '11': Division by zero"},
        {[] { rt::checkResult(-2147467259, "PictureBox", "Picture"); }, 1,
         "Run-time error '-2147467259 (80004005)': Method 'Picture' of object 'PictureBox' "
         "failed"},
        {[] { rt::checkResult(-2147024882, "Form", "Hide"); }, 1,
         "Run-time error '-2147024882 (8007000E)': Method 'Hide' of object 'Form' failed"},
        {[] { rt::fatal("no display"); }, 2, "kavro: no display"},
        {[] { rt::End(); }, 0, ""},
    };
    for (const Row& row : table) {
        SCOPED_TRACE(row.message);
        const auto stopped = stopOf(row.run);
        ASSERT_TRUE(stopped.has_value());
        EXPECT_EQ(stopped->status, row.status);
        EXPECT_EQ(stopped->message, row.message);
    }
}

TEST(Errors, SuccessfulResultCodesPass) {
    const rt_test::ThrowingExitGuard guard;
    // The table's failing codes are negative; these non-negative codes, up to the 32-bit maximum,
    // must pass without stopping.
    for (std::int32_t ok : {0, 1, 0x7FFFFFFF}) {
        SCOPED_TRACE(ok);
        EXPECT_FALSE(stopOf([&] { rt::checkResult(ok, "PictureBox", "Picture"); }).has_value());
    }
}

// Without a test Exit the process itself ends: the line on standard error and the status.
TEST(ErrorsDeathTest, TheProcessEnds) {
    // EXPECT_EXIT runs each statement in a child process, so the real exit happens there. Each
    // pattern requires exactly one line ending in a newline.
    EXPECT_EXIT(rt::raiseBoundsError(), testing::ExitedWithCode(1),
                "^Run-time error '9': Subscript out of range\n$");
    EXPECT_EXIT(rt::fatal("no display"), testing::ExitedWithCode(2), "^kavro: no display\n$");
    // The end flushes what stdio still holds: here a fully buffered standard error.
    EXPECT_EXIT(
        {
            static char buffer[256];
            std::setvbuf(stderr, buffer, _IOFBF, sizeof buffer);
            std::fputs("held in the buffer", stderr);
            rt::End();
        },
        testing::ExitedWithCode(0), "^held in the buffer$");
}

}  // namespace

/*
 * Table-driven tests of the runtime's tagged Value. They cover arithmetic, remainder, logic
 * operators, comparisons, conversion to truth and to 32-bit integers, character codes, copy and
 * move, runtime errors and single-precision rounding. Rows are built with the short constructors
 * of values.h. E gives an empty Value, N gives null, I2 and I4 give 16- and 32-bit integers, R4
 * and R8 give reals, S gives a string and B gives a boolean. Operator tables go through checkTable
 * and apply. Error rows go through stopOf, whose result carries the status and message the runtime
 * stopped with.
 */
#include "runtime/value.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <utility>
#include <vector>

#include "runtime/errors.h"
#include "tests/support/throwing_exit.h"
#include "tests/unit/values.h"

namespace {

using rt::Value;
using namespace rt_test;

// Maps an operator character to the matching Value operator.
Value apply(char op, const Value& a, const Value& b) {
    switch (op) {
        case '+':
            return a + b;
        case '-':
            return a - b;
        case '*':
            return a * b;
        case '%':
            return a % b;
        case '&':
            return a & b;
        case '|':
            return a | b;
    }
    // An unknown operator records a non-fatal failure and returns an empty Value, so the rest of
    // the table still runs.
    ADD_FAILURE() << "no operator " << op;
    return Value();
}

// One table row, read as `a op b` giving `expected`.
struct Binary {
    Value a;
    char op;
    Value b;
    Value expected;
};

void checkTable(const std::vector<Binary>& table) {
    for (const Binary& row : table) {
        // The trace names both operands and the operator, so a failing row can be found among
        // many.
        SCOPED_TRACE(describe(row.a) + " " + row.op + " " + describe(row.b));
        Value result = apply(row.op, row.a, row.b);
        EXPECT_TRUE(identical(result, row.expected))
            << describe(result) << ", expected " << describe(row.expected);
    }
}

// Worked examples from the rows: I2(32767) + I2(1) leaves the 16-bit range and gives I4(32768).
// I4(2147483647) + 1 leaves the 32-bit range and gives R8. True counts as -1, so true + true is
// I2(-2). R4(3e38f) + R4(3e38f) exceeds the largest float, so the sum becomes a 64-bit real.
TEST(ValueArithmetic, ResultKindsAndValues) {
    checkTable({
        // Empty counts as 0; 16-bit stays 16-bit and widens instead of overflowing.
        {E(), '+', I2(25), I2(25)},
        {E(), '+', E(), I2(0)},
        {I2(7), '+', I2(25), I2(32)},
        {I2(32767), '+', I2(1), I4(32768)},
        {I2(-32768), '+', I2(-1), I4(-32769)},
        {I4(1000000), '+', I2(1), I4(1000001)},
        {I4(2147483647), '+', I2(1), R8(2147483648.0)},
        // Bool counts as -1 or 0 and gives a 16-bit integer.
        {B(true), '+', B(true), I2(-2)},
        {B(true), '+', I2(1), I2(0)},
        {E(), '+', B(true), I2(-1)},
        // Reals: a 32-bit real stays 32-bit, except beside a 32-bit integer.
        {R4(2.5f), '+', I2(1), R4(3.5f)},
        {R4(2.5f), '+', E(), R4(2.5f)},
        {R4(0.5f), '+', I4(1), R8(1.5)},
        {R4(0.5f), '+', R8(0.25), R8(0.75)},
        {R4(3e38f), '+', R4(3e38f), R8(2.0 * static_cast<double>(3e38f))},
        // Strings join; a string beside a number is that number as a 64-bit real.
        {S("ab"), '+', S("c"), S("abc")},
        {E(), '+', S("x"), S("x")},
        {S("5"), '+', I2(1), R8(6)},
        {S(" -2.5e1 "), '+', I2(0), R8(-25)},
        {N(), '+', I2(1), N()},
        {I2(1), '+', N(), N()},
        // Subtraction, as in the step rules (l + 1 - m - mm).
        {I2(8), '-', E(), I2(8)},
        {I2(8), '-', I2(1), I2(7)},
        {I2(-32768), '-', I2(1), I4(-32769)},
        {I4(-2147483647 - 1), '-', I2(1), R8(-2147483649.0)},
        {S("10"), '-', S("4"), R8(6)},
        {R4(1.0f), '-', N(), N()},
        // Multiplication.
        {R4(2.5f), '*', R4(30.0f), R4(75.0f)},
        {I2(26), '*', I2(0), I2(0)},
        {I2(200), '*', I2(200), I4(40000)},
        {I4(65536), '*', I4(65536), R8(4294967296.0)},
        {R4(2.5f), '*', I4(2), R8(5)},
        {B(true), '*', B(true), I2(1)},
    });
}

TEST(ValueArithmetic, Remainder) {
    checkTable({
        {I2(25), '%', I2(26), I2(25)},
        {I2(26), '%', I2(26), I2(0)},
        {I2(32), '%', I2(26), I2(6)},
        {E(), '%', I2(26), I2(0)},
        {I2(2), '%', I2(2), I2(0)},
        {I2(-7), '%', I2(3), I2(-1)},
        {B(true), '%', I2(2), I2(-1)},
        {I4(1000001), '%', I2(26), I4(15)},
        // Reals are rounded first, halves to even; the result is then a 32-bit integer.
        {R4(2.5f), '%', I2(26), I4(2)},
        {R4(3.5f), '%', I2(26), I4(4)},
        {R8(-2.5), '%', I2(7), I4(-2)},
        {R8(27.6), '%', R4(26.4f), I4(2)},
        {S("27"), '%', I2(26), I4(1)},
        {N(), '%', I2(2), N()},
    });
}

// With Null, & gives False when the other side is False and Null otherwise, while | gives True
// when the other side is True. Integers combine bit by bit: 12 & 10 is 1100 & 1010 = 1000, which
// is 8. For R4(2.5f) & I2(3), 2.5 rounds to 2, and 2 & 3 gives I4(2).
TEST(ValueLogic, AndOrWithNull) {
    checkTable({
        {B(true), '&', B(true), B(true)},
        {B(true), '&', B(false), B(false)},
        {B(false), '|', B(true), B(true)},
        {B(false), '|', B(false), B(false)},
        {N(), '&', B(false), B(false)},
        {B(true), '&', N(), N()},
        {N(), '|', B(true), B(true)},
        {B(false), '|', N(), N()},
        {N(), '&', N(), N()},
        {N(), '&', I2(0), I2(0)},
        {I2(12), '&', I2(10), I2(8)},
        {I2(12), '|', I4(3), I4(15)},
        {E(), '|', B(true), I2(-1)},
        {R4(2.5f), '&', I2(3), I4(2)},
    });
}

// None marks pairs that involve Null. There the plain operators give 0, while cmpEq and cmpNe give
// Null.
enum class Order { Less, Equal, Greater, None };

TEST(ValueCompare, TestsAndComparisons) {
    struct Row {
        Value a;
        Value b;
        Order order;  // a against b; None where Null takes part
    };
    // Rows show that Empty equals both 0 and "", and that a number orders below a string. Strings
    // compare by character code, so "-" (45) is greater than "+" (43), and a prefix is less than
    // the longer string.
    const Row table[] = {
        {E(), I2(0), Order::Equal},       {E(), I2(-1), Order::Greater},
        {I2(-1), E(), Order::Less},       {E(), E(), Order::Equal},
        {I2(1), I4(1), Order::Equal},     {I4(1000001), I4(1000000), Order::Greater},
        {I2(0), R4(-0.0f), Order::Equal}, {R4(2.5f), R8(2.5), Order::Equal},
        {R4(13.7f), I2(14), Order::Less}, {R4(-0.5f), E(), Order::Less},
        {B(true), I2(-1), Order::Equal},  {S("-"), S("-"), Order::Equal},
        {S("-"), S("+"), Order::Greater}, {S("a"), S("ab"), Order::Less},
        {E(), S(""), Order::Equal},       {E(), S("a"), Order::Less},
        {I2(5), S("5"), Order::Less},     {S("5"), R4(5.0f), Order::Greater},
        {N(), I2(0), Order::None},        {S("-"), N(), Order::None},
        {N(), N(), Order::None},
    };
    for (const Row& row : table) {
        SCOPED_TRACE(describe(row.a) + " against " + describe(row.b));
        const bool equal = row.order == Order::Equal;
        const bool unequal = row.order == Order::Less || row.order == Order::Greater;
        // A true comparison has bits -1 and a false one has 0. For Null rows, all three plain
        // operators are expected to give 0.
        EXPECT_EQ((row.a == row.b).bits, equal ? -1 : 0);
        EXPECT_EQ((row.a != row.b).bits, unequal ? -1 : 0);
        EXPECT_EQ((row.a >= row.b).bits, equal || row.order == Order::Greater ? -1 : 0);
        const Value eq = row.order == Order::None ? N() : B(equal);
        const Value ne = row.order == Order::None ? N() : B(unequal);
        EXPECT_TRUE(identical(cmpEq(row.a, row.b), eq)) << describe(cmpEq(row.a, row.b));
        EXPECT_TRUE(identical(cmpNe(row.a, row.b), ne)) << describe(cmpNe(row.a, row.b));
    }
}

// Truth accepts "True" and "false" spelled as in the rows, and "0" is false. toInt32 rounds half
// to even, so 2147483647.4 rounds down and stays in range.
TEST(ValueConvert, TruthAndInt32) {
    const std::pair<Value, bool> truths[] = {
        {N(), false},       {E(), false},      {B(true), true},     {B(false), false},
        {I2(0), false},     {I2(-1), true},    {I4(2), true},       {R4(0.4f), true},
        {R4(-0.0f), false}, {S("True"), true}, {S("false"), false}, {S("0"), false},
    };
    for (const auto& [v, expected] : truths) {
        SCOPED_TRACE(describe(v));
        EXPECT_EQ(truth(v).bits, expected ? -1 : 0);
    }
    const std::pair<Value, std::int32_t> wholes[] = {
        {E(), 0},
        {B(true), -1},
        {I2(-5), -5},
        {I4(1000000), 1000000},
        {R4(2.5f), 2},
        {R4(3.5f), 4},
        {R8(-2.5), -2},
        {R8(-2.6), -3},
        {R8(2147483647.4), 2147483647},
        {S(" 42 "), 42},
    };
    for (const auto& [v, expected] : wholes) {
        SCOPED_TRACE(describe(v));
        EXPECT_EQ(toInt32(v), expected);
    }
}

TEST(ValueConvert, CharacterCodeToString) {
    EXPECT_TRUE(identical(rt::chr(45), S("-")));
    EXPECT_TRUE(identical(rt::chr(32), S(" ")));
    // Code 200 must come back as a single byte with that value, not as a multi-byte sequence.
    const Value high = rt::chr(200);
    ASSERT_EQ(high.kind(), rt::Kind::String);
    ASSERT_EQ(high.asString().size(), 1u);
    EXPECT_EQ(static_cast<unsigned char>(high.asString()[0]), 200);
}

// Both move assignment and move construction must leave the source empty. A copy must leave the
// source unchanged.
TEST(ValueAssign, CopyKeepsTheSourceMoveEmptiesIt) {
    for (const Value& original : {E(), I2(1), R4(-0.0f), S("-"), B(false)}) {
        SCOPED_TRACE(describe(original));
        Value source = original;
        Value copy;
        copy = source;
        EXPECT_TRUE(identical(copy, original));
        EXPECT_TRUE(identical(source, original));
        Value moved = I2(9);
        moved = std::move(source);
        EXPECT_TRUE(identical(moved, original));
        EXPECT_TRUE(source.isEmpty());  // NOLINT(bugprone-use-after-move): the move empties it
        Value constructed(std::move(moved));
        EXPECT_TRUE(identical(constructed, original));
        EXPECT_TRUE(moved.isEmpty());  // NOLINT(bugprone-use-after-move)
    }
}

// 1 % Empty divides by zero because Empty counts as 0. The divisor 0.4 rounds to 0. For 3e9 % 2,
// the dividend overflows when rounded to a 32-bit integer.
TEST(ValueErrors, RaiseTheRuntimeErrors) {
    const ThrowingExitGuard guard;
    struct Row {
        const char* what;
        std::function<void()> run;
        rt::Error error;
    };
    const Row table[] = {
        {"1 % 0", [] { (void)(I2(1) % I2(0)); }, rt::Error::DivisionByZero},
        {"1 % Empty", [] { (void)(I2(1) % E()); }, rt::Error::DivisionByZero},
        {"1 % 0.4", [] { (void)(I2(1) % R4(0.4f)); }, rt::Error::DivisionByZero},
        {"3e9 % 2", [] { (void)(R8(3e9) % I2(2)); }, rt::Error::Overflow},
        {"\"abc\" + 1", [] { (void)(S("abc") + I2(1)); }, rt::Error::TypeMismatch},
        {"\"ab\" - \"a\"", [] { (void)(S("ab") - S("a")); }, rt::Error::TypeMismatch},
        {"\"inf\" * 1", [] { (void)(S("inf") * I2(1)); }, rt::Error::TypeMismatch},
        {"toInt32(Null)", [] { (void)toInt32(N()); }, rt::Error::InvalidUseOfNull},
        {"toInt32(3e9)", [] { (void)toInt32(R8(3e9)); }, rt::Error::Overflow},
        {"truth(\"maybe\")", [] { (void)truth(S("maybe")); }, rt::Error::TypeMismatch},
        {"chr(256)", [] { (void)rt::chr(256); }, rt::Error::InvalidCall},
        {"chr(-1)", [] { (void)rt::chr(-1); }, rt::Error::InvalidCall},
    };
    for (const Row& row : table) {
        SCOPED_TRACE(row.what);
        const auto stopped = stopOf(row.run);
        ASSERT_TRUE(stopped.has_value());
        EXPECT_EQ(stopped->status, 1);
        EXPECT_EQ(stopped->message, rt::errorMessage(row.error));
    }
}

// The pointer's pace product, formed exactly in double and rounded once.
TEST(RoundToSingle, RoundsOnceToTheNearestSingle) {
    // 2.5 * 30 * 4 is exactly 300, so a single rounding gives 300.
    EXPECT_EQ(rt::roundToSingle(2.5 * 30 * 4), 300.0f);
    EXPECT_EQ(rt::roundToSingle(0.0), 0.0f);
    EXPECT_FALSE(std::signbit(rt::roundToSingle(0.0)));
    EXPECT_EQ(rt::roundToSingle(-0.0), 0.0f);
    // Negative zero keeps its sign through the rounding.
    EXPECT_TRUE(std::signbit(rt::roundToSingle(-0.0)));
    EXPECT_EQ(rt::roundToSingle(static_cast<double>(std::numeric_limits<float>::max())),
              std::numeric_limits<float>::max());

    // X = 13.5214..., Y = 0.91769...: rounding X * 30 to a single first moves the result
    // one place up from the single nearest the exact product.
    const float x = 0x1.b0af68p+3f;
    const float y = 0x1.d5dcb6p-1f;
    // The product is formed in double and rounded once. The next check shows that the chain of
    // float multiplications lands on a different single.
    const float once = rt::roundToSingle(static_cast<double>(x) * 30.0 * static_cast<double>(y));
    EXPECT_EQ(once, 0x1.7441fep+8f);
    EXPECT_NE(once, x * 30.0f * y);

    // Too small for a normal single: kept as it rounds, without error.
    EXPECT_EQ(rt::roundToSingle(1e-30 * 30 * 1e-30), 0.0f);
    // About 3e-39 lies below the smallest normal single but above the smallest subnormal one, so
    // the result is subnormal and nonzero.
    const float tiny = rt::roundToSingle(static_cast<double>(1e-20f) * 30 * 1e-20);
    EXPECT_GT(tiny, 0.0f);
    EXPECT_LT(tiny, std::numeric_limits<float>::min());
}

TEST(RoundToSingle, OverflowAndNaNRaiseTheFloatingPointError) {
    const ThrowingExitGuard guard;
    const double big = static_cast<double>(1e20f);
    // The first two values lie far beyond the largest single. 0x1.ffffffp+127 sits halfway between
    // the largest single and 2^128 and rounds to even, which is past the largest single. NaN must
    // also stop the program.
    for (double exact : {big * 30 * big, -big * 30 * big, 0x1.ffffffp+127,
                         std::numeric_limits<double>::quiet_NaN()}) {
        SCOPED_TRACE(exact);
        const auto stopped = stopOf([&] { (void)rt::roundToSingle(exact); });
        ASSERT_TRUE(stopped.has_value());
        EXPECT_EQ(stopped->status, 1);
        EXPECT_EQ(stopped->message, "Run-time error '6': Overflow");
    }
}

}  // namespace

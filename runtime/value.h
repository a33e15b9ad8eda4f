// Tagged values of the form runtime: the variants that hold the window's motion state.
//
// Arithmetic follows the runtime's rules: the result kind is picked from a rank of
// kinds, both operands are converted, the result is computed wide and narrowed back,
// or widened to the next kind when it does not fit (16-bit to 32-bit integer, 32-bit
// integer to 64-bit real). Empty counts as 0; Null makes arithmetic results Null.
#pragma once

#include <cstdint>
#include <string>
#include <variant>

#include "runtime/fp.h"  // roundToSingle, for the pace product

namespace rt {

enum class Kind : std::uint8_t {
    Empty,   // never assigned; 0 in arithmetic and comparisons, "" against a string
    Null,    // the runtime's Null
    Int16,   // 16-bit integer
    Int32,   // 32-bit integer
    Real32,  // 32-bit real
    Real64,  // 64-bit real (the widening of a 32-bit integer or of a real with a 32-bit integer)
    String,  // single-byte characters
    Bool,    // truth value: -1 true, 0 false
};

// A 16-bit truth value as the runtime's tests return it: -1 for true, 0 for false.
struct Truth {
    std::int16_t bits = 0;
    explicit operator bool() const { return bits != 0; }
};

class Value {
public:
    Value() = default;  // empty
    Value(std::int16_t v);
    // A whole number takes the kind the runtime gives an integer literal: a 16-bit
    // integer when it fits, else a 32-bit integer (so `n = 1` and `k = 1000000` read as
    // the rules say). Value::int32 makes a 32-bit integer of any size.
    Value(int v);
    static Value int32(std::int32_t v);
    Value(float v);
    Value(double v);
    Value(std::string v);
    Value(const char* v);    // a string
    Value(bool v) = delete;  // a truth value is made by boolean(); true is not the integer 1
    static Value null();
    static Value boolean(bool v);

    // Copy keeps the source; move hands the value over and leaves the source empty.
    Value(const Value&) = default;
    Value& operator=(const Value&) = default;
    Value(Value&& other) noexcept;
    Value& operator=(Value&& other) noexcept;

    Kind kind() const;
    bool isEmpty() const { return kind() == Kind::Empty; }

    // Raw access; each requires the value to be of that kind.
    std::int16_t asInt16() const;
    std::int32_t asInt32() const;
    float asReal32() const;
    double asReal64() const;
    const std::string& asString() const;
    bool asBool() const;

    // The exact value as a double (numbers, Bool, Empty as 0); raises a type mismatch
    // for a string that is not a number and "Invalid use of Null" for Null.
    double number() const;

private:
    struct Empty {};
    struct Null {};
    struct Boolean {
        bool v;
    };
    std::variant<Empty, Null, std::int16_t, std::int32_t, float, double, std::string, Boolean> v_;
};

// Arithmetic: add, subtract, multiply, and the remainder of two whole numbers
// (reals are rounded to the nearest whole number, halves to even, before the division;
// a zero divisor raises "Division by zero"). Two strings added are joined.
//
// Result kinds of +, -, *: a 64-bit real or a string operand gives a 64-bit real (the
// string converted; a type mismatch when it is not a number); a 32-bit real gives a
// 32-bit real, or a 64-bit real beside a 32-bit integer; else a 32-bit integer operand
// gives a 32-bit integer; else (16-bit integers, Empty, Bool as -1/0) a 16-bit integer.
// A result too large for its kind widens: 16-bit to 32-bit integer, 32-bit integer or
// 32-bit real to 64-bit real. Empty + a string is that string.
// Result kinds of %: a 16-bit integer when both operands are 16-bit integers, Empty or
// Bool, else a 32-bit integer; a whole operand outside the 32-bit range raises "Overflow".
Value operator+(const Value& a, const Value& b);
Value operator-(const Value& a, const Value& b);
Value operator*(const Value& a, const Value& b);
Value operator%(const Value& a, const Value& b);

// The tests: a 16-bit truth value; a comparison with Null is false.
// Order: Empty is 0 against a number and "" against a string; numbers (Bool as -1/0)
// compare by value across kinds; a number is less than any string; strings compare
// byte by byte.
Truth operator==(const Value& a, const Value& b);
Truth operator!=(const Value& a, const Value& b);
Truth operator>=(const Value& a, const Value& b);

// The comparisons: a tagged truth value, Null where either side is Null.
Value cmpEq(const Value& a, const Value& b);
Value cmpNe(const Value& a, const Value& b);

// And, Or: bitwise on whole numbers, truth values stay truth values, Null propagates
// as the runtime's three-valued logic says (False And Null is False, True Or Null is True).
// Other operands give a 16-bit integer when both are 16-bit integers, Empty or Bool,
// else a 32-bit integer (reals rounded as for %).
Value operator&(const Value& a, const Value& b);
Value operator|(const Value& a, const Value& b);

// Conversion to a 16-bit truth value; Null counts as false.
Truth truth(const Value& v);

// Conversion to a 32-bit integer: reals rounded half to even; out of range raises
// "Overflow"; Null raises "Invalid use of Null"; a non-numeric string a type mismatch.
std::int32_t toInt32(const Value& v);

// Same kind and same value; reals bit for bit (so 0 and -0 differ). For tests and checks.
bool identical(const Value& a, const Value& b);

// The kind and value in words, for messages: "Int16 25", "Real32 13.7", "String \"-\"".
std::string describe(const Value& v);
const char* kindName(Kind kind);

// The one-character string of a character code (0 to 255); other codes raise
// "Invalid procedure call or argument".
Value chr(std::int32_t code);

}  // namespace rt

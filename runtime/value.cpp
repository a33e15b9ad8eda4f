/*
 * Implements the tagged Value, a variant whose alternative index is its Kind, together with the
 * runtime's operators. Arithmetic and logic convert operands through number() or wholeOf, choose
 * the result kind by rank, compute in int64_t or double, and then narrow or widen the result with
 * fitWhole or a rounding to float. Every test goes through compare(), whose Unordered stands for
 * Null or NaN. The Truth operators turn Unordered into false, while cmpEq and cmpNe turn it into
 * Null. Bad operands go to raise() with the runtime's error codes.
 */
#include "runtime/value.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <utility>

#include "runtime/errors.h"

namespace rt {

Value::Value(std::int16_t v) : v_(v) {}
// 25 becomes an Int16, and 1000000 becomes an Int32.
Value::Value(int v) {
    if (v >= std::numeric_limits<std::int16_t>::min() &&
        v <= std::numeric_limits<std::int16_t>::max())
        v_ = static_cast<std::int16_t>(v);
    else
        v_ = static_cast<std::int32_t>(v);
}
Value Value::int32(std::int32_t v) {
    Value value;
    value.v_ = v;
    return value;
}
Value::Value(float v) : v_(v) {}
Value::Value(double v) : v_(v) {}
Value::Value(std::string v) : v_(std::move(v)) {}
Value::Value(const char* v) : v_(std::string(v)) {}

Value Value::null() {
    Value v;
    v.v_ = Null{};
    return v;
}

Value Value::boolean(bool b) {
    Value v;
    v.v_ = Boolean{b};
    return v;
}

Value::Value(Value&& other) noexcept : v_(std::move(other.v_)) {
    // A moved std::string would keep the String kind; resetting the variant makes the source's
    // kind Empty.
    other.v_ = Empty{};
}

Value& Value::operator=(Value&& other) noexcept {
    if (this != &other) {
        v_ = std::move(other.v_);
        other.v_ = Empty{};
    }
    return *this;
}

Kind Value::kind() const {
    // The Kind enumerators are in the same order as the variant's alternatives. Reordering either
    // one breaks this cast.
    return static_cast<Kind>(v_.index());
}

std::int16_t Value::asInt16() const {
    // std::get throws std::bad_variant_access when the kind differs.
    return std::get<std::int16_t>(v_);
}
std::int32_t Value::asInt32() const {
    return std::get<std::int32_t>(v_);
}
float Value::asReal32() const {
    return std::get<float>(v_);
}
double Value::asReal64() const {
    return std::get<double>(v_);
}
const std::string& Value::asString() const {
    return std::get<std::string>(v_);
}
bool Value::asBool() const {
    return std::get<Boolean>(v_).v;
}

namespace {

// A string as a number: optional blanks, an optional sign and a decimal number with an
// optional fraction and exponent; anything else is a type mismatch.
double parseNumber(const std::string& s) {
    const char* first = s.data();
    const char* last = s.data() + s.size();
    while (first < last && *first == ' ') ++first;
    while (last > first && last[-1] == ' ') --last;
    bool negative = false;
    // The sign is taken off here, and the check below then requires a digit or a point. As a
    // result, "--5", "inf" and "nan" are refused before from_chars sees them.
    if (first < last && (*first == '+' || *first == '-')) negative = *first++ == '-';
    if (first == last || !(std::isdigit(static_cast<unsigned char>(*first)) || *first == '.')) {
        raise(Error::TypeMismatch);
    }
    double d = 0;
    auto [end, ec] = std::from_chars(first, last, d);
    // end != last refuses trailing text such as "12abc". Only spaces are trimmed, so a tab is
    // trailing text too. " -2.5 " gives -2.5.
    if (ec != std::errc{} || end != last || !std::isfinite(d)) raise(Error::TypeMismatch);
    return negative ? -d : d;
}

// Rounds to the nearest whole number, halves to the even one, in any rounding mode.
double roundHalfEven(double d) {
    double whole = std::floor(d);
    double fraction = d - whole;
    // 2.5 gives 2, 3.5 gives 4, and -2.5 gives floor -3 with fraction 0.5; fmod(-3, 2) is -1, so
    // it rounds to -2.
    if (fraction > 0.5 || (fraction == 0.5 && std::fmod(whole, 2.0) != 0.0)) whole += 1.0;
    return whole;
}

// The operand as a whole 32-bit number, as the remainder and bitwise logic take it.
std::int64_t wholeOf(const Value& v) {
    switch (v.kind()) {
        case Kind::Empty:
            return 0;
        case Kind::Bool:
            return v.asBool() ? -1 : 0;
        case Kind::Int16:
            return v.asInt16();
        case Kind::Int32:
            return v.asInt32();
        default: {
            double r = roundHalfEven(v.number());
            // A NaN fails both comparisons and also raises Overflow. 2147483647.5 rounds to
            // 2147483648 and overflows.
            if (!(r >= -2147483648.0 && r <= 2147483647.0)) raise(Error::Overflow);
            return static_cast<std::int64_t>(r);
        }
    }
}

bool isNarrow(Kind k) {
    return k == Kind::Empty || k == Kind::Bool || k == Kind::Int16;
}

// The kind of a sum, difference or product, from the rank of the operands' kinds.
Kind arithmeticKind(Kind a, Kind b) {
    auto either = [&](Kind k) { return a == k || b == k; };
    if (either(Kind::Real64) || either(Kind::String)) return Kind::Real64;
    // A 32-bit real cannot hold every 32-bit integer, so Real32 with Int32 goes to Real64.
    if (either(Kind::Real32)) return either(Kind::Int32) ? Kind::Real64 : Kind::Real32;
    if (either(Kind::Int32)) return Kind::Int32;
    return Kind::Int16;
}

// A whole result in the kind asked for, or the next wider kind that holds it.
Value fitWhole(std::int64_t r, Kind kind) {
    if (kind == Kind::Int16 && r >= std::numeric_limits<std::int16_t>::min() &&
        r <= std::numeric_limits<std::int16_t>::max()) {
        return Value(static_cast<std::int16_t>(r));
    }
    if (r >= std::numeric_limits<std::int32_t>::min() &&
        r <= std::numeric_limits<std::int32_t>::max()) {
        return Value::int32(static_cast<std::int32_t>(r));
    }
    return Value(static_cast<double>(r));
}

enum class Op { Add, Sub, Mul };

template <typename T>
T apply(Op op, T x, T y) {
    switch (op) {
        case Op::Add:
            return x + y;
        case Op::Sub:
            return x - y;
        case Op::Mul:
            return x * y;
    }
    return x;
}

bool isStringy(Kind k) {
    return k == Kind::String || k == Kind::Empty;
}

Value arithmetic(Op op, const Value& a, const Value& b) {
    if (a.kind() == Kind::Null || b.kind() == Kind::Null) return Value::null();
    // Joining needs both sides to be String or Empty, with at least one String. Empty + Empty goes
    // on to give the Int16 0, and String - String parses both strings into a Real64.
    if (op == Op::Add && isStringy(a.kind()) && isStringy(b.kind()) &&
        (a.kind() == Kind::String || b.kind() == Kind::String)) {
        std::string joined = a.isEmpty() ? std::string() : a.asString();
        if (!b.isEmpty()) joined += b.asString();
        return Value(std::move(joined));
    }
    switch (Kind kind = arithmeticKind(a.kind(), b.kind())) {
        case Kind::Int16:
        case Kind::Int32:
            return fitWhole(apply(op, wholeOf(a), wholeOf(b)), kind);
        case Kind::Real32: {
            // Exact or nearly so in double; rounded once to a 32-bit real if it fits.
            double r = apply(op, a.number(), b.number());
            // This is halfway between the largest float and 2^128; a result at or above it would
            // round to infinity as a float, so it is kept as a double.
            constexpr double kOverflowsSingle = 0x1.ffffffp+127;
            if (std::fabs(r) >= kOverflowsSingle && std::isfinite(r)) return Value(r);
            return Value(static_cast<float>(r));
        }
        default:
            return Value(apply(op, a.number(), b.number()));
    }
}

enum class Order { Less, Equal, Greater, Unordered };

template <typename T>
Order orderOf(const T& x, const T& y) {
    // A NaN fails all three tests, so it is Unordered.
    if (x < y) return Order::Less;
    if (y < x) return Order::Greater;
    if (x == y) return Order::Equal;
    return Order::Unordered;
}

// The runtime's comparison of two tagged values; Unordered for Null (and NaN).
Order compare(const Value& a, const Value& b) {
    if (a.kind() == Kind::Null || b.kind() == Kind::Null) return Order::Unordered;
    bool aString = a.kind() == Kind::String;
    bool bString = b.kind() == Kind::String;
    if (aString || bString) {
        if (isStringy(a.kind()) && isStringy(b.kind())) {
            const std::string none;
            return orderOf(aString ? a.asString() : none, bString ? b.asString() : none);
        }
        // Empty never reaches here with a string, because isStringy takes it as "".
        return aString ? Order::Greater : Order::Less;  // a number is less than a string
    }
    return orderOf(a.number(), b.number());
}

Truth truthOf(bool b) {
    return Truth{static_cast<std::int16_t>(b ? -1 : 0)};
}

// The kind of a bitwise And or Or of two operands that are not both Bool.
Kind logicKind(Kind a, Kind b) {
    return isNarrow(a) && isNarrow(b) ? Kind::Int16 : Kind::Int32;
}

// A bitwise And or Or of two values in a kind's range stays in that range, so fitWhole keeps the
// kind asked for.
Value logicValue(Kind kind, std::int64_t bits) {
    if (kind == Kind::Bool) return Value::boolean(bits != 0);
    return fitWhole(bits, kind);
}

// And (isAnd) or Or of two tagged values.
Value logic(bool isAnd, const Value& a, const Value& b) {
    bool aNull = a.kind() == Kind::Null;
    bool bNull = b.kind() == Kind::Null;
    if (aNull && bNull) return Value::null();
    if (aNull || bNull) {
        // Null decides nothing: only a 0 for And, or all bits set for Or, gives a value.
        const Value& other = aNull ? b : a;
        // The lone operand is checked against itself, so Empty and Int16 give Int16. A real that
        // is too large raises Overflow from wholeOf.
        Kind kind = other.kind() == Kind::Bool ? Kind::Bool : logicKind(other.kind(), other.kind());
        std::int64_t bits = wholeOf(other);
        if (isAnd && bits == 0) return logicValue(kind, 0);
        if (!isAnd && bits == -1) return logicValue(kind, -1);
        // For example, True Or Null is True and 0 And Null is the Int16 0, but 5 And Null stays
        // Null.
        return Value::null();
    }
    if (a.kind() == Kind::Bool && b.kind() == Kind::Bool) {
        return Value::boolean(isAnd ? a.asBool() && b.asBool() : a.asBool() || b.asBool());
    }
    std::int64_t x = wholeOf(a);
    std::int64_t y = wholeOf(b);
    // Bool mixes in as -1, so True And 6 gives the Int16 6.
    return logicValue(logicKind(a.kind(), b.kind()), isAnd ? (x & y) : (x | y));
}

bool equalsIgnoringCase(const std::string& s, const char* word) {
    if (s.size() != std::strlen(word)) return false;
    for (std::size_t i = 0; i < s.size(); ++i) {
        // word must be lowercase, since only s is folded.
        if (std::tolower(static_cast<unsigned char>(s[i])) != word[i]) return false;
    }
    return true;
}

}  // namespace

double Value::number() const {
    switch (kind()) {
        case Kind::Empty:
            return 0;
        case Kind::Null:
            raise(Error::InvalidUseOfNull);
        case Kind::Int16:
            return asInt16();
        case Kind::Int32:
            return asInt32();
        case Kind::Real32:
            return asReal32();
        case Kind::Real64:
            return asReal64();
        case Kind::String:
            return parseNumber(asString());
        case Kind::Bool:
            // A Bool is -1 or 0, so True + 1 is 0.
            return asBool() ? -1 : 0;
    }
    return 0;
}

Value operator+(const Value& a, const Value& b) {
    return arithmetic(Op::Add, a, b);
}
Value operator-(const Value& a, const Value& b) {
    return arithmetic(Op::Sub, a, b);
}
Value operator*(const Value& a, const Value& b) {
    return arithmetic(Op::Mul, a, b);
}

Value operator%(const Value& a, const Value& b) {
    if (a.kind() == Kind::Null || b.kind() == Kind::Null) return Value::null();
    std::int64_t dividend = wholeOf(a);
    std::int64_t divisor = wholeOf(b);
    if (divisor == 0) raise(Error::DivisionByZero);
    // The remainder is computed in int64_t, so -2147483648 % -1 gives 0 without trapping. Its sign
    // follows the dividend: -7 % 2 is -1, and 7.5 % 2 rounds 7.5 to 8 and gives 0.
    std::int64_t r = dividend % divisor;
    return isNarrow(a.kind()) && isNarrow(b.kind()) ? Value(static_cast<std::int16_t>(r))
                                                    : Value::int32(static_cast<std::int32_t>(r));
}

Truth operator==(const Value& a, const Value& b) {
    return truthOf(compare(a, b) == Order::Equal);
}

Truth operator!=(const Value& a, const Value& b) {
    Order o = compare(a, b);
    // Unordered is neither Less nor Greater, so Null != x is false, like Null == x.
    return truthOf(o == Order::Less || o == Order::Greater);
}

Truth operator>=(const Value& a, const Value& b) {
    Order o = compare(a, b);
    return truthOf(o == Order::Greater || o == Order::Equal);
}

Value cmpEq(const Value& a, const Value& b) {
    Order o = compare(a, b);
    return o == Order::Unordered ? Value::null() : Value::boolean(o == Order::Equal);
}

Value cmpNe(const Value& a, const Value& b) {
    Order o = compare(a, b);
    return o == Order::Unordered ? Value::null() : Value::boolean(o != Order::Equal);
}

Value operator&(const Value& a, const Value& b) {
    return logic(true, a, b);
}
Value operator|(const Value& a, const Value& b) {
    return logic(false, a, b);
}

Truth truth(const Value& v) {
    switch (v.kind()) {
        case Kind::Null:
            return truthOf(false);
        case Kind::Bool:
            return truthOf(v.asBool());
        case Kind::String:
            if (equalsIgnoringCase(v.asString(), "true")) return truthOf(true);
            if (equalsIgnoringCase(v.asString(), "false")) return truthOf(false);
            // "1" and "-1" are true and "0" is false; other text raises a type mismatch in
            // number().
            return truthOf(v.number() != 0);
        default:
            return truthOf(v.number() != 0);
    }
}

std::int32_t toInt32(const Value& v) {
    // wholeOf has already refused anything outside the 32-bit range, so the cast keeps the value.
    return static_cast<std::int32_t>(wholeOf(v));
}

bool identical(const Value& a, const Value& b) {
    if (a.kind() != b.kind()) return false;
    switch (a.kind()) {
        case Kind::Empty:
        case Kind::Null:
            return true;
        case Kind::Int16:
            return a.asInt16() == b.asInt16();
        case Kind::Int32:
            return a.asInt32() == b.asInt32();
        case Kind::Real32: {
            float x = a.asReal32();
            float y = b.asReal32();
            // Bitwise comparison also makes two NaNs with the same bits identical, which == would
            // never do.
            return std::memcmp(&x, &y, sizeof x) == 0;
        }
        case Kind::Real64: {
            double x = a.asReal64();
            double y = b.asReal64();
            return std::memcmp(&x, &y, sizeof x) == 0;
        }
        case Kind::String:
            return a.asString() == b.asString();
        case Kind::Bool:
            return a.asBool() == b.asBool();
    }
    return false;
}

const char* kindName(Kind kind) {
    switch (kind) {
        case Kind::Empty:
            return "Empty";
        case Kind::Null:
            return "Null";
        case Kind::Int16:
            return "Int16";
        case Kind::Int32:
            return "Int32";
        case Kind::Real32:
            return "Real32";
        case Kind::Real64:
            return "Real64";
        case Kind::String:
            return "String";
        case Kind::Bool:
            return "Bool";
    }
    return "?";
}

std::string describe(const Value& v) {
    std::string out = kindName(v.kind());
    char buffer[32];
    auto number = [&](auto x) {
        auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, x);
        // to_chars writes the shortest text that reads back as the same value, so the float 13.7
        // prints as "13.7". If it fails, an empty number follows the kind.
        return std::string(buffer, ec == std::errc{} ? end : buffer);
    };
    switch (v.kind()) {
        case Kind::Empty:
        case Kind::Null:
            return out;
        case Kind::Int16:
            return out + " " + number(v.asInt16());
        case Kind::Int32:
            return out + " " + number(v.asInt32());
        case Kind::Real32:
            return out + " " + number(v.asReal32());
        case Kind::Real64:
            return out + " " + number(v.asReal64());
        case Kind::String:
            return out + " \"" + v.asString() + "\"";
        case Kind::Bool:
            return out + (v.asBool() ? " True" : " False");
    }
    return out;
}

Value chr(std::int32_t code) {
    if (code < 0 || code > 255) raise(Error::InvalidCall);
    // The code becomes one byte of the string.
    return Value(std::string(1, static_cast<char>(code)));
}

}  // namespace rt

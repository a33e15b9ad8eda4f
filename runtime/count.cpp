#include "runtime/count.h"

#include <cstdint>
#include <utility>

#include "runtime/errors.h"

namespace rt {
namespace {

// A bound of the count as the counter compares with it: Empty and Bool as 16-bit
// integers, a string as the 64-bit real it holds; Null is an invalid use.
Value bound(const Value& v) {
    switch (v.kind()) {
        case Kind::Null:
            raise(Error::InvalidUseOfNull);
        case Kind::Empty:
            return Value(std::int16_t{0});
        case Kind::Bool:
            return Value(static_cast<std::int16_t>(v.asBool() ? -1 : 0));
        case Kind::String:
            return Value(v.number());
        default:
            return v;
    }
}

int rank(Kind k) {
    switch (k) {
        case Kind::Int32:
            return 1;
        case Kind::Real32:
            return 2;
        case Kind::Real64:
            return 3;
        default:
            return 0;
    }
}

// The widest kind of the three; a 32-bit real beside a 32-bit integer needs a 64-bit real.
Kind counterKind(const Value& start, const Value& end, const Value& step) {
    Kind widest = start.kind();
    bool int32 = false;
    for (const Value* v : {&start, &end, &step}) {
        if (rank(v->kind()) > rank(widest)) widest = v->kind();
        int32 = int32 || v->kind() == Kind::Int32;
    }
    return widest == Kind::Real32 && int32 ? Kind::Real64 : widest;
}

Value as(Kind kind, const Value& v) {
    switch (kind) {
        case Kind::Int32:
            return Value::int32(static_cast<std::int32_t>(v.number()));
        case Kind::Real32:
            return Value(static_cast<float>(v.number()));
        case Kind::Real64:
            return Value(v.number());
        default:
            return v;
    }
}

// Links of the chain that one count costs, tuned so that the start pace of 1000000 counts
// takes about 40 ms (bench/count_bench.cpp measures it).
constexpr int kWorkLinks = 33;

// The chain runs on from one count to the next, so that counts cannot overlap.
thread_local std::uint64_t chain = 0x9E3779B97F4A7C15u;

std::uint64_t counts = 0;

}  // namespace

std::uint64_t countsMade() {
    return counts;
}

void countWork() {
    std::uint64_t x = chain;
    for (int i = 0; i < kWorkLinks; ++i) {
        x = x * 6364136223846793005u + 1442695040888963407u;
        asm volatile("" : "+r"(x));
    }
    chain = x;
}

Count::Count(Value& counter, const Value& start, const Value& end, const Value& step)
    : counter_(counter), end_(bound(end)), step_(bound(step)) {
    Value first = bound(start);
    counter_ = as(counterKind(first, end_, step_), first);
    up_ = step_.number() >= 0;
    more_ = static_cast<bool>(up_ ? end_ >= counter_ : counter_ >= end_);
}

bool Count::next() {
    ++counts;
    countWork();
    Value moved = counter_ + step_;
    // A 32-bit real counter that can no longer take the step exactly goes on as a 64-bit real.
    if (moved.kind() == Kind::Real32 &&
        static_cast<double>(moved.asReal32()) != counter_.number() + step_.number()) {
        moved = Value(counter_.number() + step_.number());
    }
    counter_ = std::move(moved);
    more_ = static_cast<bool>(up_ ? end_ >= counter_ : counter_ >= end_);
    return more_;
}

}  // namespace rt

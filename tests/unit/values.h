// Short names for tagged values in the tables of the unit tests.
#pragma once

#include <cstdint>

#include "runtime/value.h"

namespace rt_test {

inline rt::Value E() {
    return rt::Value();
}
inline rt::Value N() {
    return rt::Value::null();
}
inline rt::Value I2(int v) {
    return rt::Value(static_cast<std::int16_t>(v));
}
inline rt::Value I4(std::int32_t v) {
    return rt::Value::int32(v);
}
inline rt::Value R4(float v) {
    return rt::Value(v);
}
inline rt::Value R8(double v) {
    return rt::Value(v);
}
inline rt::Value S(const char* v) {
    return rt::Value(v);
}
inline rt::Value B(bool v) {
    return rt::Value::boolean(v);
}

}  // namespace rt_test

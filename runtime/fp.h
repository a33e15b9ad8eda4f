// Floating-point services of the runtime.
#pragma once

namespace rt {

// The 32-bit real nearest to an exactly formed value (ties to even), rounded once.
// A value too large for a 32-bit real (infinity included) raises the floating-point
// error for overflow, NaN the one for an invalid operation; a value too small for a
// normal 32-bit real rounds as it does, down to 0, without error.
float roundToSingle(double exact);

}  // namespace rt

#include "runtime/fp.h"

#include <cfenv>
#include <cmath>

#include "runtime/errors.h"

namespace rt {

float roundToSingle(double exact) {
    if (std::isnan(exact)) raiseFPException(FE_INVALID);
    // The largest 32-bit real plus half its last place: from here on, rounding gives infinity.
    constexpr double kOverflowsSingle = 0x1.ffffffp+127;
    if (std::fabs(exact) >= kOverflowsSingle) raiseFPException(FE_OVERFLOW);
    return static_cast<float>(exact);
}

}  // namespace rt

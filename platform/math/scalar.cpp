/*
 * Integer division that settles the two undefined cases, a zero divisor and INT_MIN / -1, before
 * reaching the plain `/`; both log at the caller's location.
 */
#include "platform/math/scalar.h"

#include <string>

#include "platform/base/log.h"

namespace pf {

int checkedDiv(int a, int b, std::source_location where) {
    if (b == 0) {
        logGuard("integer division by zero: " + std::to_string(a) + " / 0, using 0", where);
        return 0;
    }
    if (b == -1 && a == std::numeric_limits<int>::min()) {
        logGuard("integer division overflow: " + std::to_string(a) + " / -1, using INT_MAX", where);
        return std::numeric_limits<int>::max();
    }
    return a / b;
}

}  // namespace pf

// Wall-clock timing of one piece of a benchmark's iteration, for the figures it reports beside the whole.
#pragma once

#include <chrono>

namespace bench {

// Seconds the call took.
template <class F>
double timed(F&& f) {
    const auto t0 = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

}  // namespace bench

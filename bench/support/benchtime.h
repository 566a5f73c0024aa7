// Timing for the benchmarks: seconds since a start, on the steady clock.
#pragma once

#include <chrono>

namespace bench {

inline double seconds(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

} // namespace bench

// Timing for the benchmarks: seconds since a start on the steady clock, and the figures
// of repeated runs (min, median, max), since one run on a noisy machine says little.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

namespace bench {

inline double seconds(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The times of one measurement over several runs.
class Samples {
public:
    void add(double s) { runs_.push_back(s); }
    bool empty() const { return runs_.empty(); }
    double min() const { return *std::min_element(runs_.begin(), runs_.end()); }
    double max() const { return *std::max_element(runs_.begin(), runs_.end()); }
    double median() const {
        std::vector<double> v = runs_;
        std::sort(v.begin(), v.end());
        const size_t n = v.size();
        return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
    }
    size_t count() const { return runs_.size(); }

private:
    std::vector<double> runs_;
};

// "min 1.23 / median 1.30 / max 1.52 s (5 runs)"
inline void printSamples(const char* what, const Samples& s) {
    std::printf("  %-10s min %.3f / median %.3f / max %.3f s (%zu runs)\n", what, s.min(), s.median(), s.max(), s.count());
}

// The ratio of two measurements, by their minima (the run least disturbed by the machine)
// and by their medians.
inline void printRatio(const char* what, const Samples& a, const Samples& b) {
    std::printf("  %-10s %.2fx by minimum, %.2fx by median\n", what, a.min() / b.min(), a.median() / b.median());
}

// The figures of a benchmark's two sizes: for each, the suite's run and the baseline
// with their ratio; then how the large size grew against the small one.
inline void printSizes(const char* run, const std::string (&titles)[2], const Samples (&runs)[2],
                       const Samples (&base)[2], const char* growth) {
    for (int k = 0; k < 2; ++k) {
        std::printf("%s:\n", titles[k].c_str());
        printSamples(run, runs[k]);
        printSamples("baseline", base[k]);
        printRatio("ratio", runs[k], base[k]);
    }
    std::printf("%s:\n", growth);
    printRatio(run, runs[1], runs[0]);
    printRatio("baseline", base[1], base[0]);
}

} // namespace bench

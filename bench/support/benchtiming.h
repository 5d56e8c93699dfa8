#pragma once

#include <QElapsedTimer>
#include <utility>
#include <vector>

namespace bench {

// The benchmarks need no screen, so that they run on a build machine; one
// that is there is still used when QT_QPA_PLATFORM names it. Call before the
// application is made.
void preferOffscreen();

// A phase name as the program's first argument runs that phase alone, so
// that a profiler sees only it; without one every phase runs. Asks the
// application, which has taken its own options out of the arguments.
bool wanted(const char* phase);

// The best run says what the code can do once caches are warm; the median,
// what a user meets on a machine that is doing other things too.
struct Figures {
    double best, median;
};

Figures figuresOf(std::vector<double> samples);

// Milliseconds of `work` over `runs` runs. `setup` runs before each one,
// outside the timing, to put back what the work used up (a grid it filled,
// an image it changed), so that every run starts from the same state.
template <typename Setup, typename Work> Figures measure(int runs, Setup setup, Work work) {
    std::vector<double> ms;
    ms.reserve(runs);
    for (int i = 0; i < runs; ++i) {
        setup();
        QElapsedTimer timer;
        timer.start();
        work();
        ms.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    return figuresOf(std::move(ms));
}

template <typename Work> Figures measure(int runs, Work work) {
    return measure(
        runs, [] {}, work);
}

// One line a measurement, in the same columns in every benchmark so that
// their outputs read alike. A target of 0 is a step timed only to say where
// the time goes, with no goal of its own.
void print(const char* what, Figures f, double targetMs = 0);

} // namespace bench

/*
 * Keeps the parts of the benchmarks that need no template: platform choice, phase filter, and the
 * reduction of samples to the figures that are printed.
 */
#include "benchtiming.h"

#include <QCoreApplication>
#include <algorithm>
#include <cstdio>

namespace bench {

void preferOffscreen() {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
}

bool wanted(const char* phase) {
    const QString only = QCoreApplication::arguments().value(1);
    return only.isEmpty() || only == QLatin1String(phase);
}

Figures figuresOf(std::vector<double> samples) {
    std::sort(samples.begin(), samples.end());
    // Needs at least one sample. Seven give index 3, the fourth smallest; an even count takes the
    // upper of the two middle ones.
    return {samples.front(), samples[samples.size() / 2]};
}

void print(const char* what, Figures f, double targetMs) {
    if (targetMs > 0)
        std::printf("%-44s best %8.2f ms   median %8.2f ms   (target < %.0f ms)\n", what, f.best,
                    f.median, targetMs);
    else
        std::printf("%-44s best %8.2f ms   median %8.2f ms\n", what, f.best, f.median);
}

} // namespace bench

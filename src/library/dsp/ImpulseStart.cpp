#include "library/dsp/ImpulseStart.h"

#include <cmath>

namespace vemra::dsp {

namespace {

template <class Energy>
std::int64_t startOf(std::size_t n, Energy energy)
{
    std::int64_t peak = -1;
    double peakEnergy = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const double e = energy(i);
        if (e > peakEnergy) {
            peakEnergy = e;
            peak = static_cast<std::int64_t>(i);
        }
    }
    if (peak < 0 || !std::isfinite(peakEnergy))
        return peak < 0 ? -1 : peak;
    const double threshold = peakEnergy / 100.0; // 20 dB below the peak
    for (std::int64_t i = 0; i < peak; ++i)
        if (energy(static_cast<std::size_t>(i)) >= threshold)
            return i;
    return peak;
}

// The samples are read with their offset line taken off (Offset.h): an offset of a tenth of full scale would
// otherwise lift the first sample within 20 dB of the peak.
template <class Sample>
std::int64_t startOf(std::span<const Sample> x, const OffsetLine& line)
{
    if (line.none())
        return startOf(x.size(), [&](std::size_t i) { return double(x[i]) * x[i]; });
    return startOf(x.size(), [&](std::size_t i) {
        const double v = line.without(double(x[i]), static_cast<std::int64_t>(i));
        return v * v;
    });
}

} // namespace

std::int64_t impulseStartIso(std::span<const float> x) { return startOf(x, offsetLine(x)); }
std::int64_t impulseStartIso(std::span<const std::int16_t> x) { return startOf(x, offsetLine(x)); }
std::int64_t impulseStartIso(std::span<const std::int16_t> x, const OffsetLine& line) { return startOf(x, line); }

} // namespace vemra::dsp

#include "library/dsp/ImpulseStart.h"

#include <algorithm>
#include <cmath>

namespace vemra::dsp {

namespace {

// The samples are read with their offset line taken off (Offset.h), a block at a time: an offset of a tenth of
// full scale would otherwise lift the first sample within 20 dB of the peak. Outside the line's stretch the
// samples are 0, below any threshold, so only the stretch is searched (all of it when there is no line).
template <class Sample>
std::int64_t startOf(std::span<const Sample> x, const OffsetLine& line)
{
    constexpr std::int64_t kBlock = 1024;
    float v[kBlock];
    const std::int64_t from = line.none() ? 0 : line.first;
    const std::int64_t to = line.none() ? static_cast<std::int64_t>(x.size()) : line.end;
    // The peak: the first of the largest magnitudes. A block's largest in lanes the compiler can run side by
    // side; the block is searched for it only when it beats the peak so far.
    float peak = 0;
    std::int64_t peakAt = -1;
    for (std::int64_t b = from; b < to; b += kBlock) {
        const std::int64_t count = std::min(kBlock, to - b);
        readWithout(line, x, b, count, v);
        constexpr int kLanes = 8;
        float lane[kLanes] = {};
        std::int64_t j = 0;
        for (; j + kLanes <= count; j += kLanes)
            for (int l = 0; l < kLanes; ++l) {
                const float a = std::abs(v[j + l]);
                lane[l] = a > lane[l] ? a : lane[l];
            }
        float largest = 0;
        for (; j < count; ++j)
            largest = std::max(largest, std::abs(v[j]));
        for (float a : lane)
            largest = std::max(largest, a);
        if (largest > peak) {
            peak = largest;
            peakAt = b + (std::find_if(v, v + count, [&](float s) { return std::abs(s) == largest; }) - v);
        }
    }
    if (peakAt < 0 || !std::isfinite(peak))
        return peakAt;
    // The first sample whose energy comes within 20 dB of the peak's: |v| >= peak / 10, compared exactly.
    for (std::int64_t b = from; b < peakAt; b += kBlock) {
        const std::int64_t count = std::min(kBlock, peakAt - b);
        readWithout(line, x, b, count, v);
        for (std::int64_t j = 0; j < count; ++j)
            if (10.0 * std::abs(static_cast<double>(v[j])) >= static_cast<double>(peak))
                return b + j;
    }
    return peakAt;
}

} // namespace

std::int64_t impulseStartIso(std::span<const float> x, double fs_Hz) { return startOf(x, offsetLine(x, fs_Hz)); }
std::int64_t impulseStartIso(std::span<const std::int16_t> x, double fs_Hz)
{
    return startOf(x, offsetLine(x, fs_Hz));
}
std::int64_t impulseStartIso(std::span<const std::int16_t> x, const OffsetLine& line) { return startOf(x, line); }

} // namespace vemra::dsp

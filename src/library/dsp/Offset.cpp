#include "library/dsp/Offset.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace vemra::dsp {
namespace {

// The stretch is fitted in blocks of this many samples (counted from its first sample).
constexpr std::int64_t kBlock = 1024;
// The least a sample's variance is taken for: the rounding of a 16-bit step (samples are in 16-bit units). A
// block of one constant value then still has a finite weight.
constexpr double kRoundingVariance = 1.0 / 12.0;
// A line that stays within this of 0 over the whole stretch lies below a 16-bit step: nothing the samples hold.
constexpr double kUnresolved = 0.5;

struct Block {
    double centre; // samples from the stretch's first
    double mean;
    double weight; // the inverse variance of the mean
};

// Each block's mean, weighted by how little sound moves it: the line is fitted where the channel is quiet (before
// the sound and in its floor), where an offset left over would show, and the sound's own slow swings, loud and
// short, hardly count.
template <class Sample>
std::vector<Block> blocksOf(const Sample* s, std::int64_t n)
{
    std::vector<Block> blocks;
    blocks.reserve(static_cast<std::size_t>((n + kBlock - 1) / kBlock));
    for (std::int64_t from = 0; from < n; from += kBlock) {
        const std::int64_t count = std::min(kBlock, n - from);
        double sum = 0;
        bool silent = true;
        for (std::int64_t k = from; k < from + count; ++k) {
            sum += static_cast<double>(s[k]);
            silent = silent && s[k] == 0;
        }
        if (silent)
            continue; // digital silence carries no offset
        const double mean = sum / static_cast<double>(count);
        double squares = 0;
        for (std::int64_t k = from; k < from + count; ++k) {
            const double d = static_cast<double>(s[k]) - mean;
            squares += d * d;
        }
        const double variance = squares / static_cast<double>(count) + kRoundingVariance;
        blocks.push_back({static_cast<double>(from) + 0.5 * static_cast<double>(count - 1), mean,
                          static_cast<double>(count) / variance});
    }
    return blocks;
}

template <class Sample>
OffsetLine lineOf(std::span<const Sample> x)
{
    OffsetLine line;
    std::int64_t first = 0, end = static_cast<std::int64_t>(x.size());
    while (first < end && x[static_cast<std::size_t>(first)] == 0)
        ++first;
    while (end > first && x[static_cast<std::size_t>(end - 1)] == 0)
        --end;
    if (end - first < kShortestOffsetStretch)
        return line;
    const std::vector<Block> blocks = blocksOf(x.data() + first, end - first);
    // Weighted least squares about the weighted centre, where offset and drift are independent.
    double weights = 0, centre = 0;
    for (const Block& b : blocks) {
        weights += b.weight;
        centre += b.weight * b.centre;
    }
    centre /= weights;
    double mean = 0, moment = 0, spread = 0;
    for (const Block& b : blocks) {
        const double t = b.centre - centre;
        mean += b.weight * b.mean;
        moment += b.weight * t * b.mean;
        spread += b.weight * t * t;
    }
    mean /= weights;
    const double drift = spread > 0 ? moment / spread : 0.0;
    const double offset = mean - drift * centre;
    const double last = offset + drift * static_cast<double>(end - 1 - first);
    if (!std::isfinite(offset) || !std::isfinite(last) ||
        (std::abs(offset) < kUnresolved && std::abs(last) < kUnresolved))
        return line;
    line.first = first;
    line.end = end;
    line.offset = offset;
    line.drift = drift;
    return line;
}

} // namespace

OffsetLine offsetLine(std::span<const float> x) { return lineOf(x); }
OffsetLine offsetLine(std::span<const std::int16_t> x) { return lineOf(x); }

} // namespace vemra::dsp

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

// A block's sum and sum of squares about its first sample (which keeps a large offset from swamping the
// variance), in one pass; 16-bit samples are summed exactly in integers.
struct Sums {
    double sum = 0, squares = 0;
};

Sums sumsOf(const std::int16_t* s, std::int64_t count)
{
    // Lanes the compiler can run side by side; the squares, which only weigh the block, in floats.
    constexpr int kLanes = 8;
    const std::int32_t x0 = s[0];
    std::int32_t sum[kLanes] = {};
    float squares[kLanes] = {};
    std::int64_t k = 0;
    for (; k + kLanes <= count; k += kLanes)
        for (int l = 0; l < kLanes; ++l) {
            const std::int32_t d = s[k + l] - x0;
            sum[l] += d;
            squares[l] += static_cast<float>(d) * static_cast<float>(d);
        }
    for (; k < count; ++k) {
        const std::int32_t d = s[k] - x0;
        sum[0] += d;
        squares[0] += static_cast<float>(d) * static_cast<float>(d);
    }
    Sums total;
    for (int l = 0; l < kLanes; ++l) {
        total.sum += sum[l];
        total.squares += squares[l];
    }
    return total;
}

Sums sumsOf(const float* s, std::int64_t count)
{
    const double x0 = s[0];
    double sum[4] = {}, squares[4] = {};
    std::int64_t k = 0;
    for (; k + 4 <= count; k += 4)
        for (int l = 0; l < 4; ++l) {
            const double d = static_cast<double>(s[k + l]) - x0;
            sum[l] += d;
            squares[l] += d * d;
        }
    for (; k < count; ++k) {
        const double d = static_cast<double>(s[k]) - x0;
        sum[0] += d;
        squares[0] += d * d;
    }
    return {(sum[0] + sum[1]) + (sum[2] + sum[3]), (squares[0] + squares[1]) + (squares[2] + squares[3])};
}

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
        const Sums sums = sumsOf(s + from, count);
        if (s[from] == 0 && sums.squares == 0)
            continue; // digital silence carries no offset
        const double c = static_cast<double>(count);
        const double shift = sums.sum / c; // the mean less the first sample
        const double variance = std::max(0.0, sums.squares / c - shift * shift) + kRoundingVariance;
        blocks.push_back({static_cast<double>(from) + 0.5 * (c - 1), static_cast<double>(s[from]) + shift, c / variance});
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

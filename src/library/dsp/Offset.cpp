#include "library/dsp/Offset.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <emmintrin.h>
#include <vector>

namespace vemra::dsp {
namespace {

// The stretch is read in blocks of this many samples, counted from its first sample; the samples left over at its
// end join the last full block, so that no block is too short to show its own scatter (a block of a few samples
// of a hum weighed more than the rest of the file together). Short enough to tell the few milliseconds before
// the sound from the sound.
constexpr std::int64_t kBlock = 128;
// The fewest blocks a line is fitted to: with two parameters taken from them, two more show the scatter.
constexpr std::size_t kFewestBlocks = 4;
// The least a sample's variance is taken for: the rounding of a 16-bit step (samples are in 16-bit units). A
// block of one constant value then still has a finite weight.
constexpr double kRoundingVariance = 1.0 / 12.0;
// How many standard errors a level must lie from 0 for the samples to show it.
constexpr double kShown = 3.0;
// How far the blocks' scatter about a line may exceed their own before they no longer follow it, in standard
// deviations of the scatter of blocks that do. Weighed by the variances they show themselves, blocks that follow
// a line scatter a little more than 1 about it.
constexpr double kFollows = 4.0;
constexpr double kExpectedScatter = (kBlock - 1.0) / (kBlock - 3.0);
// Where the stretch follows no line, the level at each of its ends is read from the blocks this close to it.
constexpr std::int64_t kEndSpan = 4096;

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
    blocks.reserve(static_cast<std::size_t>(n / kBlock + 1));
    for (std::int64_t from = 0; from < n;) {
        const std::int64_t count = n - from < 2 * kBlock ? n - from : kBlock;
        const Sums sums = sumsOf(s + from, count);
        const double c = static_cast<double>(count);
        if (!(s[from] == 0 && sums.squares == 0)) { // digital silence carries no offset
            const double shift = sums.sum / c; // the mean less the first sample
            const double variance = std::max(0.0, sums.squares - c * shift * shift) / (c - 1) + kRoundingVariance;
            blocks.push_back({static_cast<double>(from) + 0.5 * (c - 1), static_cast<double>(s[from]) + shift,
                              c / variance});
        }
        from += count;
    }
    return blocks;
}

// The weighted least-squares line through some blocks, about their weighted centre (where level and slope are
// independent), and how far the blocks scatter about it against their own scatter.
struct Fit {
    std::size_t count = 0;
    double centre = 0, level = 0, slope = 0;
    double weights = 0, spread = 0; // sum of weights, and of weights times squared distances from the centre
    double misfit = 0;              // chi-square: the weighted squared residuals

    // The residuals' variance against the blocks' own: about 1 where they follow the line.
    double scatter() const { return count > 2 ? misfit / static_cast<double>(count - 2) : 0.0; }
    bool followed() const
    {
        return count >= kFewestBlocks &&
               scatter() <= kExpectedScatter + kFollows * std::sqrt(2.0 / static_cast<double>(count - 2));
    }
    // The variance of one unit of weight: the blocks' own, or their scatter about the line where that is larger.
    double unit() const { return std::max(1.0, scatter()); }
    // A slope the blocks show; a level without one is their weighted mean.
    bool sloped() const { return spread > 0 && slope * slope * spread > kShown * kShown * unit(); }
    double at(double t) const { return sloped() ? level + slope * (t - centre) : level; }
    double error(double t) const
    {
        const double d = sloped() ? t - centre : 0.0;
        return std::sqrt(unit() * (1 / weights + (sloped() ? d * d / spread : 0.0)));
    }
    // The value at t where the blocks show it (it lies apart from 0 by more than its error), else 0.
    double shownAt(double t) const { return std::abs(at(t)) > kShown * error(t) ? at(t) : 0.0; }
};

Fit fitOf(std::span<const Block> blocks)
{
    Fit f;
    f.count = blocks.size();
    for (const Block& b : blocks) {
        f.weights += b.weight;
        f.centre += b.weight * b.centre;
    }
    if (!(f.weights > 0))
        return Fit{};
    f.centre /= f.weights;
    double moment = 0;
    for (const Block& b : blocks) {
        const double t = b.centre - f.centre;
        f.level += b.weight * b.mean;
        moment += b.weight * t * b.mean;
        f.spread += b.weight * t * t;
    }
    f.level /= f.weights;
    f.slope = f.spread > 0 ? moment / f.spread : 0.0;
    for (const Block& b : blocks) {
        const double r = b.mean - f.at(b.centre);
        f.misfit += b.weight * r * r;
    }
    return f;
}

// The levels at the stretch's two ends (samples 0 and last from its first) that the blocks show, 0 where they
// show none.
struct Ends {
    double start = 0, stop = 0;
};

// The longest run of blocks from one end (`run` nearest it first, centres counted from that end) that follows a
// line within its own scatter: how far the level at that end can be read. None (count 0) where even the shortest
// does not: those blocks show a hum or a rumble, no level.
Fit followedRun(std::span<const Block> run)
{
    Fit best;
    for (std::size_t k = kFewestBlocks; k <= run.size(); ++k) {
        const Fit f = fitOf(run.first(k));
        if (!f.followed())
            break;
        best = f;
    }
    return best;
}

Ends endsOf(const std::vector<Block>& blocks, double last)
{
    const Fit whole = fitOf(blocks);
    if (whole.followed()) {
        if (whole.shownAt(0) == 0 && whole.shownAt(last) == 0)
            return {};
        return {whole.at(0), whole.at(last)};
    }
    // Not one line (a hum, a wander, an offset settling away): what the band filters see of it are the steps where
    // the stretch begins and ends, so the level the blocks show near each end is taken off there, and the line
    // between the two in between; a level they do not show is left as it stands. A level is read from the blocks
    // within kEndSpan of its end, which a slow wander or settling leaves nearly straight.
    std::vector<Block> tail, head;
    for (auto b = blocks.rbegin(); b != blocks.rend() && b->centre >= last - kEndSpan; ++b)
        tail.push_back({last - b->centre, b->mean, b->weight});
    // The start often has few quiet blocks (those before the sound), too few to show their own scatter: they are
    // trusted as far as the tail's blocks follow a line, whose extra scatter (a hum, a rumble) would move a level
    // read from a few blocks as much.
    const Fit end = fitOf(tail);
    const double extra = std::max(0.0, end.scatter() - 1) * static_cast<double>(end.count) / end.weights;
    for (auto b = blocks.begin(); b != blocks.end() && b->centre <= kEndSpan; ++b)
        head.push_back({b->centre, b->mean, 1 / (1 / b->weight + extra)});
    const Fit start = followedRun(head), stop = followedRun(tail);
    return {start.count ? start.shownAt(0) : 0.0, stop.count ? stop.shownAt(0) : 0.0};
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
    if (end - first < static_cast<std::int64_t>(kFewestBlocks) * kBlock)
        return line;
    const std::vector<Block> blocks = blocksOf(x.data() + first, end - first);
    if (blocks.size() < kFewestBlocks)
        return line;
    const double last = static_cast<double>(end - 1 - first);
    const Ends ends = endsOf(blocks, last);
    if ((ends.start == 0 && ends.stop == 0) || !std::isfinite(ends.start) || !std::isfinite(ends.stop))
        return line;
    line.first = first;
    line.end = end;
    line.offset = static_cast<float>(ends.start);
    line.drift = static_cast<float>((ends.stop - ends.start) / last);
    return line;
}

using v4f = float __attribute__((vector_size(16)));
using v4i = std::int32_t __attribute__((vector_size(16)));

// Four samples as floats.
v4f fourAt(const float* s)
{
    v4f x;
    std::memcpy(&x, s, sizeof x);
    return x;
}
v4f fourAt(const std::int16_t* s)
{
    // Widened to 32 bits by an interleave and a shift (the compiler converts a vector of 16-bit values one by one).
    const __m128i x = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(s));
    return static_cast<v4f>(_mm_cvtepi32_ps(_mm_srai_epi32(_mm_unpacklo_epi16(x, x), 16)));
}

// Written to out[j], or to out[count - 1 - j] reversed.
template <class Sample>
void read(const OffsetLine& line, std::span<const Sample> x, std::int64_t from, std::int64_t count, float* out,
          bool reversed)
{
    const Sample* s = x.data() + from;
    // Four samples at a time: every response is read so at least twice, and one at a time the conversions cost more
    // than the filters of a wide band.
    if (line.none()) {
        std::int64_t j = 0;
        if (reversed) {
            for (; j + 4 <= count; j += 4) {
                const v4f four = fourAt(s + count - 4 - j);
                const v4f y = __builtin_shufflevector(four, four, 3, 2, 1, 0);
                std::memcpy(out + j, &y, sizeof y);
            }
            for (; j < count; ++j)
                out[j] = static_cast<float>(s[count - 1 - j]);
        } else {
            for (; j + 4 <= count; j += 4) {
                const v4f y = fourAt(s + j);
                std::memcpy(out + j, &y, sizeof y);
            }
            for (; j < count; ++j)
                out[j] = static_cast<float>(s[j]);
        }
        return;
    }
    const std::int64_t lo = std::clamp(line.first, from, from + count) - from;
    const std::int64_t hi = std::clamp(line.end, from + lo, from + count) - from;
    std::fill(out, out + lo, 0.0f);
    // Each exactly as line.at() takes it off. The distance from the stretch's first sample fits 32 bits (a response
    // has at most 2^22 samples), whose conversion to float goes four at once.
    const v4i lanes = {0, 1, 2, 3};
    const auto distance = static_cast<std::int32_t>(from - line.first);
    std::int64_t j = lo;
    for (; j + 4 <= hi; j += 4) {
        const v4i fromFirst = distance + static_cast<std::int32_t>(j) + lanes;
        const v4f at = line.offset + line.drift * __builtin_convertvector(fromFirst, v4f);
        const v4f y = fourAt(s + j) - at;
        std::memcpy(out + j, &y, sizeof y);
    }
    for (; j < hi; ++j)
        out[j] = static_cast<float>(s[j]) - line.at(from + j);
    std::fill(out + hi, out + count, 0.0f);
    if (reversed)
        std::reverse(out, out + count);
}

} // namespace

OffsetLine offsetLine(std::span<const float> x) { return lineOf(x); }
OffsetLine offsetLine(std::span<const std::int16_t> x) { return lineOf(x); }

void readWithout(const OffsetLine& line, std::span<const float> x, std::int64_t from, std::int64_t count, float* out,
                 bool reversed)
{
    read(line, x, from, count, out, reversed);
}

void readWithout(const OffsetLine& line, std::span<const std::int16_t> x, std::int64_t from, std::int64_t count,
                 float* out, bool reversed)
{
    read(line, x, from, count, out, reversed);
}

} // namespace vemra::dsp

#include "library/dsp/Offset.h"

#include "library/dsp/Rounding.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <emmintrin.h>
#include <vector>

namespace vemra::dsp {
namespace {

// The stretch is read in blocks of this duration (128 samples at 48 kHz), counted from its first sample; the
// samples left over at its end join the last full block, so that no block is too short to show its own scatter (a
// block of a few samples of a hum weighed more than the rest of the file together). Short enough to tell the few
// milliseconds before the sound from the sound; a run of exact zeros this long is a silenced part, which no floor
// carrying an offset shows (its samples would have to sit within half a step of the offset's negative for a whole
// block).
constexpr double kBlock_s = 128.0 / 48000.0;
// The fewest blocks a line is fitted to: with two parameters taken from them, two more show the scatter.
constexpr std::size_t kFewestBlocks = 4;
// How many standard errors a level or a slope must lie from 0 (a level without a drift: from a whole 16-bit step;
// an end's own level: from the line) for the samples to show it. At half as many a floor's own mean passes for an
// offset in one response of seven; at twice as many an offset settling away is left in at the start.
constexpr double kShown = 3.0;
// How far the blocks' scatter about a line may exceed their own before they no longer follow it, in standard
// deviations of the scatter of blocks that do. Weighed by the variances they show themselves, blocks that follow
// a line scatter a little more than 1 about it (the expected scatter depends on the block's length, see below).
// At half as many the blocks near the start of a settling offset at 96 kHz follow no line for long enough to read
// its level; more only sends blocks that follow a line more loosely to the widened line, which reads them alike.
constexpr double kFollows = 4.0;
// Where the stretch follows no line, the level at each of its ends is read from the blocks this close to it
// (4,096 samples at 48 kHz): a slow wander or an offset settling away bends little within it (at twice the span a
// wander of 0.7 Hz left 3 steps at an end), and it holds enough blocks to read the level (at half the span an
// offset settling away in 0.4 s did not show its start).
constexpr double kEndSpan_s = 4096.0 / 48000.0;

// The spans of a stretch at one rate, in samples.
struct Spans {
    std::int64_t block;
    double endSpan;
    double expectedScatter; // of the means of blocks that follow a line, weighed by their own variances

    // A block holds at least 4 samples, more than the 3 its expected scatter takes off.
    explicit Spans(double fs_Hz)
        : block(std::max<std::int64_t>(4, std::llround(kBlock_s * fs_Hz))),
          endSpan(kEndSpan_s * fs_Hz),
          expectedScatter((static_cast<double>(block) - 1.0) / (static_cast<double>(block) - 3.0))
    {
    }
};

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

// The runs of exact zeros of at least `shortest` samples inside s[0..n) (whose first and last samples are not 0),
// from..end - 1 each, counted from s. Every such run holds one of every `shortest`-th sample, so only those are
// looked at, and the runs of zeros through them.
template <class Sample>
std::vector<OffsetLine::Silence> silencesOf(const Sample* s, std::int64_t n, std::int64_t shortest)
{
    std::vector<OffsetLine::Silence> runs;
    for (std::int64_t k = shortest - 1; k < n; k += shortest) {
        if (s[k] != 0)
            continue;
        std::int64_t from = k, end = k + 1;
        while (from > 0 && s[from - 1] == 0)
            --from;
        while (end < n && s[end] == 0)
            ++end;
        if (end - from >= shortest)
            runs.push_back({from, end});
        while (k + shortest < end)
            k += shortest;
    }
    return runs;
}

// Each block's mean, weighted by how little sound moves it: the line is fitted where the channel is quiet (before
// the sound and in its floor), where an offset left over would show, and the sound's own slow swings, loud and
// short, hardly count. The sounding parts between silenced ones are blocked each from its first sample; one
// shorter than a block shows no scatter of its own and is left out.
template <class Sample>
std::vector<Block> blocksOf(const Sample* s, std::int64_t n, std::int64_t block,
                            std::span<const OffsetLine::Silence> silences)
{
    std::vector<Block> blocks;
    blocks.reserve(static_cast<std::size_t>(n / block + 1));
    std::int64_t partFrom = 0;
    for (std::size_t k = 0; k <= silences.size(); ++k) {
        const std::int64_t partEnd = k < silences.size() ? silences[k].from : n;
        for (std::int64_t from = partFrom; partEnd - from >= block;) {
            const std::int64_t count = partEnd - from < 2 * block ? partEnd - from : block;
            const Sums sums = sumsOf(s + from, count);
            const double c = static_cast<double>(count);
            const double shift = sums.sum / c; // the mean less the first sample
            // The rounding of a 16-bit step adds to every sample's variance: a block of one constant value then still
            // has a finite weight.
            const double variance = std::max(0.0, sums.squares - c * shift * shift) / (c - 1) + kRoundingNoise;
            blocks.push_back({static_cast<double>(from) + 0.5 * (c - 1), static_cast<double>(s[from]) + shift,
                              c / variance});
            from += count;
        }
        if (k < silences.size())
            partFrom = silences[k].end;
    }
    return blocks;
}

// The weighted least-squares line through some blocks, about their weighted centre (where level and slope are
// independent), and how far the blocks scatter about it against their own scatter.
struct Fit {
    std::size_t count = 0;
    double expected = 1; // the scatter of blocks that follow a line
    double centre = 0, level = 0, slope = 0;
    double weights = 0, spread = 0; // sum of weights, and of weights times squared distances from the centre
    double misfit = 0;              // chi-square: the weighted squared residuals

    // The residuals' variance against the blocks' own: about 1 where they follow the line.
    double scatter() const { return count > 2 ? misfit / static_cast<double>(count - 2) : 0.0; }
    bool followed() const
    {
        return count >= kFewestBlocks &&
               scatter() <= expected + kFollows * std::sqrt(2.0 / static_cast<double>(count - 2));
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
};

Fit fitOf(std::span<const Block> blocks, double expected)
{
    Fit f;
    f.count = blocks.size();
    f.expected = expected;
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

// A level read at one of the stretch's ends, and its standard error.
struct Level {
    double value = 0, error = 0;

    bool shown() const { return std::abs(value) > kShown * error; }
};

// The longest run of blocks from one end (`run` nearest it first, centres counted from that end) that follows a
// line within its own scatter: how far the level at that end can be read. None (count 0) where even the shortest
// does not: those blocks show a hum or a rumble, no level.
Fit followedRun(std::span<const Block> run, double expected)
{
    Fit best;
    for (std::size_t k = kFewestBlocks; k <= run.size(); ++k) {
        const Fit f = fitOf(run.first(k), expected);
        if (!f.followed())
            break;
        best = f;
    }
    return best;
}

// The level at one end: the one its own blocks show where it lies apart from the line through all blocks (an
// offset settling away, a wander), else that line's.
Level levelAt(const Fit& whole, double t, const Fit& own)
{
    if (own.count > 0 && std::abs(own.at(0) - whole.at(t)) > kShown * std::hypot(own.error(0), whole.error(t)))
        return {own.at(0), own.error(0)};
    return {whole.at(t), whole.error(t)};
}

struct Ends {
    Level start, stop;
};

// The line through blocks that scatter about it more than their samples say (a floor of rumble or 1/f noise moves
// the means of neighbouring quiet blocks together): each block's mean given the same extra variance besides its own,
// the one that brings the blocks' scatter about the line to what blocks that follow one show. The quiet blocks
// then count alike, rather than the few quietest most, and the line's error is that of the scatter they show.
Fit widenedFit(std::span<const Block> blocks, double expected)
{
    std::vector<Block> widened(blocks.begin(), blocks.end());
    const auto fitWith = [&](double extra) {
        for (std::size_t i = 0; i < blocks.size(); ++i)
            widened[i].weight = 1 / (1 / blocks[i].weight + extra);
        return fitOf(widened, expected);
    };
    // The scatter falls as the extra variance grows: halved in the logarithm until it lies within 5 % (the weights
    // need it no closer than the scatter is read).
    double lo = 0, hi = 1;
    while (fitWith(hi).scatter() > expected && hi < 1e12)
        hi *= 16;
    for (int i = 0; i < 40 && hi > 1.05 * lo; ++i) {
        const double mid = lo > 0 ? std::sqrt(lo * hi) : hi / 16;
        (fitWith(mid).scatter() > expected ? lo : hi) = mid;
    }
    return fitWith(hi);
}

// The levels at the stretch's two ends (samples 0 and last from its first).
Ends endsOf(const std::vector<Block>& blocks, double last, const Spans& spans)
{
    Fit whole = fitOf(blocks, spans.expectedScatter);
    if (whole.followed())
        return {{whole.at(0), whole.error(0)}, {whole.at(last), whole.error(last)}};
    // Not one line within the blocks' own scatter: a floor of rumble or 1/f noise, whose line the widened fit
    // reads, or a hum, a wander or an offset settling away. What the band filters see of those are the steps where
    // the stretch begins and ends, so where the blocks near an end show a level apart from the line, that level is
    // taken off there, and the line between the two in between. A level is read from the blocks within the end
    // span of its end, which a slow wander or settling leaves nearly straight.
    whole = widenedFit(blocks, spans.expectedScatter);
    std::vector<Block> tail, head;
    for (auto b = blocks.rbegin(); b != blocks.rend() && b->centre >= last - spans.endSpan; ++b)
        tail.push_back({last - b->centre, b->mean, b->weight});
    // The start often has few quiet blocks (those before the sound), too few to show their own scatter: they are
    // trusted as far as the tail's blocks follow a line, whose extra scatter (a hum, a rumble) would move a level
    // read from a few blocks as much.
    const Fit end = fitOf(tail, spans.expectedScatter);
    const double extra = std::max(0.0, end.scatter() - 1) * static_cast<double>(end.count) / end.weights;
    for (auto b = blocks.begin(); b != blocks.end() && b->centre <= spans.endSpan; ++b)
        head.push_back({b->centre, b->mean, 1 / (1 / b->weight + extra)});
    return {levelAt(whole, 0, followedRun(head, spans.expectedScatter)),
            levelAt(whole, last, followedRun(tail, spans.expectedScatter))};
}

template <class Sample>
OffsetLine lineOf(std::span<const Sample> x, double fs_Hz)
{
    OffsetLine line;
    if (!(fs_Hz > 0))
        return line;
    const Spans spans(fs_Hz);
    std::int64_t first = 0, end = static_cast<std::int64_t>(x.size());
    while (first < end && x[static_cast<std::size_t>(first)] == 0)
        ++first;
    while (end > first && x[static_cast<std::size_t>(end - 1)] == 0)
        --end;
    if (end - first < static_cast<std::int64_t>(kFewestBlocks) * spans.block)
        return line;
    const Sample* s = x.data() + first;
    std::vector<OffsetLine::Silence> silenced = silencesOf(s, end - first, spans.block);
    const std::vector<Block> blocks = blocksOf(s, end - first, spans.block, silenced);
    if (blocks.size() < kFewestBlocks)
        return line;
    const double last = static_cast<double>(end - 1 - first);
    const Ends ends = endsOf(blocks, last, spans);
    if (!(ends.start.shown() || ends.stop.shown()) || !std::isfinite(ends.start.value) ||
        !std::isfinite(ends.stop.value))
        return line;
    double start = ends.start.value, stop = ends.stop.value;
    // A level without a drift that the samples do not tell from a whole number of 16-bit steps is that number: an
    // offset of whole steps then leaves the samples on their grid, as the same samples without it stand (their
    // exact zeros stay zeros; a floor's mean of 0.03 steps taken off with a 2 % offset moved an INR by 0.09 dB).
    if (start == stop && std::abs(start - std::round(start)) <= kShown * ends.start.error)
        start = stop = std::round(start);
    line.first = first;
    line.end = end;
    line.offset = static_cast<float>(start);
    line.drift = static_cast<float>((stop - start) / last);
    for (OffsetLine::Silence& part : silenced)
        part = {part.from + first, part.end + first};
    line.silenced = std::move(silenced);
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
    for (const OffsetLine::Silence& part : line.silenced) {
        const std::int64_t a = std::clamp(part.from - from, std::int64_t(0), count);
        const std::int64_t b = std::clamp(part.end - from, a, count);
        std::fill(out + a, out + b, 0.0f);
    }
    if (reversed)
        std::reverse(out, out + count);
}

} // namespace

OffsetLine offsetLine(std::span<const float> x, double fs_Hz) { return lineOf(x, fs_Hz); }
OffsetLine offsetLine(std::span<const std::int16_t> x, double fs_Hz) { return lineOf(x, fs_Hz); }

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

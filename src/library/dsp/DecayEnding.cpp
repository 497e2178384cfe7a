#include "library/dsp/DecayEnding.h"

#include "library/dsp/Rounding.h"

#include <algorithm>
#include <cmath>
#include <span>
#include <vector>

namespace vemra::dsp::decay {
namespace {

constexpr std::int64_t kStretchBlocks = 16;
constexpr double kFloorEvidence_dB = 6;   // a floor is told from a decay over a stretch the decay falls this much
// The stretch's last blocks this far below its median are no floor's, where they break off from the line before: a
// fade's, or those of a floor that stepped down (the recorded sports hall's floor steps 8 dB at 10 kHz). A band's
// block rarely dips so far by chance.
constexpr double kFadeBelow_dB = 6;
// A last block this many deviations of a block's level further down still is no noise (a fade goes down to nothing);
// a block this many below where those before it lead is no decay going on.
constexpr double kFadeDeviations = 3;
constexpr std::int64_t kShownParts = 5;   // the range a cut response shows is read from its first and last fifth
constexpr double kShownDeviations = 3;    // less this many deviations of the difference
constexpr double kFloorDeviations = 3;    // a floor's later stretch falls no more than this many deviations,
constexpr double kFloorFallLeft_dB = 3;   // or than what fadedEnd leaves of a fade
// A cliff: the level falls from kCliffTop_dB above the noise (over two blocks) to kCliffBottom_dB above it, where
// the level before had fallen kCliffSlower times slower, or faster than any decay the band's filter resolves.
constexpr double kCliffTop_dB = 20;
constexpr double kCliffBottom_dB = 6;
constexpr double kCliffSlower = 2;
constexpr double kCliffScatter_dB = 10;
constexpr std::int64_t kFloorBlocks = 4;
constexpr double kCliffSound_dB = 10;  // how far a block's level may lie above its decay by chance
// A line's slope is read as falling faster than a level before a cliff falls only by more than this many of its
// deviations: the loudest block of a gated sound is one of many at its level, one that lies above the rest by
// chance, and the few blocks from it to the fall fall by as much (one deviation, where half of one reads such a
// gate as a decay, and two read a decay whose top the band's filter rounds as a gate).
constexpr double kCliffLineDeviations = 1;
constexpr double kFloorSettle_s = 0.010; // a floor past a cliff is read over this at least
constexpr std::size_t kBendBlocks = 6;    // a bend is read from this many blocks at least
constexpr std::int64_t kFadeSearchBlocks = 100; // the response is searched for a fade in this many blocks at most
// A fade lies this far above the chord under it: a half Hanning fade lies 6 dB down at its middle where the chord lies
// far below; a quarter cosine over 30 % of a recorded hall stands 8 dB above it. Levels that scatter more than a fade's
// (a few tones that beat) may stand as far above it by chance: the median of the blocks past the start, held to their
// deviation (kFadeBelowDeviations), tells them apart.
constexpr double kFadeGap_dB = 6;
constexpr std::size_t kFadeLineBlocks = 5;  // what the blocks before a fade lead to: lines through this many,
constexpr std::size_t kFadeLeadBlocks = 20; // carried this many blocks on at most
// Past where a fade begins its blocks lie within their scatter of their upper hull: a recorded hall's faded floor dips
// 4 dB under it at most (9-12 deviations of its blocks, whose levels do not scatter independently), where two modes
// that beat at 2:1 dip 8 dB between their peaks and six equal ones 12-15 dB. A dip deeper than kFadeDip_dB and
// kFadeDipDeviations of a block's level is a beat's, and the fade begins after it if at all.
constexpr double kFadeDip_dB = 6;
constexpr double kFadeDipDeviations = 4;
// A band's last block lies this many of the errors of the line it is read against below it at least, to be a fade's.
constexpr double kFadedEndDeviations = 3;
// A fade's blocks lie, in their median, this many deviations of a block's level below the line of the stretch before
// it at least: over a fade of a floor the median lies 6-7 dB below, 10-30 deviations of a recorded floor's blocks;
// over a decay of a few tones, whose blocks scatter by 2 dB, short lines mislead and the median stays within one.
constexpr double kFadeBelowDeviations = 3;

// The middle value (the upper one of an even count); 0 for none.
double medianOf(std::vector<double> values)
{
    if (values.empty())
        return 0;
    const auto middle = values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2);
    std::nth_element(values.begin(), middle, values.end());
    return *middle;
}

// Block levels of cells [0, end) in blocks of m cells, without noise taken off.
Blocks rawLevels(const Energy& e, std::int64_t m, std::int64_t end)
{
    return blockLevels(firstCells(e, end), m);
}

// The vertices of the lower (upper: the upper) convex hull of the levels of blocks [from, to) (to the last where `to`
// is 0).
std::vector<std::size_t> hullOf(const Blocks& b, std::size_t from, bool upper, std::size_t to = 0)
{
    std::vector<std::size_t> hull;
    auto inside = [&](std::size_t i, std::size_t j, std::size_t k) { // whether j lies on the chord i..k or inside it
        const double cross = (b.t[j] - b.t[i]) * (b.level[k] - b.level[i]) - (b.level[j] - b.level[i]) * (b.t[k] - b.t[i]);
        return upper ? cross >= 0 : cross <= 0;
    };
    for (std::size_t k = from; k < (to > 0 ? to : b.level.size()); ++k) {
        while (hull.size() >= 2 && inside(hull[hull.size() - 2], hull.back(), k))
            hull.pop_back();
        hull.push_back(k);
    }
    return hull;
}

// The block where the levels of blocks [from, to) last rise again after a dip deeper than depth_dB under their upper
// hull (the peak that follows it), `from` where they hold none: the level of a fade falls ever faster and lies on its
// upper hull but for its scatter; the levels of modes that beat dip between their peaks.
std::size_t pastLastDip(const Blocks& b, std::size_t from, double depth_dB, std::size_t to)
{
    const std::vector<std::size_t> hull = hullOf(b, from, true, to);
    for (std::size_t h = hull.size(); h-- > 1;) {
        const std::size_t i = hull[h - 1], k = hull[h];
        for (std::size_t j = i + 1; j < k; ++j)
            if (b.level[i] + (b.level[k] - b.level[i]) * (b.t[j] - b.t[i]) / (b.t[k] - b.t[i]) - b.level[j] > depth_dB)
                return k;
    }
    return from;
}

// The most a floor's levels fall over a stretch of n blocks that scatter by scatter_dB about their line: what is left
// of a fade or of the decay above the floor, or kFloorDeviations deviations of the line's fall, whichever is more.
double floorFallBound_dB(double scatter_dB, double n)
{
    return std::max(kFloorFallLeft_dB, kFloorDeviations * scatter_dB * std::sqrt(12.0 / n));
}

// How far levels scatter about their least-squares line `fit`: as a band's noise does (floor_dB) at least, more where
// their residuals show more.
double scatterAbout(const Line& fit, std::span<const double> t, std::span<const double> level, double floor_dB)
{
    double residual = 0;
    for (std::size_t k = 0; k < level.size(); ++k)
        residual += std::pow(level[k] - lineAt(fit, t[k]), 2);
    return std::max(floor_dB, std::sqrt(residual / std::max<double>(1.0, static_cast<double>(level.size()) - 2)));
}

// Whether the levels of blocks [from, to) of cliffAt's walk fall faster than slope_dBps (negative) by more than
// kCliffLineDeviations deviations of their line's slope; each block's level scatters by scatter_dB at least.
bool fallFasterThan(const Energy& e, std::int64_t m, std::int64_t from, std::int64_t to, double slope_dBps, double scatter_dB)
{
    std::vector<double> t, level;
    Regression reg;
    for (std::int64_t j = from; j < to; ++j) {
        t.push_back(e.centre(j * m, (j + 1) * m));
        level.push_back(e.level(e.mean(j * m, (j + 1) * m)));
        reg.add(t.back(), level.back());
    }
    const Line fit = reg.line();
    if (fit.n < 2)
        return false;
    double spread = 0;
    for (const double tk : t)
        spread += std::pow(tk - fit.meanX, 2);
    return fit.slope + kCliffLineDeviations * scatterAbout(fit, t, level, scatter_dB) / std::sqrt(spread) < slope_dBps;
}

} // namespace

// The stretch in up to sixteen blocks of at least `shortest` cells. A fade at the very end (too short for fadedEnd
// to see) takes the last blocks far below the rest: they are neither floor nor decay, and the stretch ends before
// them. So does a floor that steps down (a recording whose noise changes at its end). A decay that goes on lies on
// the line of the blocks before, its last blocks far below their median all the same: they stay, and the stretch
// falls on as a decay does (left out, the rest of a long decay in a short file looked level: a floor). A narrow
// band's last block dips that far now and then by chance: it is noise all the same, and only a last block further
// below than a block's level scatters (a fade goes down to nothing) is kept out of the noise.
Stretch stretchLevels(const Energy& e, std::int64_t from, std::int64_t to, std::int64_t shortest, double shortestDecay_s)
{
    Stretch s;
    s.from = from;
    s.block = std::max<std::int64_t>({1, (to - from) / kStretchBlocks, shortest});
    for (std::int64_t k = from; k + s.block <= to; k += s.block) {
        s.t.push_back(e.centre(k, k + s.block));
        s.level.push_back(e.level(e.mean(k, k + s.block)));
    }
    const double median = medianOf(s.level);
    std::size_t used = s.level.size();
    while (used > kStretchBlocksNeeded && s.level[used - 1] < median - kFadeBelow_dB)
        --used;
    const double blockScatter_dB = levelDeviation_dB(static_cast<double>(s.block * e.cell) / e.fs, shortestDecay_s);
    // Whether block k lies below the line of the blocks before it by more than a block's level scatters (or, `asThey`,
    // by more than those blocks scatter about it).
    auto breaksOff = [&](std::size_t k, bool asThey) {
        Regression before;
        for (std::size_t j = 0; j < k; ++j)
            before.add(s.t[j], s.level[j]);
        const Line line = before.line();
        const double scatter_dB =
            asThey ? scatterAbout(line, std::span(s.t).first(k), std::span(s.level).first(k), blockScatter_dB) : blockScatter_dB;
        return s.level[k] < lineAt(line, s.t[k]) - kFadeDeviations * scatter_dB;
    };
    // The first block left out breaks off; so do those that lead down to it (a fade's or a step's first decibels),
    // where the levels before hold their line (those of a few modes that beat dip by chance).
    if (used < s.level.size() && !breaksOff(used, false))
        used = s.level.size();
    while (used < s.level.size() && used > kStretchBlocksNeeded && breaksOff(used - 1, true))
        --used;
    const bool faded = used < s.level.size() && s.level.back() < median - kFadeBelow_dB - kFadeDeviations * blockScatter_dB;
    s.end = faded ? from + static_cast<std::int64_t>(used) * s.block : e.size();
    s.t.resize(used);
    s.level.resize(used);
    return s;
}

namespace {

// Whether the levels step down within the later half of the stretch and stay level before and after: a floor whose
// noise changed before the file ends (a fan switched off). Less what a floor's level leads to (`overFloor`), the
// blocks before and after the step lie on two lines that part at the step by more than their ends scatter, and each
// falls no more than a floor's. A decay that goes on falls along one line, with no gap where they meet; a narrow
// band's scatter may open one by chance, but no wider than the decay falls over the stretch at the slope before it.
template <class OverFloor>
bool stepsDown(const std::vector<double>& t, const std::vector<double>& level, OverFloor&& overFloor, double bandScatter_dB)
{
    const std::size_t n = level.size();
    std::vector<double> left(n); // what each level leaves beside the floor's
    for (std::size_t j = 0; j < n; ++j)
        left[j] = level[j] - overFloor(t[j]);
    for (std::size_t k = std::max(n / 2, kStretchBlocksNeeded); k + 2 <= n; ++k) {
        Regression before, after;
        for (std::size_t j = 0; j < n; ++j)
            (j < k ? before : after).add(t[j], left[j]);
        const Line a = before.line(), b = after.line();
        double residual = 0;
        for (std::size_t j = 0; j < n; ++j)
            residual += std::pow(left[j] - lineAt(j < k ? a : b, t[j]), 2);
        const double scatter_dB = std::max(bandScatter_dB, std::sqrt(residual / static_cast<double>(n - 4)));
        const double at_s = (t[k - 1] + t[k]) / 2;
        const double gap_dB = lineAt(a, at_s) - lineAt(b, at_s);
        const double gapDeviation_dB = scatter_dB * std::sqrt(4.0 / a.n + 4.0 / b.n);
        auto holdsLevel = [&](const Line& line, double from_s, double to_s) {
            return -line.slope * (to_s - from_s) < floorFallBound_dB(scatter_dB, line.n);
        };
        const double fallsAsBefore_dB = -a.slope * (t[n - 1] - t[0]);
        if (gap_dB > std::max({kFloorFallLeft_dB, kFloorDeviations * gapDeviation_dB, fallsAsBefore_dB}) &&
            holdsLevel(a, t[0], t[k - 1]) && holdsLevel(b, t[k], t[n - 1]))
            return true;
    }
    return false;
}

} // namespace

// Over the stretch the least-squares line through the levels falls F dB. Over a floor it would fall Ff, the decay's
// own energy fading out above the noise (3 dB at the crossing, half a decibel 10 dB of decay later): the same line
// through the levels 10 lg(1 + 10^(slope t / 10)) at the blocks' times. Cut while it decays, it would fall Fd =
// -slope times the stretch's duration. A floor is read when F lies nearer Ff; and only over a stretch that can tell
// the two apart: four blocks at least, Fd - Ff at least kFloorEvidence_dB and four deviations of F (else Unclear).
// A stretch whose later half falls further than its scatter allows is no floor, whatever the decay's slope says: a
// long decay in a short file, whose slope read from a few decibels of a narrow band can come out far too steep,
// goes on falling slowly to the end. Unless it falls by a step (stepsDown): a floor whose noise changed.
Ending howItEnds(const Energy& e, const Stretch& stretch, double decaySlope_dBps, double shortestDecay_s)
{
    const std::vector<double>& t = stretch.t;
    const std::vector<double>& level = stretch.level;
    const std::size_t used = level.size();
    const std::int64_t m = stretch.block;
    if (used < kStretchBlocksNeeded)
        return Ending::Unclear;
    Regression measured, floorModel;
    const double crossing_s = e.centre(stretch.from, stretch.from + 1);
    // The level over a floor at time t, the decay's own energy fading above it.
    auto overFloor = [&](double t_s) {
        return 10.0 * std::log10(1.0 + std::pow(10.0, decaySlope_dBps * (t_s - crossing_s) / 10.0));
    };
    for (std::size_t k = 0; k < used; ++k) {
        measured.add(t[k], level[k]);
        floorModel.add(t[k], overFloor(t[k]));
    }
    const Line fit = measured.line();
    const double block_s = static_cast<double>(m * e.cell) / e.fs;
    const double stretch_s = static_cast<double>(used) * block_s;
    // The blocks scatter at least as a band of noise does; more where the noise's spectrum leaves the band less
    // wide than it is (a rumble at its lower edge), which their scatter about the line shows.
    const double scatter_dB = scatterAbout(fit, t, level, levelDeviation_dB(block_s, shortestDecay_s));
    const double fallDeviation_dB = scatter_dB * std::sqrt(12.0 / fit.n);
    const double fall_dB = -fit.slope * stretch_s;
    const double floorFall_dB = -floorModel.line().slope * stretch_s, decayFall_dB = -decaySlope_dBps * stretch_s;
    // The later half of a floor's stretch stays level (the decay above it has faded); that of a decay goes on
    // falling. The whole stretch tells less: a crossing put early takes in the decay's last decibels.
    Regression later, laterFloor;
    for (std::size_t k = used / 2; k < used; ++k) {
        later.add(t[k], level[k]);
        laterFloor.add(t[k], overFloor(t[k]));
    }
    const Line laterFit = later.line();
    const double laterFall_dB = (laterFloor.line().slope - laterFit.slope) * static_cast<double>(laterFit.n) * block_s;
    const bool fallsOn = laterFall_dB > floorFallBound_dB(scatter_dB, laterFit.n) &&
        !stepsDown(t, level, overFloor, levelDeviation_dB(block_s, shortestDecay_s));
    if (decayFall_dB - floorFall_dB < std::max(kFloorEvidence_dB, 4 * fallDeviation_dB))
        return fallsOn ? Ending::Decaying : Ending::Unclear;
    return fall_dB < (floorFall_dB + decayFall_dB) / 2 && !fallsOn ? Ending::Floor : Ending::Decaying;
}

// The decay a response without a floor shows, at least: the fall from the mean level of its first fifth to that of
// its last, carried to its whole length (their centres lie four fifths of it apart; where a fade ends the response,
// only to the last fifth's centre), less what the two means may scatter. Each part is at least `settle` cells
// long; a band of width B (the filter resolves decays down to shortestDecay_s = 4 / B) scatters about
// 4.34 / sqrt(B d) dB over d seconds, and the fall is taken kShownDeviations of the difference's deviations down:
// where the line through short blocks of a narrow band can read a few decibels of scatter as tens of decibels of
// decay, this reads none that is not there.
double rangeShown(const Energy& e, std::int64_t settle, double shortestDecay_s, bool toTheEnd)
{
    const std::int64_t part = std::max<std::int64_t>({1, settle, e.size() / kShownParts});
    if (2 * part > e.size())
        return 0;
    const double first = e.level(e.mean(0, part)), last = e.level(e.mean(e.size() - part, e.size()));
    const double apart_s = e.centre(e.size() - part, e.size()) - e.centre(0, part);
    if (!(apart_s > 0))
        return 0;
    const double part_s = static_cast<double>(e.samples(0, part)) / e.fs;
    const double deviation_dB = levelDeviation_dB(part_s, shortestDecay_s);
    const double carried_s = toTheEnd ? static_cast<double>(e.samples()) / e.fs : e.centre(e.size() - part, e.size());
    const double fall_dB = (first - last) * carried_s / apart_s;
    return std::max(0.0, fall_dB - kShownDeviations * std::sqrt(2.0) * deviation_dB);
}

// A room's decay reaches its noise gradually, no faster below than above (the energy of every decay mode fades
// on its own line). A gate, or a tone switched off, takes the level from far above the noise down to it as fast as
// the band's filter lets the level fall, while the level above had been falling far slower or not at all: the
// first time the level comes down to the noise is such a fall. The response ends at the fall's foot (where the
// gate cut it); what follows is the floor. The blocks are half the filter's fall (1 / B) long: a fall spread over a
// few of them shows whether it was the filter's or a decay's.
std::int64_t cliffAt(const Energy& e, double noiseEnergy, std::int64_t block, double shortestDecay_s, std::int64_t to)
{
    const std::int64_t m = std::max<std::int64_t>(1, block);
    const std::int64_t blocks = std::min(e.size(), to) / m;
    if (blocks < 4)
        return -1;
    // Energies, not levels, while walking: a logarithm for every block of every band would cost more than the rest.
    auto energy = [&](std::int64_t k, std::int64_t count) { return e.mean(k * m, (k + count) * m); };
    std::int64_t loudest = 0;
    for (std::int64_t k = 1; k < blocks; ++k)
        if (energy(k, 1) > energy(loudest, 1))
            loudest = k;
    // The sound before the fall, from its first block within kCliffSound_dB of the loudest.
    const double soundFrom = energy(loudest, 1) * std::pow(10.0, -kCliffSound_dB / 10);
    std::int64_t sounding = 0;
    while (energy(sounding, 1) < soundFrom)
        ++sounding;
    // The floor begins at a block that lies at it, and the blocks that follow stay there on average (a narrow
    // band's level dips deep now and then for a block or two, but not for kFloorBlocks).
    const double bottom = noiseEnergy * std::pow(10.0, kCliffBottom_dB / 10);
    for (std::int64_t k = loudest + 1; k + kFloorBlocks <= blocks; ++k) {
        if (energy(k, 1) > bottom || energy(k, kFloorBlocks) > bottom)
            continue;
        // A fall that does not come from far above the floor is a decay's: no cliff (and no need to read how the
        // level fell before it).
        if (energy(std::max<std::int64_t>(0, k - 2), std::min<std::int64_t>(k, 2)) <
            noiseEnergy * std::pow(10.0, kCliffTop_dB / 10))
            return -1;
        // The fall is a cliff when the level had been falling far slower before it (not at all: a tone, or a sound
        // still building up), or - too short a sound to show how it fell before - when it falls faster than the
        // fastest decay the band's filter resolves (60 dB in shortestDecay_s) by more than a block's scatter.
        const double block_s = static_cast<double>(m * e.cell) / e.fs;
        auto fall_dB = [&](std::int64_t from) { return e.level(energy(from, 1)) - e.level(energy(k, 1)); };
        if (shortestDecay_s > 0 && (fall_dB(k - 1) > 60.0 * block_s / shortestDecay_s + kCliffScatter_dB ||
                                    (k >= 2 && fall_dB(k - 2) > 120.0 * block_s / shortestDecay_s + kCliffScatter_dB)))
            return k * m;
        // A room's decay falls from its top on. The blocks before its loudest are its onset - the band's filter lets
        // the level rise towards each arrival - or an earlier arrival, and where they lie within kCliffSound_dB of
        // the loudest, a line through them and the top reads the decay as a level that held. From the loudest block
        // to the one the fall begins from, a decay falls as it falls into the floor; a gated sound holds its level
        // there but for its scatter. Only after the filter's test: the filter spreads a tall gate's fall over the
        // blocks before the floor, which then fall from the top as a decay would.
        const double slowerFall_dBps = -(kCliffTop_dB - kCliffBottom_dB) / (kCliffSlower * 2 * block_s);
        if (fallFasterThan(e, m, loudest, k - 1, slowerFall_dBps, levelDeviation_dB(block_s, shortestDecay_s)))
            return -1;
        Regression above;
        for (std::int64_t j = sounding; j + 2 < k; ++j)
            above.add(e.centre(j * m, (j + 1) * m), e.level(energy(j, 1)));
        const Line before = above.line();
        const bool slower = before.n >= 2 && std::min(before.slope, 0.0) >= slowerFall_dBps;
        return slower ? k * m : -1;
    }
    return -1;
}

// A floor holds its level from the first block on, where a decay that goes on lies far above its later level. The
// first stretch is read over the band's shortest decay (four degrees of freedom), or half of what follows `from`;
// its mean scatters by a band's few degrees of freedom: two deviations on top of a cliff's floor margin.
bool holdsOnlyAFloor(const Energy& e, std::int64_t from, double shortestDecay_s)
{
    const std::int64_t after = e.size() - from;
    const std::int64_t settle = std::min(after / 2, static_cast<std::int64_t>(std::ceil(
                                                        std::max(shortestDecay_s, kFloorSettle_s) * e.fs / static_cast<double>(e.cell))));
    if (from < 0 || settle < 1 || static_cast<double>(e.samples(from, from + settle)) < kFloorSettle_s * e.fs)
        return false;
    const double first = e.level(e.mean(from, from + settle)), later = e.level(e.mean(e.size() - after / 2, e.size()));
    const double deviation_dB = levelDeviation_dB(static_cast<double>(e.samples(from, from + settle)) / e.fs, shortestDecay_s);
    return first <= later + kCliffBottom_dB + 2 * deviation_dB;
}

// The parabola a + b u + c u^2 with u the time from the blocks' mean time (so that u is orthogonal to 1): c is the
// regression of the levels on the part of u^2 that neither 1 nor u explains, and its standard error the scatter
// over the root of that part's sum of squares.
double upwardBend(const Blocks& b, std::size_t from, double until_s, double scatter_dB)
{
    std::size_t to = from;
    while (to < b.t.size() && b.t[to] <= until_s)
        ++to;
    const double n = static_cast<double>(to - from);
    if (to < from + kBendBlocks)
        return 0;
    double meanT = 0, meanY = 0;
    for (std::size_t k = from; k < to; ++k) {
        meanT += b.t[k] / n;
        meanY += b.level[k] / n;
    }
    double uu = 0, uw = 0, meanW = 0;
    for (std::size_t k = from; k < to; ++k) {
        const double u = b.t[k] - meanT;
        uu += u * u;
        uw += u * u * u;
        meanW += u * u / n;
    }
    if (!(uu > 0))
        return 0;
    // w = u^2 less its mean and its part along u
    auto w = [&](std::size_t k) {
        const double u = b.t[k] - meanT;
        return u * u - meanW - uw / uu * u;
    };
    double ww = 0, wy = 0, uy = 0;
    for (std::size_t k = from; k < to; ++k) {
        ww += w(k) * w(k);
        wy += w(k) * b.level[k];
        uy += (b.t[k] - meanT) * b.level[k];
    }
    if (!(ww > 0))
        return 0;
    const double c = wy / ww, slope = uy / uu;
    double residual = 0;
    for (std::size_t k = from; k < to; ++k)
        residual += std::pow(b.level[k] - meanY - slope * (b.t[k] - meanT) - c * w(k), 2);
    const double scatter = std::max(scatter_dB, std::sqrt(residual / (n - 3)));
    return c * std::sqrt(ww) / scatter;
}

namespace {

// A room's decay, and the sum of the decays of all its bands with their noise, never falls faster later than it fell
// before: its level (dB) is convex in time, and lies close above the lower convex hull of its block levels. The
// window edit's fade does the opposite: it holds the level near where it was and then takes it down ever faster,
// to nothing at the very end. The hull then bridges the fade with one long chord to the last block, and the fade's
// levels lie far above that chord (a half Hanning fade 6 dB down at its middle, where the chord lies half the way
// down to the last block); a chord that only bridges the scatter of the levels (read from the differences of
// neighbouring blocks) is no fade. Where the fade begins, the level leaves what the blocks before it lead to: the
// highest of the lines through the short stretches before it (a room's decay lies on or above each of them, a
// floor's level on the latest). The response ends where the fade has taken it no more than a few deviations of a
// block's level below that, and after the last dip of a beat: a few modes that beat rise and fall again, where a fade
// never rises. Read from the unfiltered response, whose levels scatter least and where the fade is the
// same for every band.
//
// The block where a fade over levels b begins (fadeStart), -1 where they show none. Blocks [nothingFrom, ..) hold
// nothing the samples resolve: the fade has taken the level down to nothing there.
std::int64_t fadeBlock(const Blocks& b, std::size_t nothingFrom)
{
    const std::size_t n = b.level.size();
    // The fade is read up to where it reaches nothing.
    const std::size_t last = std::min(n, nothingFrom);
    if (last < 2 * kFadeLineBlocks)
        return -1;
    const std::vector<std::size_t> hull = hullOf(b, 0, false, last);
    const std::size_t from = hull[hull.size() - 2];
    const double slope = (b.level[last - 1] - b.level[from]) / (b.t[last - 1] - b.t[from]);
    double gap = 0;
    for (std::size_t k = from + 1; k + 1 < last; ++k)
        gap = std::max(gap, b.level[k] - (b.level[from] + slope * (b.t[k] - b.t[from])));
    // The second differences of the levels leave out the decay's slope; the median of their size is 1.65 deviations of
    // a level that scatters independently from block to block.
    std::vector<double> bends;
    for (std::size_t k = 1; k + 1 < last; ++k)
        bends.push_back(std::abs(b.level[k + 1] - 2 * b.level[k] + b.level[k - 1]));
    const double deviation_dB = medianOf(std::move(bends)) / 1.65;
    if (gap < kFadeGap_dB)
        return -1;
    // lines[j]: through blocks [j - kFadeLineBlocks, j)
    std::vector<Line> lines(n);
    for (std::size_t j = kFadeLineBlocks; j < n; ++j) {
        Regression reg;
        for (std::size_t k = j - kFadeLineBlocks; k < j; ++k)
            reg.add(b.t[k], b.level[k]);
        lines[j] = reg.line();
    }
    auto led = [&](std::size_t k) {
        double level = -1e300;
        for (std::size_t j = std::max(kFadeLineBlocks, k > kFadeLeadBlocks ? k - kFadeLeadBlocks : 0); j <= k; ++j)
            level = std::max(level, lineAt(lines[j], b.t[k]));
        return level;
    };
    std::size_t end = last;
    while (end > kFadeLineBlocks && b.level[end - 1] < led(end - 1) - kFadeLeft_dB)
        --end;
    // A rise of a beat in the blocks before leads the lines far above the rest, and the start back over every beat
    // that follows: the fade, if any, begins after the last of them.
    if (end < last)
        end = pastLastDip(b, end, std::max(kFadeDip_dB, kFadeDipDeviations * deviation_dB), last);
    // A fade takes the level below the line of the stretch before it, and keeps it there: over the blocks from its
    // start on, the median lies that far below, by more than the blocks' scatter makes. A decay that goes on lies
    // along that line, whatever its short lines, scattered by a level made of a few tones, led to; and so does a tail
    // that rounding ends in zeros. Where no block is left past the start (the last dip of a beat lay at the very end),
    // there is no fade.
    if (end >= last)
        return -1;
    Regression before;
    for (std::size_t k = end > kFadeLeadBlocks ? end - kFadeLeadBlocks : 0; k < end; ++k)
        before.add(b.t[k], b.level[k]);
    const Line line = before.line();
    const double belowBy_dB = std::max(kFadeLeft_dB, kFadeBelowDeviations * deviation_dB);
    if (last < n) {
        // A fade that reaches nothing has taken its last block above it that far below the line; a decay that runs
        // into the level of nothing reaches it along its line, and modes that beat as they decay into it reach it
        // from a peak.
        return lineAt(line, b.t[last - 1]) - b.level[last - 1] >= belowBy_dB ? static_cast<std::int64_t>(end) : -1;
    }
    std::vector<double> below;
    for (std::size_t k = end; k < n; ++k)
        below.push_back(lineAt(line, b.t[k]) - b.level[k]);
    if (medianOf(std::move(below)) < belowBy_dB)
        return -1;
    return static_cast<std::int64_t>(end);
}

// The blocks a fade is looked for in: cells of at least `block`.
std::int64_t fadeBlockCells(const Energy& e, std::int64_t block)
{
    return std::max({std::int64_t{1}, block, e.size() / kFadeSearchBlocks});
}

} // namespace

bool endsInRounding(const Energy& e, std::int64_t block, double roundingNoise)
{
    const std::int64_t m = fadeBlockCells(e, block);
    const std::int64_t count = e.size() / m;
    return roundingNoise > 0 && count > 0 && e.level(e.mean((count - 1) * m, count * m)) <= roundingFloorLevel_dB(roundingNoise);
}

std::int64_t fadeStart(const Energy& e, std::int64_t block, double roundingNoise)
{
    const std::int64_t m = fadeBlockCells(e, block);
    const std::int64_t count = e.size() / m;
    if (count < 2 * static_cast<std::int64_t>(kFadeLineBlocks))
        return -1;
    const Blocks b = rawLevels(e, m, m * count);
    const auto n = static_cast<std::size_t>(count);
    const std::int64_t start = fadeBlock(b, n);
    if (start >= 0 || !(roundingNoise > 0))
        return start < 0 ? -1 : start * m;
    // The samples show nothing below their rounding, dithered or not: a fade that takes a floor lying only a little
    // above it down to it (with dither it stays there, a few decibels above the rounding alone) ends in the blocks
    // that lie at it, and the fade is read from the level above what those hold. A decay that runs into that level
    // reaches it along its own line, and above it keeps to that line.
    std::size_t nothingFrom = n;
    while (nothingFrom > 0 && b.level[nothingFrom - 1] <= roundingFloorLevel_dB(roundingNoise))
        --nothingFrom;
    if (nothingFrom == n)
        return -1;
    const auto nothingCell = static_cast<std::int64_t>(nothingFrom) * m;
    const Blocks above = blockLevels(firstCells(e, m * count), m, e.mean(nothingCell, m * count));
    const std::int64_t aboveStart = fadeBlock(above, nothingFrom);
    return aboveStart < 0 ? -1 : aboveStart * m;
}

// Where a response ends that the window edit faded out: a fade takes the level down ever further below where the
// stretch before it leads (a noise floor stays level, a decay falls along a line). The response is cut into
// twenty blocks and a line drawn through the blocks from 40 to 70 % of it; when the last block lies more than
// 10 dB below that line (and three of the errors the line has there, which a narrow band's scatter makes
// large), the response ends after the last block that lies no more than 3 dB below it, where the
// fade has only begun. So the fade is taken neither for the noise (it would come out lower) nor for the decay
// (it would come out faster).
std::int64_t fadedEnd(const Energy& e)
{
    constexpr std::size_t kBlocks = 20;
    const std::int64_t m = e.size() / static_cast<std::int64_t>(kBlocks);
    if (m < 1)
        return e.size();
    const Blocks b = rawLevels(e, m, m * static_cast<std::int64_t>(kBlocks));
    Regression reg;
    for (std::size_t k = 8; k < 14; ++k)
        reg.add(b.t[k], b.level[k]);
    const Line before = reg.line();
    if (before.n < 3)
        return e.size();
    // A narrow band's blocks scatter by several decibels about its decay, and the line through six of them, carried on
    // to the last, by more: the last block must lie further below than that line can err there.
    double squares = 0, spread = 0;
    for (std::size_t k = 8; k < 14; ++k) {
        squares += std::pow(b.level[k] - lineAt(before, b.t[k]), 2);
        spread += std::pow(b.t[k] - before.meanX, 2);
    }
    const double scatter_dB = std::sqrt(squares / (before.n - 2));
    const double lastError_dB =
        scatter_dB * std::sqrt(1.0 + 1.0 / before.n + std::pow(b.t[kBlocks - 1] - before.meanX, 2) / spread);
    if (b.level[kBlocks - 1] >= lineAt(before, b.t[kBlocks - 1]) - std::max(10.0, kFadedEndDeviations * lastError_dB))
        return e.size();
    std::size_t last = kBlocks;
    while (last > 14 && b.level[last - 1] < lineAt(before, b.t[last - 1]) - 3)
        --last;
    return m * static_cast<std::int64_t>(last);
}

} // namespace vemra::dsp::decay

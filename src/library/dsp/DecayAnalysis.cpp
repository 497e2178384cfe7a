#include "library/dsp/DecayAnalysis.h"

#include "library/dsp/DecayEnding.h"
#include "library/dsp/Rounding.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <vector>

namespace vemra::dsp {
namespace {

using namespace decay;

constexpr int kLundebyIterations = 8;
constexpr double kIntervalsPer10dB = 5;   // averaging intervals per 10 dB of decay (Lundeby: 3..10)
constexpr double kNoiseDistance_dB = 10;  // noise is taken from this far below the crossing point on
constexpr double kLateTop_dB = 25;        // late line fitted between these levels above the noise
constexpr double kLateBottom_dB = 5;
constexpr double kLateSlopeRatio = 3;     // a late line decays at most this much faster or slower than the whole
constexpr double kPreliminarySettle = 0.5; // preliminary intervals: at least half the shortest decay (B d = 2)
constexpr std::size_t kBelowRun = 3;      // the preliminary line ends where this many intervals lie below its bottom
constexpr double kUnclearFloorShare = 0.1; // a floor the stretch cannot show lasts a tenth of the response
constexpr double kUnclearFloorAbove_dB = 3; // and lies this far above where the decay leads, and as many more as
constexpr double kUnclearFloorDeviations = 2; // these deviations of its mean level
constexpr double kFloorBendDeviations = 2; // a floor bends the levels up by at least this many deviations
constexpr double kUnshownRange_dB = 6;    // the INR lies at most this much above the range the data shows
// Data this far above the noise is no decay end: at the crossing the decay adds 3 dB to the noise, and a block's level
// scatters about its mean by a few decibels more in a narrow band. An end read where the levels still stand 5-7 dB up
// leaves out the last of a decay the data shows, and with it the decibels a range needs above the noise.
constexpr double kSupportedEnd_dB = 10;
constexpr double kCliffBlock_s = 0.001;   // a cliff is looked for in blocks no shorter (nor shorter than 1 / B)
// A response without a floor (analyseCut).
constexpr double kFilterFall = 0.5;       // a band's last half shortest decay before a cut is its filter's fall
constexpr std::int64_t kMinimumCutCells = 8; // a cut response shorter than this before the fall holds no decay
// A band filter rings on after the last sound, and run forward (as the energy parameters read a band) past a decay
// end with the energy before it: over twice its shortest decay (8 / B) its impulse response holds 40 dB (an octave
// band) to 50 dB (a third) less energy than in all, so what it rings past there moves no band's energy by a
// thousandth of a decibel, while a floor counted on past it would.
constexpr double kRingingShortestDecays = 2;

// The sample where the band filter has rung out what came before sample `end`.
std::int64_t endOfRinging(std::int64_t end, double shortestDecay_s, double fs_Hz)
{
    return end + static_cast<std::int64_t>(std::ceil(kRingingShortestDecays * shortestDecay_s * fs_Hz));
}

// A fit's levels follow a decay the data carries (see fitCurve). The scatters are those of noise-like decays in a
// band of width B over a decay time T, measured over 20 seeds of white-noise decays in every octave and third
// octave: one deviation of the INR is about 20 / sqrt(B T) dB; the line of a fit below 0 dB carried back to time
// zero lies less than 60 / sqrt(B T) dB above the curve's start, and its non-linearity 1000 (1 - r^2) stays below
// 40000 / (B T) permille (ISO 3382-2 Annex B: 10 permille is what a broadband decay keeps).
constexpr double kINRScatter_dB = 20;
// A late line follows a fit's decay where its slope lies within this factor of the fit's: noise-like decays keep within
// it, and a line fitted across the beats of a few modes falls 1.7 times as fast as they decay.
constexpr double kLateSlopeAgrees = 1.5;
// The two readings of a range's bottom above the noise may lie this much below kNoiseMargin_dB on average: the hall's
// 63 Hz octave T30, at an INR of 44.3 dB, stands at its margin, and two analyses beside this one confirm its value.
constexpr double kReadingsBelow_dB = 0.5;
constexpr double kLeadAllowed_dB = 3;
constexpr double kLeadScatter_dB = 60;
constexpr double kNonLinearity_permille = 10;
constexpr double kNonLinearityScatter = 40000;

// Fits the blocks from the first at or below `top` (not before the loudest) up to the first run of kBelowRun
// blocks below `bottom`. A narrow band's blocks scatter by several decibels about the decay: one dip below
// `bottom` must not end the fit, nor one block of a long noise floor that scatters above it draw the fit on into
// the floor.
Line fitBlocks(const Blocks& b, double top, double bottom)
{
    const auto peak = static_cast<std::size_t>(std::max_element(b.level.begin(), b.level.end()) - b.level.begin());
    std::size_t first = peak;
    while (first < b.level.size() && b.level[first] > top)
        ++first;
    std::size_t end = first, below = 0;
    while (end < b.level.size() && below < kBelowRun) {
        below = b.level[end] < bottom ? below + 1 : 0;
        ++end;
    }
    end -= below;
    Regression reg;
    for (std::size_t k = first; k < end; ++k)
        reg.add(b.t[k], b.level[k]);
    return reg.line();
}

// Fits the blocks (not before the loudest) between the times where the previous line crosses `top` and
// `bottom`. A narrow band's blocks scatter by several decibels about the decay: one dip below `bottom`, or a
// plateau of reflections near `top`, must not end or start the fit, which a walk along the levels would let them
// do. Blocks below the noise (those the noise subtraction took to nothing) are left out.
Line fitBetween(const Blocks& b, const Line& previous, double top, double bottom, double noise)
{
    const auto peak = static_cast<std::size_t>(std::max_element(b.level.begin(), b.level.end()) - b.level.begin());
    const double from = (top - previous.intercept) / previous.slope;
    const double to = (bottom - previous.intercept) / previous.slope;
    Regression reg;
    for (std::size_t k = peak; k < b.level.size(); ++k)
        if (b.t[k] >= from && b.t[k] <= to && b.level[k] >= noise)
            reg.add(b.t[k], b.level[k]);
    return reg.line();
}

struct FitRange {
    double hi, lo;
    LineFit DecayAnalysis::*result;
};
constexpr FitRange kFits[] = {{0, -10, &DecayAnalysis::edt},
                              {-5, -15, &DecayAnalysis::t10},
                              {-5, -25, &DecayAnalysis::t20},
                              {-5, -35, &DecayAnalysis::t30}};

} // namespace

bool DecayAnalysis::holdsDecay() const
{
    return valid && edt.valid && INR_dB >= -kFits[0].lo + (noiseFloor ? kNoiseMargin_dB : 0.0);
}

double DecayAnalysis::lineEnergy(std::int64_t n, double fs_Hz) const
{
    return std::pow(10.0, (lineLevel_dB + lineSlope_dBps * (n - start) / fs_Hz) / 10.0);
}

std::int64_t DecayAnalysis::measuredEnd(std::int64_t length) const
{
    return std::clamp<std::int64_t>(std::max(decayEnd, ringingEnd), 0, length);
}

double DecayAnalysis::lineEnergySum(std::int64_t from, std::int64_t to, double fs_Hz) const
{
    const double r = std::pow(10.0, lineSlope_dBps / (10.0 * fs_Hz));
    const double first = lineEnergy(from, fs_Hz);
    const double rest = to < 0 ? 0.0 : std::pow(r, static_cast<double>(to - from));
    return first * (1.0 - rest) / (1.0 - r);
}

double DecayAnalysis::lineMomentSum(std::int64_t from, double origin, double fs_Hz) const
{
    // sum_j (from + j - origin) q r^j = q ((from - origin) / (1 - r) + r / (1 - r)^2)
    const double r = std::pow(10.0, lineSlope_dBps / (10.0 * fs_Hz));
    const double q = lineEnergy(from, fs_Hz);
    return q * ((from - origin) / (1.0 - r) + r / ((1.0 - r) * (1.0 - r)));
}

namespace {

// What the Schroeder curve and its fits need besides the energy.
struct CurveInput {
    std::int64_t decayCells = 0; // the measured decay: cells [0, decayCells)
    double noiseUnder = 0;       // noise energy per sample taken off under the decay
    bool noiseFloor = true;      // the fits' ranges must stay kNoiseMargin_dB clear of the noise
    double shortestDecay_s = 0;  // decay times below this are the filter's, not the room's
    double filterDelay_s = 0;    // the band's time zero shows the room's decay this much later (DecayCells)
    // The most range above the noise the data shows (with its scatter): the INR read from the curve is no more. The
    // noise taken off the curve makes it fall to nothing at the crossing; over a decay's own end mistaken for a
    // floor, or a decay that stops at a cliff, that fall is made, not measured, and the line fitted to it would
    // claim a range no interval of the response shows.
    double shownAboveNoise_dB = DBL_MAX;
    // The share of a noise-like band's scatter that the decay's own levels show (less for a decay made of tones).
    double scatterShare = 1;
    // How far the noise may lie under the floor: read where a fade had begun to take it down.
    double noiseReadLow_dB = 0;
};

// How much of a noise-like band's scatter the intervals of the decay, from the loudest to the crossing and clear of
// the noise (above bottom_dB, where the noise does not bend them), show about their line: at most 1, less where
// they lie closer to it even allowing for their few degrees of freedom (the sample deviation taken at its upper
// 95 % bound), as the decay of a tone or of a sum of tones does.
double scatterShare(const Blocks& b, double cross_s, double bottom_dB, double interval_s, double shortestDecay_s)
{
    const double model_dB = levelDeviation_dB(interval_s, shortestDecay_s);
    const auto loudest = static_cast<std::size_t>(std::max_element(b.level.begin(), b.level.end()) - b.level.begin());
    Regression reg;
    for (std::size_t k = loudest; k < b.t.size() && b.t[k] < cross_s; ++k)
        if (b.level[k] >= bottom_dB)
            reg.add(b.t[k], b.level[k]);
    const Line line = reg.line();
    if (!(model_dB > 0) || line.n < 4)
        return 1;
    double squares = 0;
    for (std::size_t k = loudest; k < b.t.size() && b.t[k] < cross_s; ++k)
        if (b.level[k] >= bottom_dB)
            squares += std::pow(b.level[k] - lineAt(line, b.t[k]), 2);
    // Wilson and Hilferty's 5 % point of chi-square with k degrees of freedom, over k.
    const double k = line.n - 2;
    const double lowChi = std::pow(1.0 - 2.0 / (9.0 * k) - 1.645 * std::sqrt(2.0 / (9.0 * k)), 3);
    const double upper_dB = std::sqrt(squares / k / std::max(lowChi, 1e-3));
    return std::min(1.0, upper_dB / model_dB);
}

// Whether the levels of a fit follow a decay. A room's decay is a sum of decays, each on its own line, and its
// Schroeder curve bends only one way: it falls ever slower (a double slope, curved by nature, does so). A curve that
// falls ever faster is no room's: a tone switched off or a gated sound keeps its level and then stops, and the
// curve, integrated back from the stop, plunges towards it. Two signs of that, each beyond what the band's
// scatter makes of a decay:
// - the line of a range below the start, carried back to time zero, lies above the curve's start (the decay it
//   claims holds more energy than the whole response);
// - the levels follow no line (ISO 3382-2 Annex B's non-linearity), the lower half of the range falls faster than
//   the upper, and the curve's start falls slower than the line (`plunges`, asked only then: the halves cost a
//   second walk along the curve). A room's response begins with its direct sound and first reflections, and its
//   curve falls at least as fast over its first stretch as over the range, even where a late group of reflections
//   makes the range steepen; a sound that holds its level (a tone, or one that reaches the band long after time
//   zero, as in a sweep recording) makes its curve start falling slowly: 4.34 / d dB per second for a tone on for
//   d seconds, against the 11 / d its 0..-10 dB range falls on average.
template <class Plunges>
bool followsADecay(const Line& fit, double hi_dB, double shortestDecay_s, Plunges&& plunges)
{
    const double T_s = -60.0 / fit.slope;
    if (hi_dB < 0 && fit.intercept > std::max(kLeadAllowed_dB, bandScatter(kLeadScatter_dB, T_s, shortestDecay_s)))
        return false;
    const double nonLinearity_permille = 1000.0 * (1.0 - fit.r * fit.r);
    const double BT = shortestDecay_s > 0 ? 4.0 * T_s / shortestDecay_s : DBL_MAX;
    return !(nonLinearity_permille > std::max(kNonLinearity_permille, kNonLinearityScatter / BT) && plunges());
}

// Whether the bottom of a fit's range lies clear of the noise. ISO 3382-1 asks for it 10 dB above the noise: an INR
// of 35 dB for T20, 45 dB for T30. How far it lies above is read twice, and the two readings err in different ways:
// the INR less the range's depth rests on the whole decay, but scatters by the band's few degrees of freedom (one
// deviation, INRDeviation_dB, is taken off it); Lundeby's late line, fitted from 25 to 5 dB above the noise where
// the bottoms of ranges near the noise lie, gives the decay's level at the time the fit reaches its bottom, read
// from fewer blocks. The INR must meet the depth plus kNoiseMargin_dB, and the two readings together (their mean)
// kNoiseMargin_dB less kReadingsBelow_dB. Over noise decays of T 1-2 s in the octaves from 125 Hz and the third
// octaves from 100 Hz, T20 and T30 then keep 99 % of the ranges whose bottom lies 15 dB above the noise (ISO's 10 dB
// with 5 to spare), where the INR less two deviations kept 93 %, and show none whose bottom lies less than 8 dB
// above it. A late line that falls far faster or slower than the fit (fitted across the beats of a few modes, say)
// follows another decay than the fit's: the INR's reading stands alone.
bool clearOfTheNoise(const DecayAnalysis& result, const Line& fit, const FitRange& range, double noise_dB)
{
    if (!(fit.slope < 0) || result.INR_dB + range.lo < kNoiseMargin_dB)
        return false;
    const double needed_dB = kNoiseMargin_dB - kReadingsBelow_dB;
    const double fromINR_dB = result.INR_dB + range.lo - result.INRDeviation_dB;
    const double ratio = result.lineSlope_dBps / fit.slope;
    if (!(ratio < kLateSlopeAgrees && ratio > 1 / kLateSlopeAgrees))
        return fromINR_dB >= needed_dB;
    const double bottom_s = (range.lo - fit.intercept) / fit.slope;
    const double fromLateLine_dB = result.lineLevel_dB + result.lineSlope_dBps * bottom_s - noise_dB;
    return (fromINR_dB + fromLateLine_dB) / 2 >= needed_dB;
}

// Schroeder curve from time zero to the decay end plus the compensation, read at every cell (so that each range
// begins and ends where the curve crosses it), the four fits on it, the INR carried back from the late line's
// centroid (floor only) and the SNR.
void fitCurve(const Energy& e, const CurveInput& in, double noise_dB, DecayAnalysis& result)
{
    const double fs_Hz = e.fs;
    const std::int64_t decayCells = in.decayCells;
    // The energy from a cell to the decay end, with the noise that lies under the decay up to its end taken off,
    // so the curve does not flatten as it approaches the noise.
    auto decayEnergy = [&](std::int64_t from) {
        return std::max(e.sum(from, decayCells) - in.noiseUnder * static_cast<double>(e.samples(from, decayCells)), 0.0);
    };
    const double integral = decayEnergy(0) + result.tailEnergy;
    if (!(integral > 0) || !std::isfinite(integral))
        return; // valid line, but nothing left to integrate: no fits
    // The curve's points, in dB re the integral at time zero: f(t, level) for each, down to below every range.
    auto walk = [&](auto&& f) {
        for (std::int64_t i = 0; i <= decayCells; ++i) {
            const double remaining = decayEnergy(i) + result.tailEnergy;
            const double level = 10.0 * std::log10(std::max(remaining, DBL_MIN) / integral);
            f(static_cast<double>(i * e.cell) / fs_Hz, level);
            if (level < kFits[std::size(kFits) - 1].lo)
                break; // below every range
        }
    };
    Regression regressions[std::size(kFits)];
    bool reached[std::size(kFits)] = {};
    walk([&](double t, double level) {
        for (std::size_t f = 0; f < std::size(kFits); ++f) {
            if (level <= kFits[f].hi && level >= kFits[f].lo)
                regressions[f].add(t, level);
            if (level <= kFits[f].lo)
                reached[f] = true;
        }
    });
    // The curve's first stretch: the band filter's shortest decay, over which the filter spreads the direct sound (the
    // start of a tone or of a late sound falls slowly over any stretch; without a band filter there is none to read).
    const double start_s = in.shortestDecay_s;
    auto plunges = [&](std::size_t f, const Line& fit) {
        Regression upper, lower;
        double startLevel = 0;
        walk([&](double t, double level) {
            if (t <= start_s)
                startLevel = level;
            if (level <= kFits[f].hi && level >= kFits[f].lo)
                (level >= (kFits[f].hi + kFits[f].lo) / 2 ? upper : lower).add(t, level);
        });
        const Line u = upper.line(), l = lower.line();
        // It starts as a room's response does - where the range lasts long enough for its start to tell.
        if (start_s > 0 && startLevel < fit.slope * start_s && 2 * start_s < (kFits[f].lo - fit.intercept) / fit.slope)
            return false;
        return u.n >= 2 && l.n >= 2 && l.slope < u.slope;
    };
    // The INR: the decay line's level at time zero over the noise. The late line's own level there, carried back
    // over seconds at a slope fitted to a few blocks of a narrow band, scatters by tens of decibels; the Schroeder
    // curve has integrated the whole decay. Its line over the widest range it reaches above the noise (-5..-25 dB,
    // else -5..-15, else 0..-10 dB, each only where the INR it reads keeps its bottom kNoiseMargin_dB above the
    // noise: below, the curve is the late line's compensation, not the decay) is the decay's, and the energy per
    // sample of that decay at time zero is the curve's fall per sample there: integral 10^(L0/10) (-slope ln10 / 10)
    // / fs. The direct sound above the decay line lowers L0, so it does not count as decay.
    if (in.noiseFloor) {
        for (std::size_t f : {std::size_t(2), std::size_t(1), std::size_t(0)}) {
            const Line decay = regressions[f].line();
            if (!reached[f] || decay.n < 3 || !(decay.slope < 0))
                continue;
            const double atZero = integral * std::pow(10.0, decay.intercept / 10.0) * -decay.slope * std::log(10.0) / 10.0 / fs_Hz;
            result.INR_dB = 10.0 * std::log10(std::max(atZero, DBL_MIN)) - decay.slope * in.filterDelay_s - noise_dB;
            result.INRDeviation_dB = in.scatterShare * bandScatter(kINRScatter_dB, -60.0 / decay.slope, in.shortestDecay_s);
            if (result.INR_dB + kFits[f].lo >= kNoiseMargin_dB)
                break;
        }
        result.INR_dB = std::min(result.INR_dB, in.shownAboveNoise_dB) - in.noiseReadLow_dB;
    }
    for (std::size_t f = 0; f < std::size(kFits); ++f) {
        const Line fit = regressions[f].line();
        LineFit& out = result.*kFits[f].result;
        // Without a floor, the decay the response shows reaches down to the bottom of the range (the late line past
        // the end is no decay shown).
        const bool clear = in.noiseFloor ? clearOfTheNoise(result, fit, kFits[f], noise_dB)
                                         : result.INR_dB >= -kFits[f].lo;
        out.valid = reached[f] && fit.n >= 3 && fit.slope < 0 && clear && -60.0 / fit.slope >= in.shortestDecay_s &&
                    followsADecay(fit, kFits[f].hi, in.shortestDecay_s, [&] { return plunges(f, fit); });
        if (out.valid) {
            out.decayTime_s = -60.0 / fit.slope;
            out.correlation = fit.r;
        }
    }
    const double noiseOverDecay = in.noiseUnder * static_cast<double>(e.samples(0, decayCells));
    result.SNR_dB = 10.0 * std::log10(integral / std::max(noiseOverDecay, integral * 1e-25));
}

// Mean energy per sample of a line (level a + b t dB re 1 per sample, t in seconds) over [t1, t2].
double lineMean(const Line& line, double t1, double t2)
{
    const double k = std::log(10.0) / 10.0;
    const double e1 = std::exp(k * (line.intercept + line.slope * t1));
    const double e2 = std::exp(k * (line.intercept + line.slope * t2));
    return t2 > t1 && line.slope != 0 ? (e2 - e1) / (k * line.slope * (t2 - t1)) : e1;
}

// A response that ends before its decay meets any noise: cut, or faded out (the fade already taken off). The
// decay is what there is up to the end; no noise is measured or taken off; the late line, fitted over the last
// 20 dB of the decay, carries the curve past the end; the INR is the range the decay shows. `faded`: the response
// ends where a fade laid over it begins to show.
DecayAnalysis analyseCut(const Energy& whole, std::int64_t start, Line line, double shortestDecay_s, bool faded = false)
{
    DecayAnalysis result;
    result.start = result.decayEnd = start;
    // The band's last stretch before the cut is the filter's fall after the last sample (the band is filtered
    // time-reversed, so its filter starts there): about half the shortest decay the filter resolves (2 / B). Only
    // the decay before it is the response's, read in parts no shorter than the fall.
    const double cellRate = whole.fs / static_cast<double>(whole.cell);
    const auto fall = static_cast<std::int64_t>(std::ceil(kFilterFall * shortestDecay_s * cellRate));
    const std::int64_t usable = whole.size() - fall;
    if (usable < std::max(kMinimumCutCells, 2 * fall))
        return result;
    const Energy e = firstCells(whole, usable);
    const double interval_s = 10.0 / (kIntervalsPer10dB * -line.slope);
    const auto m = static_cast<std::int64_t>(std::llround(std::clamp(interval_s * cellRate, 1.0, std::max(1.0, e.size() / 8.0))));
    const double end_s = static_cast<double>(e.samples()) / e.fs;
    const Blocks b = blockLevels(e, m);
    const Line decay = fitBlocks(b, lineAt(line, 0) - 5, -1e300);
    if (decay.n >= 3 && decay.slope < 0)
        line = decay;
    // The range shown is that of the decay from the top, not of the late line: where the response stops, the
    // band's filter takes the last blocks down far faster than the room did (and a late line fitted there would
    // claim hundreds of decibels).
    const double shown_dB = std::min(-line.slope * end_s, rangeShown(e, fall, shortestDecay_s, !faded));
    if (!(shown_dB > 0))
        return result;
    const Line late = fitBetween(b, line, lineAt(line, end_s) + 20, lineAt(line, end_s), -1e300);
    if (late.n >= 3 && late.slope < 0)
        line = late;
    result.valid = true;
    result.noiseFloor = false;
    result.peak_dB = whole.level(whole.peak);
    result.lineSlope_dBps = line.slope;
    result.lineLevel_dB = line.intercept;
    result.INR_dB = shown_dB;
    result.decayEnd = start + e.samples();
    result.ringingEnd = endOfRinging(result.decayEnd, shortestDecay_s, e.fs);
    result.tailEnergy = result.lineEnergySum(result.decayEnd, -1, e.fs);
    CurveInput in;
    in.decayCells = e.size();
    in.noiseFloor = false;
    in.shortestDecay_s = shortestDecay_s;
    fitCurve(e, in, 0, result);
    return result;
}

// Where the noise is read from: kNoiseDistance_dB below the line's crossing with it, and from the last tenth of the
// response at the latest.
std::int64_t noiseStart(const Energy& e, const Line& line, double crossing_s, std::int64_t lastTenth)
{
    const double from_cells = (crossing_s + kNoiseDistance_dB / -line.slope) * e.fs / static_cast<double>(e.cell);
    return from_cells >= lastTenth ? lastTenth : static_cast<std::int64_t>(from_cells);
}

// A late line, where it crosses the noise (seconds), the intervals it was fitted over (cells) and the noise (dB).
struct LateLine {
    Line line;
    double cross = 0;
    std::int64_t block = 1;
    double noise = 0;
};

// Lundeby's iteration from the line through the preliminary intervals (`overall`) and its crossing: the noise read
// from where the line lies kNoiseDistance_dB under it, the late line fitted from kLateTop_dB to kLateBottom_dB above
// that noise in intervals of a fifth of 10 dB of its decay, until the crossing settles. A late line far steeper or
// shallower than the overall one was fitted to something else - the direct sound and early reflections when the
// noise lies close below them, or the noise itself when it scatters in a narrow band - and is no late decay: the
// iteration stops at the line before it.
LateLine lundeby(const Energy& e, const Line& overall, double cross_s, double noise_dB, std::int64_t lastTenth)
{
    LateLine late{overall, cross_s, 1, noise_dB};
    const std::int64_t length = e.size();
    const double cellRate = e.fs / static_cast<double>(e.cell);
    const double duration = static_cast<double>(e.samples()) / e.fs;
    for (int iteration = 0; iteration < kLundebyIterations; ++iteration) {
        const double interval_s = 10.0 / (kIntervalsPer10dB * -late.line.slope);
        const double m_cells = std::clamp(interval_s * cellRate, 1.0, std::max(1.0, length / 4.0));
        late.block = static_cast<std::int64_t>(std::llround(m_cells));
        const double noiseEnergy = e.mean(noiseStart(e, late.line, late.cross, lastTenth), length);
        late.noise = e.level(noiseEnergy);
        const Blocks blocks = blockLevels(e, late.block, noiseEnergy);
        const Line next = fitBetween(blocks, late.line, late.noise + kLateTop_dB, late.noise + kLateBottom_dB, late.noise);
        if (next.n < 3 || !(next.slope < 0) || next.slope > overall.slope / kLateSlopeRatio ||
            next.slope < overall.slope * kLateSlopeRatio)
            break;
        late.line = next;
        const double cross = std::clamp((late.noise - next.intercept) / next.slope, 0.0, duration);
        const bool settled = std::abs(cross - late.cross) < std::max(1.0 / cellRate, 1e-3 * late.cross);
        late.cross = cross;
        if (settled)
            break;
    }
    return late;
}

// The late line stands in for the data only where the data has come down to the noise (the decay adds 3 dB at the
// crossing): a crossing at which the response still lies kSupportedEnd_dB above its noise is the line's, not the
// data's, and the decay ends further on, where the data does come down, so that clarity, centre time and support
// keep the response's own energy before it. In cells, read in steps of `block`.
std::int64_t supportedDecayEnd(const Energy& e, double cross_s, std::int64_t block, double noise_dB)
{
    const std::int64_t length = e.size();
    std::int64_t cells = std::clamp<std::int64_t>(std::llround(cross_s * e.fs / static_cast<double>(e.cell)), 1, length);
    while (cells < length && e.level(e.mean(cells, std::min(length, cells + block))) > noise_dB + kSupportedEnd_dB)
        cells += block;
    return std::min(cells, length);
}

// A tail that has come down to the samples' rounding is the file's floor, however its level goes on: rounded without
// dither, a sound below one step falls into exact zeros ever faster, which reads as a decay cut short. Read over the
// stretch (without the band filter's fall at the very end) where it holds enough blocks to tell a floor from a decay.
bool atTheRounding(const Energy& e, const Stretch& stretch, double roundingNoise)
{
    return stretch.level.size() >= kStretchBlocksNeeded &&
           e.level(e.mean(stretch.from, stretch.from + static_cast<std::int64_t>(stretch.level.size()) * stretch.block)) <=
               roundingFloorLevel_dB(roundingNoise);
}

// Where the stretch past the crossing is too short to tell a floor from a decay: a floor reached late lies above where
// the decay above it leads (by more than its mean level scatters in the band); a response cut while it still decays
// lies on that line, and one faded out lies below it. Where even that cannot tell, the floor is the reading that
// claims less (its fits keep their margin above it) - if the band can show a floor at all there: for as long as its
// shortest decay (B d >= 4), and over a tenth of the response at least (a few milliseconds at the end of a short
// response are its decay's end). The stretch begins at the crossing; the floor is read from cell `from`; the band's
// own level ends at cell `levelEnd`.
// The decay is the slower of the late line (`decay`) and the line through all the preliminary intervals from the
// loudest to the crossing: a line fitted to a few decibels of a long decay in a short file can fall far faster than
// the decay does, and the decay's own end would then lie above it like a floor.
bool floorReachedLate(const Energy& e, const Blocks& preliminary, std::size_t loudest, Line decay, double cross_s,
                      std::int64_t from, const Stretch& stretch, std::int64_t levelEnd, double shortestDecay_s)
{
    Regression shown;
    for (auto k = loudest; k < preliminary.t.size() && preliminary.t[k] < cross_s; ++k)
        shown.add(preliminary.t[k], preliminary.level[k]);
    const Line whole = shown.line();
    if (whole.n >= 3 && whole.slope > decay.slope && whole.slope < 0)
        decay = whole;
    const double t1 = static_cast<double>(e.samples(0, from)) / e.fs;
    const double above_dB = e.level(e.mean(from, stretch.end)) -
                            e.level(lineMean(decay, t1, static_cast<double>(e.samples(0, stretch.end)) / e.fs));
    const double floor_s = static_cast<double>(e.samples(stretch.from, levelEnd)) / e.fs;
    const double scatter_dB = levelDeviation_dB(static_cast<double>(e.samples(from, e.size())) / e.fs, shortestDecay_s);
    const double duration = static_cast<double>(e.samples()) / e.fs;
    return above_dB >= kUnclearFloorAbove_dB + kUnclearFloorDeviations * scatter_dB &&
           floor_s >= std::max(shortestDecay_s, kUnclearFloorShare * duration);
}

// The analysis of the energy from time zero on (digital silence at its end already taken off). `responseCliff`,
// `responseFade`: the cells where the response itself stops at a cliff and where a fade over its end begins
// (DecayCells::cliff, DecayCells::fade), -1 where it does not.
DecayAnalysis analyse(const Energy& whole, std::int64_t start, double shortestDecay_s, double filterDelay_s,
                      std::int64_t responseCliff, std::int64_t responseFade, double roundingNoise)
{
    DecayAnalysis result;
    result.start = start;
    result.decayEnd = start;
    const Energy e = firstCells(whole, responseFade > 0 ? std::min(responseFade, fadedEnd(whole)) : fadedEnd(whole));
    const bool faded = responseFade > 0 && e.size() == std::min(responseFade, whole.size());
    const double peak = e.peak;
    if (!(peak > 0) || !std::isfinite(peak) || !std::isfinite(e.total))
        return result;
    const std::int64_t length = e.size(); // cells
    const double fs_Hz = e.fs;
    const double cellRate = fs_Hz / static_cast<double>(e.cell);
    const double duration = static_cast<double>(e.samples()) / fs_Hz;
    const std::int64_t lastTenth = length - std::max<std::int64_t>(1, length / 10);

    // Preliminary: 10 ms intervals, noise from the last tenth, line from the peak down to 10 dB above noise.
    double noise = e.level(e.mean(lastTenth, length));
    // Intervals no shorter than the band's filter needs to settle: shorter ones of a narrow band scatter so much
    // that the loudest lies far above the decay, and the line from there is far too steep.
    const std::int64_t m0 = std::clamp<std::int64_t>(std::llround(std::max(kRiseInterval_s, kPreliminarySettle * shortestDecay_s) * cellRate),
                                                     1, std::max<std::int64_t>(1, length / 10));
    const Blocks preliminary = blockLevels(e, m0);
    Line line = fitBlocks(preliminary, 1e300, noise + kRiseAboveNoise_dB);
    // A response that stops at a cliff holds nothing past it in any band but the floor that follows. The band's filter
    // spreads the fall over its ring-down, and a short sound before it (a gate after 50 ms, in the 63 Hz octave) looks
    // like a decay of the filter's speed; what the band holds is what lies before the cliff. Held to it only where the
    // band's own level past the cliff shows nothing above that floor (a band whose decay goes on there, below a
    // broadband floor that hides it, keeps its decay). A band that holds no decay there holds the sound up to the
    // cliff and its filter's ringing after it, also where the sound is too short for any line: nothing goes on past
    // that but the floor.
    auto soundEnd = [&](std::int64_t cliffCell) { return endOfRinging(start + e.samples(0, cliffCell), shortestDecay_s, fs_Hz); };
    auto cutAtCliff = [&](std::int64_t cliffCell, const Line& above) {
        DecayAnalysis cut = analyseCut(firstCells(e, cliffCell), start, above, shortestDecay_s);
        if (!cut.holdsDecay())
            cut.soundEnd = soundEnd(cliffCell);
        return cut;
    };
    const bool heldToTheResponseCliff = responseCliff > 0 && holdsOnlyAFloor(e, responseCliff, shortestDecay_s);
    // The band's last half shortest decay is its filter's fall after the last sample, not the response's level; a
    // cliff is looked for in blocks of half that fall, or kCliffBlock_s.
    const auto halfShortest = static_cast<std::int64_t>(std::ceil(kFilterFall * shortestDecay_s * cellRate));
    const std::int64_t cliffBlock = std::max((halfShortest + 1) / 2, static_cast<std::int64_t>(std::ceil(kCliffBlock_s * cellRate)));
    if (line.n < 2 || !(line.slope < 0)) {
        // Too short a sound for any line; where a hum or a band's own floor hides the response's cliff, the band's
        // levels may still show it.
        const std::int64_t ownCliff = heldToTheResponseCliff ? responseCliff
                                                             : cliffAt(e, std::pow(10.0, noise / 10.0), cliffBlock, shortestDecay_s, length);
        if (ownCliff > 0)
            result.soundEnd = soundEnd(ownCliff);
        return result;
    }
    if (heldToTheResponseCliff)
        return cutAtCliff(responseCliff, line);
    double cross = std::clamp((noise - line.intercept) / line.slope, 0.0, duration);

    // The decay from the peak down to near the noise: each late line is a part of it.
    const Line overall = line;
    const LateLine late = lundeby(e, overall, cross, noise, lastTenth);
    line = late.line;
    cross = late.cross;
    noise = late.noise;
    const std::int64_t m = late.block;
    const std::int64_t noiseFrom = noiseStart(e, line, cross, lastTenth);
    // A noise floor is steady: from the crossing on its level stays nearer level than the decay's fall (the decay
    // adds 3 dB at the crossing, half a decibel 10 dB past it), while a response cut while it still decays keeps
    // falling up to its end. Decided on the stretch itself, against the late line or the decay as a whole,
    // whichever falls slower (a line fitted to few blocks of a short response can fall far faster than its decay).
    const auto crossCells = std::clamp<std::int64_t>(static_cast<std::int64_t>(cross * cellRate), 0, length - 1);
    // A gated sound, or a tone switched off, stops at a cliff and the floor follows: the Schroeder curve integrated
    // back from the cliff is no decay. What the response holds is what lies before the cliff, cut there.
    // The floor is looked for up to the noise's start (and the few blocks that show it lasts): a decay has reached its
    // noise by then, and the search costs no more than the decay is long.
    const std::int64_t cliff = cliffAt(e, std::pow(10.0, noise / 10.0), cliffBlock, shortestDecay_s,
                                       std::max(noiseFrom, crossCells) + 6 * cliffBlock);
    if (cliff > 0)
        return cutAtCliff(cliff, overall);
    const double decaySlope_dBps = std::max(line.slope, overall.slope);
    const Stretch stretch = stretchLevels(e, crossCells, std::max(crossCells, length - halfShortest), halfShortest,
                                          shortestDecay_s);
    Ending ending = howItEnds(e, stretch, decaySlope_dBps, shortestDecay_s);
    if (ending != Ending::Floor && atTheRounding(e, stretch, roundingNoise))
        ending = Ending::Floor;
    if (ending == Ending::Decaying)
        return analyseCut(e, start, overall, shortestDecay_s, faded);
    const auto loudest = static_cast<std::size_t>(std::max_element(preliminary.level.begin(), preliminary.level.end()) -
                                                  preliminary.level.begin());
    if (ending == Ending::Unclear &&
        !floorReachedLate(e, preliminary, loudest, Line{decaySlope_dBps, lineAt(line, cross) - decaySlope_dBps * cross},
                          cross, std::min(noiseFrom, lastTenth), stretch, length - halfShortest, shortestDecay_s))
        return analyseCut(e, start, overall, shortestDecay_s, faded);

    result.valid = true;
    result.noiseFloor = true;
    // A floor bends the levels up: from the loudest interval to the end (the filter's fall before it left out) they
    // follow a curve that flattens out better than a line, by more than their scatter makes of it by chance. A decay
    // cut while it still decays follows a line; where its slope was read from the first few decibels of a narrow
    // band, far too steep (a long decay in a short file), the stretch after a crossing put early looks level beside
    // it. Read as a cut, a floor the levels do not show would let the fits reach into it; read as a floor, the fits
    // keep their margin above it, and the INR above it is what the decay shows at least.
    result.floorShown = upwardBend(preliminary, loudest, static_cast<double>(e.samples(0, length - halfShortest)) / fs_Hz,
                                   levelDeviation_dB(static_cast<double>(m0 * e.cell) / fs_Hz, shortestDecay_s)) >=
                        kFloorBendDeviations;
    // The noise is what lies under a fade at the very end: the fade is none.
    if (stretch.end < length && stretch.end > noiseFrom)
        noise = e.level(e.mean(noiseFrom, stretch.end));
    result.peak_dB = e.level(e.peak);
    result.lineSlope_dBps = line.slope;
    result.lineLevel_dB = line.intercept;
    result.noiseEnergy = std::pow(10.0, noise / 10.0);
    result.INR_dB = line.intercept - noise;
    const std::int64_t decayCells = supportedDecayEnd(e, cross, m, noise);
    result.decayEnd = start + e.samples(0, decayCells);
    result.ringingEnd = endOfRinging(result.decayEnd, shortestDecay_s, fs_Hz);
    result.tailEnergy = result.lineEnergySum(result.decayEnd, -1, fs_Hz);
    CurveInput in;
    in.decayCells = decayCells;
    in.noiseUnder = result.noiseEnergy;
    in.shortestDecay_s = shortestDecay_s;
    in.filterDelay_s = filterDelay_s;
    // The loudest preliminary interval lies at or above the decay line where it starts (the intervals' scatter
    // lifts the loudest of them); the carry-back over the filter's delay on top.
    in.shownAboveNoise_dB = *std::max_element(preliminary.level.begin(), preliminary.level.end()) - noise -
                            overall.slope * filterDelay_s + kUnshownRange_dB;
    // Where a fade ends the response, its noise was read where the fade may already have taken it kFadeLeft_dB down:
    // the INR above a floor the levels do not show is bounded that much lower.
    in.noiseReadLow_dB = faded && !result.floorShown ? kFadeLeft_dB : 0;
    in.scatterShare = scatterShare(preliminary, cross, noise + kRiseAboveNoise_dB, static_cast<double>(m0 * e.cell) / fs_Hz,
                                   shortestDecay_s);
    fitCurve(e, in, noise, result);
    return result;
}

} // namespace

DecayAnalysis analyseDecay(std::span<const float> band, double fs_Hz, std::int64_t start, DecayWorkspace* workspace)
{
    DecayAnalysis none;
    none.start = none.decayEnd = start;
    if (!(fs_Hz > 0) || start < 0 || static_cast<std::int64_t>(band.size()) <= start)
        return none;
    std::vector<float> squares(band.size() - static_cast<std::size_t>(start));
    for (std::size_t i = 0; i < squares.size(); ++i)
        squares[i] = band[static_cast<std::size_t>(start) + i] * band[static_cast<std::size_t>(start) + i];
    DecayCells cells;
    cells.cells = squares;
    cells.start = start;
    cells.fs_Hz = fs_Hz;
    return analyseDecay(cells, workspace);
}

namespace {

// Digital silence at the end (a tail the user silenced, or samples below half a step) is no noise floor: the
// response ends at its last sound, so that the noise is found where there is some and the late line carries the
// decay past a cut. The cells up to the last sound, and the samples in the last of them.
struct Sounding {
    std::size_t cells = 0;
    std::int64_t cell = 1;
    std::int64_t lastCell = 0;
    std::int64_t samples() const { return cells == 0 ? 0 : static_cast<std::int64_t>(cells - 1) * cell + lastCell; }
};

Sounding sounding(const DecayCells& energy)
{
    Sounding s;
    s.cell = energy.cellSamples;
    s.cells = energy.cells.size();
    while (s.cells > 0 && energy.cells[s.cells - 1] == 0.0f)
        --s.cells;
    s.lastCell = s.cells == energy.cells.size() ? energy.lastCellSamples : energy.cellSamples;
    return s;
}

bool usable(const DecayCells& energy)
{
    return energy.fs_Hz > 0 && energy.start >= 0 && energy.cellSamples >= 1 && !energy.cells.empty();
}

Energy soundingEnergy(const DecayCells& energy, const Sounding& s, DecayWorkspace& behind)
{
    if (behind.size() < s.cells + 1)
        behind.resize(s.cells + 1);
    Energy e(energy.cells.first(s.cells), std::span<double>(behind).first(s.cells + 1), energy.cellSamples,
             s.lastCell, energy.fs_Hz);
    e.floor = std::max(e.peak * 1e-25, DBL_MIN); // 250 dB below the peak: digital silence stays finite
    return e;
}

} // namespace

DecayAnalysis analyseDecay(const DecayCells& energy, DecayWorkspace* workspace)
{
    DecayAnalysis none;
    none.start = none.decayEnd = energy.start;
    if (!usable(energy))
        return none;
    const Sounding s = sounding(energy);
    // Sound that digital silence ends sooner than the band's filter could show a decay: an impulse.
    none.impulse = s.samples() > 0 && s.cells < energy.cells.size() && s.samples() < energy.shortestDecay_s * energy.fs_Hz;
    if (none.impulse || s.cells == 0)
        return none;
    DecayWorkspace own;
    const Energy e = soundingEnergy(energy, s, workspace ? *workspace : own);
    auto cell = [&](std::int64_t sample) { return sample > energy.start ? (sample - energy.start) / energy.cellSamples : -1; };
    return analyse(e, energy.start, energy.shortestDecay_s, energy.filterDelay_s, cell(energy.cliff), cell(energy.fade),
                   energy.roundingNoise);
}

namespace {

// The floor is read where Lundeby's method starts, from the last tenth.
std::int64_t cliffOf(const Energy& e, std::int64_t block)
{
    const std::int64_t lastTenth = e.size() - std::max<std::int64_t>(1, e.size() / 10);
    return cliffAt(e, e.mean(lastTenth, e.size()), block, 0.0, e.size());
}

// Reads the unfiltered energy with `read(e, block)`, block: the least block in cells; false where the response holds
// no sound to read.
template <typename Read>
bool readUnfiltered(const DecayCells& unfiltered, DecayWorkspace* workspace, Read read)
{
    if (!usable(unfiltered))
        return false;
    const Sounding s = sounding(unfiltered);
    if (s.cells == 0)
        return false;
    DecayWorkspace own;
    const Energy e = soundingEnergy(unfiltered, s, workspace ? *workspace : own);
    if (!(e.peak > 0) || !std::isfinite(e.total))
        return false;
    read(e, static_cast<std::int64_t>(std::ceil(kCliffBlock_s * e.fs / static_cast<double>(e.cell))));
    return true;
}

// The sample index of a cell, -1 for none.
std::int64_t sampleOf(const DecayCells& unfiltered, const Energy& e, std::int64_t cell)
{
    return cell > 0 ? unfiltered.start + e.samples(0, cell) : -1;
}

} // namespace

ResponseEnding responseEnding(const DecayCells& unfiltered, DecayWorkspace* workspace)
{
    ResponseEnding ending;
    readUnfiltered(unfiltered, workspace, [&](const Energy& e, std::int64_t block) {
        ending.cliff = sampleOf(unfiltered, e, cliffOf(e, block));
        ending.fade = sampleOf(unfiltered, e, fadeStart(e, block, unfiltered.roundingNoise));
        ending.inRounding = endsInRounding(e, block, unfiltered.roundingNoise);
    });
    return ending;
}

} // namespace vemra::dsp

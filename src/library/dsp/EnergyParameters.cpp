/*
 * Sums a band's squared samples over windows measured from time zero, for clarity, centre time,
 * support and strength. The constructor fixes the sample boundaries a window can use. addSquares
 * must then receive samples in rising position, recording the running energy as each boundary is
 * passed, and finish() records the rest; after that, sum() reads any window as a difference of two
 * recorded sums. Past the decay end a noise energy per sample is taken off. Where the decay line
 * continues, its fitted energy stands in for what lies past the measured end.
 */
#include "library/dsp/EnergyParameters.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace vemra::dsp {
namespace {

std::optional<double> ratio_dB(std::optional<double> num, std::optional<double> den)
{
    if (!num || !den || !(*num > 0) || !(*den > 0))
        return std::nullopt;
    const double r = 10.0 * std::log10(*num / *den);
    return std::isfinite(r) ? std::optional<double>(r) : std::nullopt;
}

} // namespace

// The end is the sound's own end where one is set, else the measured end of a valid decay, else
// the whole length; the ringing noise and the continued line apply only to a valid decay without a
// sound end.
BandEnergy::BandEnergy(std::int64_t length, double fs_Hz, std::int64_t timeZero, double delay_s,
                       const DecayAnalysis& decay, std::span<const std::int64_t> extraSamples)
    : length_(length), fs_(fs_Hz), zero_(timeZero), delay_s_(delay_s), decay_(decay),
      end_(decay.soundEnd >= 0 ? std::clamp<std::int64_t>(decay.soundEnd, 0, length_)
           : decay.valid       ? decay.measuredEnd(length_)
                               : length_),
      decayEnd_(decay.valid && decay.soundEnd < 0 ? std::clamp<std::int64_t>(decay.decayEnd, 0, end_) : end_),
      ringingNoise_(decay.valid && decay.noiseFloor && decay.soundEnd < 0 ? decay.noiseEnergy : 0.0),
      lineContinues_(decay.valid && decay.soundEnd < 0), holdsDecay_(decay.holdsDecay())
{
    // Every boundary a window can use is clamped into [time zero, end] by sum(), so that is where sums are kept.
    auto keep = [&](std::int64_t n) {
        // A boundary left negative (boundary() of an infinite time) keeps nothing; it stands for
        // an open end.
        if (zero_ >= 0 && n >= 0)
            markAt_.push_back(std::clamp(n, std::min(zero_, end_), end_));
    };
    keep(zero_);
    keep(decayEnd_);
    keep(end_);
    for (double t : kStandardLimits_s)
        keep(boundary(t));
    for (std::int64_t n : extraSamples)
        keep(n);
    // prefix() searches these sorted with binary search, and each mark is filled once as samples
    // pass it, so duplicates are dropped.
    std::sort(markAt_.begin(), markAt_.end());
    markAt_.erase(std::unique(markAt_.begin(), markAt_.end()), markAt_.end());
    markSum_.assign(markAt_.size(), 0.0);
}

BandEnergy::BandEnergy(std::span<const float> band, double fs_Hz, std::int64_t timeZero, double delay_s,
                       const DecayAnalysis& decay, std::span<const std::int64_t> extraSamples)
    : BandEnergy(static_cast<std::int64_t>(band.size()), fs_Hz, timeZero, delay_s, decay, extraSamples)
{
    // Samples go in their order, one per position, as addSquares' mark filling requires.
    for (std::size_t i = 0; i < band.size(); ++i)
        add(static_cast<std::int64_t>(i), double(band[i]) * band[i]);
    finish();
}

void BandEnergy::addSquares(std::int64_t first, std::int64_t step, const float* values, std::int64_t stride,
                            std::int64_t count, double scale)
{
    // Past the last mark, with no zero or end still ahead, a run takes every remaining sample.
    constexpr std::int64_t kNone = std::numeric_limits<std::int64_t>::max();
    for (std::int64_t k = 0; k < count;) {
        const std::int64_t p = first + k * step;
        // A mark's sum is the energy of the samples before it, taken as soon as the first sample
        // at or past it arrives.
        while (nextMark_ < markAt_.size() && p >= markAt_[nextMark_])
            markSum_[nextMark_++] = running_;
        // The run of samples before the next boundary: a mark, time zero or the decay end.
        std::int64_t limit = nextMark_ < markAt_.size() ? markAt_[nextMark_] : kNone;
        if (p < zero_)
            limit = std::min(limit, zero_);
        else if (p < end_)
            limit = std::min(limit, end_);
        // Counts samples at positions before the limit: with p 10, step 4 and limit 20, (20 - 10 +
        // 3) / 4 gives 3 (10, 14, 18).
        const std::int64_t run = limit == kNone ? count - k : std::min(count - k, (limit - p + step - 1) / step);
        const float* v = values + k * stride;
        double sum = 0;
        // Runs stop at zero and end, so a whole run lies inside or outside the decay range.
        if (holdsDecay_ && p >= zero_ && p < end_) {
            double moment = 0;
            for (std::int64_t j = 0; j < run; ++j) {
                const double x = v[j * stride];
                sum += x * x;
                moment += static_cast<double>(j) * x * x;
            }
            // Each sample's position is p + j step, so the sum of position times square splits
            // into p times the sum plus step times the sum of j times the square.
            moment_ += scale * (static_cast<double>(p) * sum + static_cast<double>(step) * moment);
        } else {
            // Only the centre time reads the moment, and a band without a decay has none: its energy alone (the
            // strength) is summed, often to the end of the response. Four squares are taken at once; the sum keeps
            // the samples' order.
            std::int64_t j = 0;
            for (; j + 4 <= run; j += 4) {
                const double a = v[j * stride], b = v[(j + 1) * stride], c = v[(j + 2) * stride],
                             d = v[(j + 3) * stride];
                const double aa = a * a, bb = b * b, cc = c * c, dd = d * d;
                sum += aa;
                sum += bb;
                sum += cc;
                sum += dd;
            }
            for (; j < run; ++j) {
                const double x = v[j * stride];
                sum += x * x;
            }
        }
        running_ += scale * sum;
        k += run;
    }
}

void BandEnergy::finish()
{
    // Marks beyond the last sample get the full energy.
    while (nextMark_ < markAt_.size())
        markSum_[nextMark_++] = running_;
}

bool BandEnergy::covers(std::int64_t n) const
{
    if (zero_ < 0)
        return true; // nothing to keep: every window has no value anyway
    // Clamped as sum() clamps a boundary, so a true result means sum() can read it.
    const std::int64_t c = std::clamp(n, std::min(zero_, end_), end_);
    return std::binary_search(markAt_.begin(), markAt_.end(), c);
}

std::optional<double> BandEnergy::prefix(std::int64_t n) const
{
    const auto it = std::lower_bound(markAt_.begin(), markAt_.end(), n);
    // Only kept boundaries have a sum; any other window boundary gives no value.
    if (it == markAt_.end() || *it != n)
        return std::nullopt;
    return markSum_[static_cast<std::size_t>(it - markAt_.begin())];
}

std::int64_t BandEnergy::boundary(double t_s) const
{
    // Time zero and anything before it both map to time zero itself; an infinite time gives -1,
    // which sum() reads as an open end.
    if (t_s <= 0)
        return zero_;
    if (!std::isfinite(t_s))
        return -1;
    // The filter's delay is added in; e.g. fs 48 kHz, delay 2 ms, t 50 ms gives zero + 2496.
    return zero_ + std::llround((t_s + delay_s_) * fs_);
}

std::optional<double> BandEnergy::sum(std::int64_t from, std::int64_t to) const
{
    if (zero_ < 0)
        return std::nullopt;
    const std::int64_t measuredFrom = std::min(std::max(from, zero_), end_);
    // A negative end means to the measured end, plus the line when it continues.
    const std::int64_t measuredTo = to < 0 ? end_ : std::min(std::max(to, measuredFrom), end_);
    const auto a = prefix(measuredFrom), b = prefix(measuredTo);
    if (!a || !b)
        return std::nullopt;
    // Only the part of the window past the decay end carries the ringing noise, taken per sample
    // and never below 0 in total.
    const auto ringingPart = std::max<std::int64_t>(0, measuredTo - std::max(measuredFrom, decayEnd_));
    double s = std::max(*b - *a - ringingNoise_ * static_cast<double>(ringingPart), 0.0);
    if (lineContinues_ && (to < 0 || to > end_)) {
        const std::int64_t lineFrom = std::max(from, end_);
        if (to < 0 || to > lineFrom)
            s += decay_.lineEnergySum(lineFrom, to, fs_);
    }
    return s;
}

std::optional<double> BandEnergy::energy(double from_s, double to_s) const
{
    if (!(fs_ > 0) || zero_ < 0 || !(to_s > from_s))
        return std::nullopt;
    const std::int64_t from = boundary(from_s);
    const std::int64_t to = boundary(to_s);
    // A window starting past what can be summed has no energy; with the line continuing, that is
    // the response's length.
    if (from >= (lineContinues_ ? length_ : end_))
        return std::nullopt;
    if (!lineContinues_ && to > end_) // an open end stops at the end of what is measured
        return std::nullopt;
    return sum(from, to);
}

std::optional<double> BandEnergy::clarity_dB(double te_s) const
{
    if (!(te_s > 0) || !holdsDecay_)
        return std::nullopt;
    // Early energy over everything after te; e.g. te 0.05 gives the 50 ms clarity.
    return ratio_dB(energy(0, te_s), energy(te_s, std::numeric_limits<double>::infinity()));
}

std::optional<double> BandEnergy::centreTime_s() const
{
    if (!(fs_ > 0) || zero_ < 0 || zero_ >= length_ || !holdsDecay_)
        return std::nullopt;
    // The origin, in fractional samples, is time zero moved by the filter's delay, so the moment
    // is taken about it.
    const double origin = zero_ + delay_s_ * fs_;
    const auto measured = sum(zero_, end_);
    if (!measured)
        return std::nullopt;
    double total = *measured;
    // The noise under the filter's ringing past the decay end is taken off the energy (sum), and off its moment.
    const std::int64_t ringingFrom = std::max(zero_, decayEnd_);
    // The noise moment is the noise per sample times the count times the mean position, (first +
    // last) / 2.
    const double ringingNoiseMoment = end_ > ringingFrom ? ringingNoise_ * static_cast<double>(end_ - ringingFrom) *
                                                               static_cast<double>(ringingFrom + end_ - 1) / 2
                                                         : 0.0;
    double moment = moment_ - ringingNoiseMoment - origin * total;
    if (lineContinues_) {
        total += decay_.lineEnergySum(end_, -1, fs_);
        moment += decay_.lineMomentSum(end_, origin, fs_);
    }
    if (!(total > 0))
        return std::nullopt;
    // The energy's centre lies after time zero in any room; one before it (the filter's delay taken off a band
    // whose energy is all in the filter's own rise) is no centre time of the response.
    const double ts = moment / total / fs_;
    return std::isfinite(ts) && ts >= 0 ? std::optional<double>(ts) : std::nullopt;
}

std::optional<double> BandEnergy::support_dB(SupportKind kind) const
{
    if (!holdsDecay_)
        return std::nullopt;
    // Late spans 100 ms to 1 s, Early 20 to 100 ms and any other kind 20 ms to 1 s, each against
    // the first 10 ms.
    const double from = kind == SupportKind::Late ? 0.100 : 0.020;
    const double to = kind == SupportKind::Early ? 0.100 : 1.000;
    return ratio_dB(energy(from, to), energy(0, 0.010));
}

std::optional<double> BandEnergy::strengthEnergy(std::int64_t endSample) const
{
    if (!(fs_ > 0) || zero_ < 0 || zero_ >= length_ || endSample <= zero_)
        return std::nullopt;
    // An end at or past the decay end, with the line continuing, is summed open, to the line's
    // end.
    const std::int64_t to = lineContinues_ && endSample >= decayEnd_ ? -1 : std::min(endSample, end_);
    const auto e = sum(zero_, to);
    return e && *e > 0 && std::isfinite(*e) ? e : std::nullopt;
}

} // namespace vemra::dsp

#pragma once
// Decay analysis of one band-filtered channel: Schroeder backward integration with Lundeby's iterative noise
// truncation and compensation, and the least-squares line fits of the decay times.
//
// Lundeby's method (Lundeby, Vigran, Bietz, Vorlaender 1995) finds the noise level of the squared response, the
// late decay line and their crossing point. The response is integrated from time zero to the crossing point (the
// decay end); the energy the late line carries beyond it is added as the compensation, so that the noise does
// not bend the Schroeder curve. Fits on the curve: EDT 0..-10 dB, T10 -5..-15, T20 -5..-25, T30 -5..-35 dB;
// each decay time is -60 dB over the line's slope, with the signed Pearson correlation of level against time
// (about -1 for a clean decay).
//
// The noise energy under the decay is subtracted before integrating, so the curve stays straight down to the
// crossing point. A fit is valid when the curve reaches the bottom of its range before the decay end and that
// bottom lies clear of the noise: ISO 3382-1 asks for it 10 dB above the noise (an INR of 45 dB for T30, 35 dB for
// T20). The INR must reach |bottom| + kNoiseMargin_dB (2 dB less, so that a scatter-free response made with just the
// required INR does not fail by chance), and the bottom's height above the noise, read from the INR (less one of its
// deviations, INRDeviation_dB: a band's few degrees of freedom scatter it by about 20 / sqrt(B T) dB) and from
// Lundeby's late line where the fit reaches its bottom, must hold on average (DecayAnalysis.cpp, clearOfTheNoise).
// A fit reaching into the noise is invalid. So is one whose levels follow no room's decay: a Schroeder curve that
// falls ever faster over the range (ISO 3382-2 Annex B's non-linearity beyond what the band's scatter makes, with
// the lower half steeper and a start slower than the range: a room's direct sound makes its curve start steep,
// even where a late group of reflections steepens the range), or the line of a range below 0 dB carried back to
// time zero above the curve's start - what a tone switched off, a gated sound or a sweep recording gives.
// A tail that comes down to the samples' own rounding (16-bit values, Rounding.h) is the file's floor, whether its
// level holds or falls on into exact zeros.
// The INR is read from the Schroeder curve, which has integrated the whole decay: the energy per sample of the
// decay line it shows at the impulse start (its fall per sample there), over the noise; a late line fitted to a
// few blocks of a narrow band scatters by tens of decibels at time zero.
//
// Not every response ends in noise. One cut while it still decays (an edit, a simulation) would give Lundeby's
// method the decay's own end for a noise. A noise floor is steady: from the crossing on, its level falls far less
// than the decay above it, over a stretch long enough to show it; a response that keeps falling to its end has no
// noise floor (nor has one whose last tenth lies on the line of the decay above it). Its decay is measured up to
// the band filter's fall after the last sample (the last 2 / B seconds, B the band's width), nothing is taken off,
// the late line continues it, and the INR is the range its first and last fifth show, less their scatter: a lower
// bound. A fit needs that range, not the fall of the filter or the late line past the end. A tail the window edit
// faded out (far below where the stretch before it leads) is taken off first, whether it faded the noise or the
// decay. Digital silence at the end is no noise either: the response ends at its last sound. A fit whose decay
// time the band's filter cannot resolve is invalid (DecayCells::shortestDecay_s). A sound that stops at a cliff -
// it comes down to its floor as fast as the band's filter lets it, after a level that fell far slower or not at
// all (a gate, a tone switched off) - is a response cut at the cliff, whatever floor follows. A band filter spreads
// such a fall over its own ring-down, where a short sound before it looks like a decay of the filter's speed; where
// the response itself stops at a cliff (DecayCells::cliff), a band whose level past it is only its floor is cut
// there too. A floor the levels do not bend into (a narrow band's few decibels of a long decay in a short file look
// much the same) is read for the fits' sake, but the INR above it is only a lower bound (floorShown).
// The late line replaces the data (in the compensation and in the energy parameters) only past a decay end where
// the data has come down to the noise.
// Energies are in squared sample units per sample. No Qt; any thread.
#include "library/dsp/LargeBuffer.h"

#include <cstdint>
#include <span>
#include <vector>

namespace vemra::dsp {

inline constexpr double kNoiseMargin_dB = 8.0;
// Sound is a decay only when it rises above its noise: its loudest stretches of kRiseInterval_s must lie at least
// kRiseAboveNoise_dB above the noise floor, or no decay line can be drawn down to there.
inline constexpr double kRiseAboveNoise_dB = 10.0;
inline constexpr double kRiseInterval_s = 0.010;

struct LineFit {
    double decayTime_s = 0;
    double correlation = 0; // signed Pearson r of level against time
    bool valid = false;
};

struct DecayAnalysis {
    // A decay above the noise was found: decayEnd, the late line, tailEnergy, INR and SNR hold results.
    bool valid = false;
    // The decay meets a noise floor inside the response. Without one the response ends - cut, or faded out by a
    // window - before its decay meets any noise: no noise is measured (noiseEnergy 0), decayEnd is where the
    // response's own decay ends (a fade's start), the late line carries the curve past it, the INR is the range
    // the decay shows, and the fits need no margin above a noise.
    bool noiseFloor = false;
    // The levels show the floor: they bend up into it by more than their scatter makes by chance. A floor they do not
    // show (a narrow band's few decibels of a long decay in a short file look much the same) is read for the fits'
    // sake - they keep their margin above it - but what lies under it is not known: the INR is at least what it reads,
    // and there is no SNR.
    bool floorShown = false;
    std::int64_t start = 0;      // time zero, sample index
    std::int64_t decayEnd = 0;   // exclusive end of the usable decay (crossing of late line and noise)
    double noiseEnergy = 0;      // mean energy per sample of the noise floor
    double lineLevel_dB = 0;     // late decay line at time zero: energy per sample, dB re 1
    double lineSlope_dBps = 0;   // its slope (negative), dB per second
    double peak_dB = 0;          // the loudest energy per sample (in cells), dB re 1: no decay shows more range
    double tailEnergy = 0;       // energy of the late line from decayEnd on (the compensation)
    double INR_dB = 0;           // the decay line at the impulse start minus the noise level (see above); without
                                 // a floor, the range the decay shows
    double INRDeviation_dB = 0;  // one deviation of the INR above a floor: the scatter of a band's few degrees of
                                 // freedom (0 without a band filter or a floor)
    double SNR_dB = 0;           // compensated decay energy over the noise energy of the same duration
    LineFit edt, t10, t20, t30;
    // A band that holds no decay whose sound stops where the response stops at a cliff, with nothing but the floor
    // past it: where its energy (forward filtered) ends, the cliff and the band filter's ringing after it (a sample
    // index); -1 for any other band. Nothing continues such a band past it, neither the floor nor a late line.
    std::int64_t soundEnd = -1;
    // Where the band's energy (forward filtered) of a decay is measured to, a sample index: the band filter, run
    // forward, carries the energy before the decay end on past it, as after a cliff - into the floor, a fade or what
    // is left of the response. A floor's noise under that stretch is taken off, and the late line carries on from
    // its end. 0 where no decay was found.
    std::int64_t ringingEnd = 0;
    // No decay, but the response is over - digital silence follows - before the band's filter could show one (a
    // unit impulse, a response far shorter than the filter's own decay): a perfect channel in this band, whose
    // modulation transfer is that of the filter alone.
    bool impulse = false;

    // A decay the parameters can rest on: found, with the range (above its noise, if there is one) that the
    // shortest fit, EDT, needs, and with that fit (a decay faster than the filter resolves is the filter's). A
    // band that holds none has no clarity, definition, centre time, support or modulation transfer.
    bool holdsDecay() const;
    // The INR and SNR are bounded by a noise floor. Without one (cut, faded, or followed by digital silence) the
    // INR is only the range the decay shows - at least that much - and there is no SNR.
    bool noiseBounded() const { return valid && noiseFloor; }
    // The INR and SNR are measured: bounded by a floor the levels show.
    bool noiseMeasured() const { return noiseBounded() && floorShown; }

    // Where the band's energy (forward filtered) is measured to in a response of `length` samples: ringingEnd, within
    // the response and never before the decay end.
    std::int64_t measuredEnd(std::int64_t length) const;
    // Energy per sample of the late line at sample index n.
    double lineEnergy(std::int64_t n, double fs_Hz) const;
    // Energy of the late line summed over samples [from, to) (to < 0: to infinity), from >= decayEnd.
    double lineEnergySum(std::int64_t from, std::int64_t to, double fs_Hz) const;
    // Sum over samples [from, infinity) of (n - origin) * lineEnergy(n), from >= decayEnd.
    double lineMomentSum(std::int64_t from, double origin, double fs_Hz) const;
};

// The squared band from time zero on, summed over cells of `cellSamples` samples: cells[k] holds the energy of
// samples [start + k cellSamples, start + (k + 1) cellSamples); the last cell holds `lastCellSamples` samples
// (the response ends there). A band filtered at a reduced rate fills a cell with the energies of its samples
// inside it, each standing for as many full-rate samples as the rate was reduced.
struct DecayCells {
    std::span<const float> cells;
    std::int64_t cellSamples = 1;
    std::int64_t lastCellSamples = 1;
    std::int64_t start = 0;
    double fs_Hz = 0;
    // Decay times below this are the band filter's, not the room's: their fits are invalid (0: no limit).
    double shortestDecay_s = 0;
    // The band filter's energy delay: time-reversed filtering shows the room's energy this much early, so the
    // decay line at the impulse start (the INR) is read this much before the band's time zero (0: no filter).
    double filterDelay_s = 0;
    // Where the response itself stops at a cliff (responseEnding, a sample index), -1 where it does not. Past it the
    // band holds nothing but the floor that follows; where its level there shows that, its decay ends at the cliff.
    std::int64_t cliff = -1;
    // Where a fade the window edit laid over the end of the response begins (responseEnding, a sample index), -1 where
    // there is none. The fade is neither noise nor decay in any band: every band's decay ends before it.
    std::int64_t fade = -1;
    // The energy per sample of the samples' rounding noise in the band (Rounding.h), 0 where it is not known. A tail
    // that comes down to it holds nothing the samples resolve: it is the file's floor, whether or not it keeps
    // falling into exact zeros.
    double roundingNoise = 0;
};

// Analyses band[start..] (the band-filtered channel in time order; decay analysis filters time-reversed).
// Silence, a start outside the signal, a response too short to hold a decay, or one that never rises 10 dB
// above its noise give valid == false and all fits invalid; no value is ever NaN or infinite.
// workspace: optional scratch memory reused between calls (saves allocating it for every band).
using DecayWorkspace = std::vector<double, LargeBufferAllocator<double>>;
DecayAnalysis analyseDecay(std::span<const float> band, double fs_Hz, std::int64_t start,
                           DecayWorkspace* workspace = nullptr);
// The same from the band's energy in cells (the channel analysis keeps no filtered band, only its energy).
DecayAnalysis analyseDecay(const DecayCells& energy, DecayWorkspace* workspace = nullptr);

// Where a response stops at a cliff and where a fade over its end begins, both read from its
// unfiltered energy in cells, as sample indices; -1 for what it does not show. A cliff: the level comes down from
// 20 dB and more above the floor that follows to that floor within two milliseconds, and had fallen far slower
// before, or not at all - a gate, or a tone switched off; the cliff lies where the floor begins. A room's decay
// reaches its noise gradually. A band filter spreads such a fall over its own ring-down (several milliseconds to a
// few hundred), where a sound of a few tens of milliseconds is hidden in it; the response itself shows it. A fade the
// window edit laid over the end: the level falls ever faster to nothing at the end, far below where a room's decay,
// which never falls faster later than before, would lead (a band's own levels scatter too much to tell where a long
// fade begins after a short floor). Where the samples are rounded (the cells' roundingNoise), a fade that takes the
// level down to their rounding, where they show nothing more, dithered or not, is read from the level above it.
struct ResponseEnding {
    std::int64_t cliff = -1;
    std::int64_t fade = -1;
    // The response ends in its rounding (DecayCells::roundingNoise): it shows nothing there, neither a fade nor none.
    bool inRounding = false;
};
ResponseEnding responseEnding(const DecayCells& unfiltered, DecayWorkspace* workspace = nullptr);

} // namespace vemra::dsp

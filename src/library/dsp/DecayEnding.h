#pragma once
// How a band's decay ends: faded out by the window edit, in a noise floor, or still decaying where the response
// stops; and the range a response without a floor shows. Internal to the decay analysis; no Qt, any thread.
#include "library/dsp/DecayEnergy.h"

#include <cstdint>
#include <vector>

namespace vemra::dsp::decay {

// Where a response the window edit faded out ends (the fade taken off); e.size() when it was not faded.
std::int64_t fadedEnd(const Energy& e);

enum class Ending { Floor, Decaying, Unclear };

// The least number of blocks a stretch tells a floor from a decay by.
inline constexpr std::size_t kStretchBlocksNeeded = 4;

// The levels of cells [from, to) - from the crossing of the late line with the noise on - in blocks of `block`
// cells, those of a fade at the very end left out; `end`: where such a fade begins (e.size() where there is none),
// the noise lies before it.
struct Stretch {
    std::int64_t from = 0, block = 1, end = 0;
    std::vector<double> t, level;
};
// `shortest`: the least block, in cells; shortestDecay_s: the band filter's shortest decay (4 / B), 0 without one.
Stretch stretchLevels(const Energy& e, std::int64_t from, std::int64_t to, std::int64_t shortest, double shortestDecay_s);

// Whether the level of the stretch stays steady like a noise floor's, or falls like the decay (`decaySlope_dBps`),
// or cannot tell. shortestDecay_s: the band filter's shortest decay (4 / B), 0 without a band filter.
Ending howItEnds(const Energy& e, const Stretch& stretch, double decaySlope_dBps, double shortestDecay_s);

// The cell where a decay stops at a cliff - it falls to its noise (mean energy per sample) within two blocks of
// `block` cells (the band filter's fall), far faster than the level fell before (from its loudest block on, too) or
// than the band's filter lets a decay fall (shortestDecay_s, 0 without a filter) - and the floor begins; -1 where it
// comes down to the noise as a decay does. Only cells [0, to) are searched: a decay reaches its noise by its
// crossing with the noise.
std::int64_t cliffAt(const Energy& e, double noiseEnergy, std::int64_t block, double shortestDecay_s, std::int64_t to);

// How far the levels of blocks [from, ..) up to until_s bend up - as a decay that runs into a floor does - in
// deviations of the bend: the quadratic term of their least-squares parabola over its standard error, read from
// their scatter about the parabola, and no less than `scatter_dB` per block. 0 for fewer than six blocks.
double upwardBend(const Blocks& b, std::size_t from, double until_s, double scatter_dB);

// Whether cells [from, end) hold only a floor from their start: their first stretch (the band's shortest decay, 10
// ms at least, half of them at most) lies no further above their later half than a floor's level scatters; false
// where they are too short to show it.
bool holdsOnlyAFloor(const Energy& e, std::int64_t from, double shortestDecay_s);

// The cell where a fade the window edit laid over the end of the response begins, -1 where there is none: read from
// the unfiltered energy in blocks of at least `block` cells (a band's own levels scatter too much to place it). The
// response ends where the fade has taken kFadeLeft_dB off at most.
inline constexpr double kFadeLeft_dB = 1.5;
// roundingNoise: the energy per sample of the samples' rounding noise (Rounding.h), 0 where it is not known.
std::int64_t fadeStart(const Energy& e, std::int64_t block, double roundingNoise);
// Whether the last of fadeStart's blocks holds nothing the samples resolve (within kRoundingFloorAbove_dB of their
// rounding noise, Rounding.h): the end neither shows a fade nor denies one.
bool endsInRounding(const Energy& e, std::int64_t block, double roundingNoise);

// The range (dB) a response without a floor shows at least, its parts at least `settle` cells long; carried to the
// response's end, or only to its last part's centre where `toTheEnd` is false: where the response ends because a fade
// begins to show, its last part may already be the start of the fade, or a floor too short under it to be read.
double rangeShown(const Energy& e, std::int64_t settle, double shortestDecay_s, bool toTheEnd = true);

} // namespace vemra::dsp::decay

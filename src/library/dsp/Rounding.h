#pragma once
// The resolution of the samples. Samples are in 16-bit units (a step is 1); rounding them to whole steps adds an
// error spread evenly over one step, whose energy per sample is 1 / 12, white over the band 0..fs / 2. Below about
// that level a sound rounded without dither turns into a few stray steps among zeros, and its level falls away
// faster than the sound did. No Qt; any thread.
#include "library/dsp/Bands.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace vemra::dsp {

inline constexpr double kRoundingNoise = 1.0 / 12.0;
// A noise at most this far above the samples' rounding noise is their rounding: dithered with one step of triangular
// dither it lies 4.8 dB above the rounding alone, and a tail falling into zeros below it.
inline constexpr double kRoundingFloorAbove_dB = 6;

// The highest level (dB re one squared step per sample) of a noise that is the samples' rounding, dithered or not,
// for a rounding noise of that energy per sample; far below every level where it is not known (0).
inline double roundingFloorLevel_dB(double roundingNoise)
{
    return 10.0 * std::log10(std::max(roundingNoise, DBL_MIN)) + kRoundingFloorAbove_dB;
}

// The energy per sample of the rounding noise that a band passes (its width over half the sample rate; all of it
// without a band filter).
inline double roundingNoiseInBand(int band, double fs_Hz)
{
    return kRoundingNoise * std::clamp(2.0 * bandWidth_Hz(band, fs_Hz) / fs_Hz, 1e-12, 1.0);
}

} // namespace vemra::dsp

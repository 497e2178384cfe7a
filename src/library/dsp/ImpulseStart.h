#pragma once
// The start of an impulse response after ISO 3382-1: the first sample whose energy comes within 20 dB of the
// peak's, searched from the beginning up to the peak (the direct sound). Broadband, on the unfiltered samples with
// their offset line taken off (Offset.h).
// No Qt; any thread.
#include "library/dsp/Offset.h"

#include <cstdint>
#include <span>

namespace vemra::dsp {

// Sample index of the start; -1 when there is no start (empty or all-zero signal). Float samples, or the 16-bit
// samples of a response (the same start as their float values), at fs_Hz samples per second.
std::int64_t impulseStartIso(std::span<const float> x, double fs_Hz);
std::int64_t impulseStartIso(std::span<const std::int16_t> x, double fs_Hz);
// The same with the samples' offset line fitted already (offsetLine(x, fs_Hz)).
std::int64_t impulseStartIso(std::span<const std::int16_t> x, const OffsetLine& line);

} // namespace vemra::dsp

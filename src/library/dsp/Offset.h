#pragma once
// The offset and drift of a channel that carry no sound: a constant or slowly drifting voltage that a converter
// or preamplifier adds to the whole recording. Left in, it is a step where the sound begins and ends, which a band
// filter turns into a ring-down of its own (read as the room's decay, or as a floor), and a level that shifts
// the impulse start. The analysis reads the samples with the least-squares line through the sounding stretch
// taken off.
//
// The sounding stretch runs from the first to the last sample that is not exactly 0: digital silence before and
// after it stays exactly 0 and changes nothing, bit for bit (the line is fitted with indices counted from the
// stretch's first sample). The line is fitted where the channel is quiet rather than where it sounds, so that the
// sound's own slow swings are not taken for an offset; a line below a 16-bit step (samples are in 16-bit units)
// is nothing the samples hold and is left in, as is the line of a stretch too short to tell an offset from the
// sound (a lone impulse).
// No Qt; any thread.
#include <cstdint>
#include <span>

namespace vemra::dsp {

struct OffsetLine {
    std::int64_t first = 0; // the stretch's first sample
    std::int64_t end = 0;   // one past its last (end <= first: nothing to take off)
    double offset = 0;      // the line's value at `first`
    double drift = 0;       // per sample

    bool none() const { return end <= first; }
    // The line at sample i of the stretch.
    double at(std::int64_t i) const { return offset + drift * static_cast<double>(i - first); }
    // Sample i with the line taken off (x the sample's value as it stands).
    float without(double x, std::int64_t i) const
    {
        return static_cast<float>(i < first || i >= end ? x : x - at(i));
    }
};

// The stretches shorter than this keep their samples: the mean of a few samples is their sound, not an offset.
inline constexpr std::int64_t kShortestOffsetStretch = 4096;

OffsetLine offsetLine(std::span<const float> x);
OffsetLine offsetLine(std::span<const std::int16_t> x);

} // namespace vemra::dsp

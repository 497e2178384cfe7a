#pragma once
// The offset and drift of a channel that carry no sound: a constant or slowly drifting voltage that a converter
// or preamplifier adds to the whole recording. Left in, it is a step where the sound begins and ends, which a band
// filter turns into a ring-down of its own (read as the room's decay, or as a floor), and a level that shifts
// the impulse start. The analysis reads the samples with a line taken off the sounding stretch: the offset and
// drift the samples show, and nothing they do not.
//
// The sounding stretch runs from the first to the last sample that is not exactly 0: digital silence before and
// after it stays exactly 0 and changes nothing, bit for bit (the line counts from the stretch's first sample).
// A part the user silenced inside it (a run of exact zeros as long as one of the blocks below) carries no offset
// either: it stays exactly 0 and is left out of the fit.
// The samples are judged in blocks of a few milliseconds, each block's mean weighted by how little sound moves it,
// so that the line rests on where the channel is quiet (before the sound and in its floor) and the sound's own
// slow swings hardly count. Where the blocks follow one line within their own scatter, that line is taken off
// (their level alone where they show no slope). Where they scatter about it more, the blocks are given the extra
// scatter they show (a floor of rumble or 1/f noise moves the means of neighbouring blocks together, and a
// recorded response starts at its direct sound, with no quiet blocks before it): the line through them, so
// widened, is taken off, except at an end whose own nearest blocks follow a line to a level apart from it (a hum,
// a slow wander, an offset settling away after the recording starts: what the band filters see of those are the
// steps at the stretch's ends), where that level is taken off and the line between the two levels in between.
// Nothing is taken off where neither end's level lies clear of 0 by three standard errors, and a level without a
// drift that does not lie so clear of a whole number of 16-bit steps is that number: a constant added to the
// samples moves what is taken off by just that, and an offset of whole steps leaves them as they were. A stretch
// of fewer than 4 blocks (a lone impulse) keeps its samples. Spans are durations, the same at any rate.
// No Qt; any thread.
#include <cstdint>
#include <span>
#include <vector>

namespace vemra::dsp {

struct OffsetLine {
    std::int64_t first = 0; // the stretch's first sample
    std::int64_t end = 0;   // one past its last (end <= first: nothing to take off)
    float offset = 0;       // the line's value at `first`
    float drift = 0;        // per sample
    // The parts the user silenced inside the stretch, from..end - 1 each, in order: they read as 0.
    struct Silence {
        std::int64_t from, end;
    };
    std::vector<Silence> silenced;

    bool none() const { return end <= first; }
    // The line at sample i of the stretch. Float arithmetic on the distance from the stretch's first sample (exact
    // up to 2^24 samples; the longest response has 2^22): the same samples behind any number of zeros read the same,
    // bit for bit.
    float at(std::int64_t i) const { return offset + drift * static_cast<float>(i - first); }
};

// The line of samples x at fs_Hz samples per second (its spans are durations, the same at any rate).
OffsetLine offsetLine(std::span<const float> x, double fs_Hz);
OffsetLine offsetLine(std::span<const std::int16_t> x, double fs_Hz);

// Samples from..from + count - 1 of x as floats into out, with the line taken off inside its stretch (outside it
// and in its silenced parts they are exactly 0 and stay so); reversed: the last first.
void readWithout(const OffsetLine& line, std::span<const float> x, std::int64_t from, std::int64_t count, float* out,
                 bool reversed = false);
void readWithout(const OffsetLine& line, std::span<const std::int16_t> x, std::int64_t from, std::int64_t count,
                 float* out, bool reversed = false);

} // namespace vemra::dsp

// Fades the window edit lays over the end of a response, and decays of a few modes whose beats only look like one.
#include "support/ResponseGenerator.h"
#include "support/RingingModes.h"

#include <gtest/gtest.h>

#include <numbers>
#include <vector>

namespace ts = vemra::testsupport;

namespace {

// Six equal modes 4 Hz apart from 1 kHz up, their phases drawn from `seed`.
std::vector<ts::Mode> sixModes(std::uint64_t seed)
{
    ts::Random random(seed);
    std::vector<ts::Mode> modes;
    for (int k = 0; k < 6; ++k)
        modes.push_back({1000.0 + 4 * k, 5773.5, 2 * std::numbers::pi * random.uniform()});
    return modes;
}

} // namespace

// Modes that beat rise and fall again to the end; a fade falls ever faster to nothing. In the first blocks of these
// decays a beat rises: the short lines through that rise lead far above every later block, so that each block after
// it lies below where they lead, and the median of those blocks far below the line through the same rise - read as a
// fade over 87-94 % of the response, and no band kept a decay. Past every such start the levels dip 8-15 dB under
// the peaks around them, where a fade's blocks lie within their scatter of its upper hull (a recorded hall's faded
// floor: 4 dB at most): the fade, if any, begins after the last dip. None of these is faded: the broadband response
// and the 1 kHz octave and third octave measure the decay to the end, T20 and T30 within 1.5 % of those of the modes'
// energy carried on past it.
TEST(Fades, ModesThatBeatAfterARiseAreNoFade)
{
    const struct {
        const char* name;
        std::vector<ts::Mode> modes;
        double fs, length_s;
    } rows[] = {
        // the second mode at half the first's amplitude: blocks 6 dB above the chord under them, the start walked
        // back to block 13 of 100, the blocks past it 23 dB below the line before it in their median
        {"two modes 2 Hz apart", {{1000, 10000, 0}, {1002, 5000, 2}}, 48000, 2.0},
        // the start walked back to block 6 or 7, the median 40-100 dB below
        {"six modes, seed 106, 1.4 s", sixModes(106), 48000, 1.4},
        {"six modes, seed 106, 1.7 s", sixModes(106), 48000, 1.7},
        {"six modes, seed 107", sixModes(107), 44100, 1.7},
        {"six modes, seed 109", sixModes(109), 96000, 2.0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        ts::expectMeasuredToTheEnd(row.modes, 2.0, row.fs, row.length_s, 0.015);
    }
}

// Every band below an eighth of the rate is decimated through the half-band filter, and a pass feeds it in pieces of
// whatever size the pass reads. Long pieces are summed many outputs side by side, short ones one output at a time:
// both must give the same samples, bit for bit, or a band would depend on how the samples were handed over.
#include "library/dsp/Halfband.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

using namespace vemra::dsp;

namespace {

TEST(HalfbandDecimator, PiecesOfAnySizeDecimateAsTheWhole)
{
    std::mt19937 random(11);
    std::normal_distribution<float> sample(0.0f, 1000.0f);
    std::vector<float> x(1013);
    for (float& v : x)
        v = sample(random);
    for (int phase : {0, 1}) {
        const halfband::Decimated whole = halfband::decimate(x, phase, 5);
        for (std::size_t piece : {std::size_t(1), std::size_t(3), std::size_t(9), std::size_t(40)}) {
            SCOPED_TRACE("phase " + std::to_string(phase) + ", pieces of " + std::to_string(piece));
            HalfbandDecimator d(phase, 5);
            std::vector<float> out;
            for (std::size_t from = 0; from < x.size(); from += piece)
                d.push(std::span<const float>(x).subspan(from, std::min(piece, x.size() - from)), out);
            d.finish(out);
            EXPECT_EQ(d.firstOutput(), whole.first);
            EXPECT_TRUE(out == whole.samples);
        }
    }
}

} // namespace

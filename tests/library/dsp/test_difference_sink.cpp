// Where a response ends in a fade is read again from the energy of its samples' differences in cells: a difference
// summed into the neighbouring cell, one lost where the samples are handed over in pieces, or a sum taken in another
// order moves the fade's start. So the cells are checked exactly against a sample-by-sample sum in the samples'
// order, with the samples handed over in pieces that fall anywhere in a cell.
#include "library/dsp/DifferenceSink.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

using namespace vemra::dsp;

namespace {

struct Case {
    const char* name;
    int shift;          // cells of 2^shift samples
    std::int64_t zero;  // time zero: the first sample handed over
    std::int64_t chunk; // handed over this many at a time
};

TEST(DifferenceSink, SumsEachCellsDifferencesInTheSamplesOrder)
{
    const Case cases[] = {
        {"cells of 16, whole blocks", 4, 0, 4096},
        {"cells of 16, pieces across cells", 4, 5, 13},
        {"cells of 32, one sample at a time", 5, 3, 1},
        {"cells of one sample", 0, 7, 6},
        {"cells of 64, pieces shorter than four", 6, 64, 3},
    };
    std::mt19937 random(3);
    std::normal_distribution<float> sample(0.0f, 1000.0f);
    std::vector<float> x(1001);
    for (float& v : x)
        v = sample(random);
    const auto n = static_cast<std::int64_t>(x.size());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Sample i of x lies at position zero + i; the first has no neighbour before it.
        const auto cellCount = static_cast<std::size_t>(((n - 1) >> c.shift) + 1);
        std::vector<double> sums(cellCount, 0.0);
        for (std::int64_t i = 1; i < n; ++i) {
            const double d = x[static_cast<std::size_t>(i)] - x[static_cast<std::size_t>(i - 1)];
            sums[static_cast<std::size_t>(i >> c.shift)] += d * d;
        }
        std::vector<float> cells(cellCount, -1.0f);
        DifferenceSink sink(cells, c.zero, c.shift);
        for (std::int64_t from = 0; from < n; from += c.chunk)
            sink.take(BandSamples{x.data() + from, 1, std::min(c.chunk, n - from), c.zero + from, 1, 1});
        sink.finish();
        for (std::size_t k = 0; k < cellCount; ++k)
            EXPECT_EQ(cells[k], static_cast<float>(sums[k])) << "cell " << k;
    }
}

} // namespace

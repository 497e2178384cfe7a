#pragma once
// A response's unfiltered energy in the cells of 16 samples the channel analysis hands over, for tests that give the
// decay analysis that energy directly.
#include "library/dsp/DecayAnalysis.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace vemra::testsupport {

struct UnfilteredCells {
    std::vector<float> energy;
    dsp::DecayCells cells;
    // The energy per sample energyAt(i) of samples i in [zero, n), summed into cells from `zero` on.
    UnfilteredCells(std::int64_t n, double fs, std::int64_t zero, const std::function<double(std::int64_t)>& energyAt);
    // The squares of the samples x from `zero` on.
    UnfilteredCells(const std::vector<float>& x, double fs, std::int64_t zero);
    // cells.cells points into energy: a copy would point into the original.
    UnfilteredCells(const UnfilteredCells&) = delete;
    UnfilteredCells& operator=(const UnfilteredCells&) = delete;
};

} // namespace vemra::testsupport

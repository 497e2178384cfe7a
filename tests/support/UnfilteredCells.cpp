/*
 * Sums a response's energy per sample into cells of 16 samples from `zero` on and fills the
 * DecayCells that describe those cells.
 */
#include "support/UnfilteredCells.h"

namespace vemra::testsupport {

UnfilteredCells::UnfilteredCells(std::int64_t n, double fs, std::int64_t zero,
                                 const std::function<double(std::int64_t)>& energyAt)
{
    constexpr std::int64_t kCell = 16;
    // The count rounds up: 40 samples after zero give 3 cells, and the last holds 8 samples, as
    // lastCellSamples works out.
    energy.assign(static_cast<std::size_t>((n - zero + kCell - 1) / kCell), 0.0f);
    for (std::int64_t i = zero; i < n; ++i)
        energy[static_cast<std::size_t>((i - zero) / kCell)] += static_cast<float>(energyAt(i));
    cells.cells = energy;
    cells.cellSamples = kCell;
    cells.lastCellSamples = (n - zero) - static_cast<std::int64_t>(energy.size() - 1) * kCell;
    cells.start = zero;
    cells.fs_Hz = fs;
}

UnfilteredCells::UnfilteredCells(const std::vector<float>& x, double fs, std::int64_t zero)
    : UnfilteredCells(static_cast<std::int64_t>(x.size()), fs, zero, [&](std::int64_t i) {
          const float v = x[static_cast<std::size_t>(i)];
          return static_cast<double>(v * v);
      })
{
}

} // namespace vemra::testsupport

#pragma once
// The pieces the decay analysis is made of (DecayAnalysis.cpp, DecayEnding.cpp): least-squares lines, the squared
// band summed in cells with their sums from the end, and mean levels over blocks of cells. Internal to the decay
// analysis; no Qt, any thread.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <span>
#include <vector>

namespace vemra::dsp::decay {

struct Line {
    double slope = 0, intercept = 0, r = 0;
    int n = 0;
    double meanX = 0, meanY = 0; // the centroid of the fitted points, where the line is best known
};

class Regression {
public:
    void add(double x, double y)
    {
        ++n_;
        sx_ += x;
        sy_ += y;
        sxx_ += x * x;
        syy_ += y * y;
        sxy_ += x * y;
    }
    Line line() const
    {
        Line l;
        l.n = n_;
        if (n_ < 2)
            return l;
        const double vx = n_ * sxx_ - sx_ * sx_, vy = n_ * syy_ - sy_ * sy_, cxy = n_ * sxy_ - sx_ * sy_;
        if (!(vx > 0))
            return l;
        l.slope = cxy / vx;
        l.intercept = (sy_ - l.slope * sx_) / n_;
        l.meanX = sx_ / n_;
        l.meanY = sy_ / n_;
        l.r = vy > 0 ? std::clamp(cxy / std::sqrt(vx * vy), -1.0, 1.0) : 0.0;
        return l;
    }

private:
    int n_ = 0;
    double sx_ = 0, sy_ = 0, sxx_ = 0, syy_ = 0, sxy_ = 0;
};

// Squared response from time zero on in cells of `cell` samples, with the floor that keeps every level finite.
// Indices count cells. Every pass of the analysis sums stretches of cells (a block, the noise, the Schroeder
// curve), several for each Lundeby iteration: the energy behind each cell, summed once from the end, makes each
// such sum a difference. Summed from the end, each difference is exact to the energy that follows it, which in a
// decay is never far above the stretch itself (a sum from the start would lose a late stretch against the
// early energy), and a stretch of digital silence sums to exactly 0.
struct Energy {
    std::span<const float> cells;
    std::span<const double> behind; // behind[k]: energy of cells [k, end of the response); behind.size() > size()
    double fs = 0;
    std::int64_t cell = 1;     // samples per cell
    std::int64_t lastCell = 1; // samples in the last cell
    double peak = 0;           // largest energy per sample of one cell
    double total = 0;
    double floor = DBL_MIN;

    // behindStore: room for energies.size() + 1 values.
    Energy(std::span<const float> energies, std::span<double> behindStore, std::int64_t cellSamples,
           std::int64_t lastCellSamples, double fs_Hz)
        : cells(energies), behind(behindStore), fs(fs_Hz), cell(cellSamples), lastCell(lastCellSamples)
    {
        const std::size_t n = cells.size();
        double sum = 0;
        float loudest = 0; // of the full cells: one division for all of them
        behindStore[n] = 0;
        // The last cell apart, so that the loop over all the others asks nothing but their sum and their loudest.
        if (n > 0) {
            sum = cells[n - 1];
            behindStore[n - 1] = sum;
        }
        for (std::size_t k = n > 0 ? n - 1 : 0; k-- > 0;) {
            sum += cells[k];
            behindStore[k] = sum;
            loudest = std::max(loudest, cells[k]);
        }
        if (n > 0)
            peak = std::max(static_cast<double>(loudest) / static_cast<double>(cell),
                            static_cast<double>(cells[n - 1]) / static_cast<double>(lastCell));
        total = sum;
    }
    std::int64_t size() const { return static_cast<std::int64_t>(cells.size()); }
    // Samples in cells [from, to).
    std::int64_t samples(std::int64_t from, std::int64_t to) const
    {
        return to <= from ? 0 : (to - from) * cell - (to == size() ? cell - lastCell : 0);
    }
    std::int64_t samples() const { return samples(0, size()); }
    double sum(std::int64_t from, std::int64_t to) const
    {
        return to > from ? behind[static_cast<std::size_t>(from)] - behind[static_cast<std::size_t>(to)] : 0.0;
    }
    // Mean energy per sample of cells [from, to).
    double mean(std::int64_t from, std::int64_t to) const
    {
        return to > from ? sum(from, to) / static_cast<double>(samples(from, to)) : 0.0;
    }
    // Time of the centre of cells [from, to) in seconds from time zero.
    double centre(std::int64_t from, std::int64_t to) const
    {
        return (static_cast<double>(from * cell) + static_cast<double>(from * cell + samples(from, to)) - 1) / 2.0 / fs;
    }
    double level(double e) const { return 10.0 * std::log10(std::max(e, floor)); }
};

struct Blocks {
    std::vector<double> t, level;
};

// Mean levels over consecutive intervals of m samples (the last one may be shorter), times at their centres,
// with the noise energy per sample taken off (so that the noise does not bend the late decay line).
inline Blocks blockLevels(const Energy& e, std::int64_t m, double noise = 0)
{
    Blocks b;
    for (std::int64_t from = 0; from < e.size(); from += m) {
        const std::int64_t to = std::min(e.size(), from + m);
        b.t.push_back(e.centre(from, to));
        b.level.push_back(e.level(e.mean(from, to) - noise));
    }
    return b;
}

inline double lineAt(const Line& line, double t) { return line.intercept + line.slope * t; }

// How far a quantity drawn from d seconds of a band scatters (one deviation), given its scatter `k` over one degree
// of freedom: a band of width B holds B d of them, and its filter resolves decays down to shortestDecay_s = 4 / B.
// 0 without a band filter (shortestDecay_s 0), whose samples hold so many that nothing scatters.
inline double bandScatter(double k, double d_s, double shortestDecay_s)
{
    return shortestDecay_s > 0 && d_s > 0 ? k / std::sqrt(4.0 * d_s / shortestDecay_s) : 0.0;
}
// The mean level of a band-filtered noise over d seconds scatters by 4.34 dB over one degree of freedom.
inline double levelDeviation_dB(double d_s, double shortestDecay_s)
{
    return bandScatter(10.0 / std::log(10.0), d_s, shortestDecay_s);
}

// The cells of e up to `cells` (a cell boundary inside the response), as a response that ends there.
inline Energy firstCells(const Energy& e, std::int64_t cells)
{
    Energy cut = e;
    if (cells < e.size()) {
        cut.cells = e.cells.first(static_cast<std::size_t>(cells));
        cut.lastCell = e.cell;
        cut.total = e.sum(0, cells);
    }
    return cut;
}

} // namespace vemra::dsp::decay

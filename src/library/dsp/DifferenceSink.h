#pragma once
// The energy of the differences of neighbouring samples (the first sample's counts as none), summed into cells as
// the unfiltered samples are read: where a response ends in a fade, that is read again from them (a wander or a
// drift far below every band has none of them). The samples come side by side (stride 1) in time order, from
// `zero` on; cells[k] gets the differences of samples [zero + k 2^shift, zero + (k + 1) 2^shift), each cell summed
// in double in the samples' order and stored once (finish() stores the last).
// No Qt; a sink belongs to one read, on one thread.
#include "library/dsp/BandPass.h"

#include <cstdint>
#include <span>

namespace vemra::dsp {

class DifferenceSink final : public BandSink {
public:
    DifferenceSink(std::span<float> cells, std::int64_t zero, int shift) : cells_(cells), zero_(zero), shift_(shift) {}
    void take(const BandSamples& samples) override;
    void finish();

private:
    std::span<float> cells_;
    std::int64_t zero_;
    int shift_;
    std::int64_t index_ = -1; // the cell being summed
    double sum_ = 0;
    float previous_ = 0;
    bool started_ = false;
};

} // namespace vemra::dsp

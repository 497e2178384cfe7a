#include "library/dsp/DifferenceSink.h"

#include <algorithm>
#include <cassert>
#include <cstring>

namespace vemra::dsp {

// The samples are read once more only for this, which would cost about a band's filtering: a cell's run of
// differences is taken and squared four at a time, and only their sum, which must keep the samples' order, goes one
// by one.
void DifferenceSink::take(const BandSamples& s)
{
    assert(s.stride == 1 && s.step == 1); // the unfiltered samples, side by side at the full rate
    using v4f = float __attribute__((vector_size(16)));
    using v2d = double __attribute__((vector_size(16)));
    for (std::int64_t i = 0; i < s.count;) {
        const std::int64_t p = s.first + i;
        const std::int64_t index = (p - zero_) >> shift_;
        if (index != index_) {
            finish();
            index_ = index;
        }
        const std::int64_t run = std::min(s.count - i, zero_ + ((index + 1) << shift_) - p);
        const float* x = s.values + i;
        double sum = sum_;
        if (started_) {
            const double d = x[0] - previous_;
            sum += d * d;
        }
        started_ = true;
        std::int64_t j = 1;
        for (; j + 4 <= run; j += 4) {
            v4f now, before;
            std::memcpy(&now, x + j, sizeof now);
            std::memcpy(&before, x + j - 1, sizeof before);
            const v4f d = now - before;
            const v2d low = __builtin_convertvector(__builtin_shufflevector(d, d, 0, 1), v2d);
            const v2d high = __builtin_convertvector(__builtin_shufflevector(d, d, 2, 3), v2d);
            const v2d a = low * low, b = high * high;
            sum += a[0];
            sum += a[1];
            sum += b[0];
            sum += b[1];
        }
        for (; j < run; ++j) {
            const double d = x[j] - x[j - 1];
            sum += d * d;
        }
        sum_ = sum;
        previous_ = x[run - 1];
        i += run;
    }
}

void DifferenceSink::finish()
{
    if (index_ >= 0 && index_ < static_cast<std::int64_t>(cells_.size()))
        cells_[static_cast<std::size_t>(index_)] = static_cast<float>(sum_);
    sum_ = 0;
}

} // namespace vemra::dsp

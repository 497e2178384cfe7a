/*
 * Builds a response of modes beating under one decay and the exact energy of that response, then
 * checks that the decay analysis measures its T20 and T30 to its end. expectMeasuredToTheEnd gives
 * ringingModes' samples to ChannelAnalysis and compares each band's times with
 * referenceDecayTime_s run on ringingModesEnergy.
 */
#include "support/RingingModes.h"

#include "library/dsp/ChannelAnalysis.h"
#include "library/dsp/DecayAnalysis.h"
#include "support/ResponseGenerator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <string>

namespace vemra::testsupport {

std::vector<float> ringingModes(const std::vector<Mode>& modes, double T_s, double fs_Hz, double length_s,
                                std::int64_t zero)
{
    // The first `zero` samples stay silent and the modes follow; for example, zero 240 and 1 s at
    // 48 kHz give 48240 samples.
    std::vector<float> x(static_cast<std::size_t>(zero + std::llround(length_s * fs_Hz)), 0.0f);
    for (std::int64_t i = zero; i < static_cast<std::int64_t>(x.size()); ++i) {
        const double t = static_cast<double>(i - zero) / fs_Hz;
        double sum = 0;
        for (const Mode& m : modes)
            sum += m.amplitude * std::cos(2 * std::numbers::pi * m.f_Hz * t + m.phase);
        // The amplitude falls by 10^(-3t/T), so the energy falls by 60 dB in T.
        x[static_cast<std::size_t>(i)] = static_cast<float>(std::pow(10.0, -3 * t / T_s) * sum);
    }
    return x;
}

double ringingModesEnergy(const std::vector<Mode>& modes, double T_s, double t_s)
{
    std::complex<double> sum = 0;
    for (const Mode& m : modes)
        sum += std::polar(m.amplitude, 2 * std::numbers::pi * (m.f_Hz - modes[0].f_Hz) * t_s + m.phase);
    return std::pow(10.0, -6 * t_s / T_s) * std::norm(sum) / 2;
}

void expectMeasuredToTheEnd(const std::vector<Mode>& modes, double T_s, double fs_Hz, double length_s, double tolerance)
{
    constexpr std::int64_t kZero = 240;
    auto energy = [&](double t) { return ringingModesEnergy(modes, T_s, t); };
    // The reference integral runs to 1.5 T, so it keeps the energy carried on past length_s.
    const double t20 = referenceDecayTime_s(energy, -5, -25, 1.5 * T_s); // 90 dB down there
    const double t30 = referenceDecayTime_s(energy, -5, -35, 1.5 * T_s);
    dsp::ChannelAnalysis a(ringingModes(modes, T_s, fs_Hz, length_s, kZero), fs_Hz, kZero);
    for (int band : {-1, 6, 30}) {
        SCOPED_TRACE("band " + std::to_string(band));
        const dsp::DecayAnalysis* d = a.decay(band);
        ASSERT_TRUE(d);
        EXPECT_TRUE(d->t20.valid && d->t30.valid);
        if (d->t20.valid) {
            EXPECT_NEAR(d->t20.decayTime_s / t20, 1.0, tolerance);
        }
        if (d->t30.valid) {
            EXPECT_NEAR(d->t30.decayTime_s / t30, 1.0, tolerance);
        }
    }
}

} // namespace vemra::testsupport

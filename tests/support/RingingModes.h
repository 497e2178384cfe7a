#pragma once
// Modes of a room ringing together under one decay: a response whose level beats, and the check that the decay
// analysis measures it to its end.
#include <cstdint>
#include <vector>

namespace vemra::testsupport {

struct Mode {
    double f_Hz, amplitude, phase;
};

// The modes ringing under one decay of time T from sample `zero` on (silence before): cosines of the given
// frequencies, amplitudes (16-bit units) and phases, `length_s` long after `zero`.
std::vector<float> ringingModes(const std::vector<Mode>& modes, double T_s, double fs_Hz, double length_s,
                                std::int64_t zero);
// Their energy per sample t seconds after `zero`, the carrier averaged out: the decay times half the squared size of
// the modes' phasors' sum, which swings with their beats.
double ringingModesEnergy(const std::vector<Mode>& modes, double T_s, double t_s);

// Expects the broadband response of the modes stopped after length_s, and its 1 kHz octave and third octave (which
// hold modes near 1 kHz), to give a T20 and a T30 within `tolerance` (relative) of those of the modes' energy carried
// on past the stop.
void expectMeasuredToTheEnd(const std::vector<Mode>& modes, double T_s, double fs_Hz, double length_s, double tolerance);

} // namespace vemra::testsupport

// Steps 1 and 2: the least-distortion settings (a simulated-annealing search over the converter level and the four
// gains), the converter's peak there, and the tone level of the gain curves.
#include "calibration/frmCalCard.h"

#include "audio/AudioGlobals.h"
#include "audio/clsVolume.h"
#include "core/ErrorGuard.h"
#include "core/MessageTexts.h"
#include "core/NumberFormat.h"
#include "core/UiServices.h"
#include "library/Messages.h"
#include "library/api_calibration.h"

#include <QLabel>

#include <algorithm>
#include <cmath>
#include <functional>

namespace vemra {

namespace {

// The temperature falls from 50 by a factor of 0.9 per stage until it is no longer above 10:
// 50·0.9^15 ≈ 10.3 still runs, 50·0.9^16 ≈ 9.3 ends the loop, so a full search has 16 stages.
constexpr float kStartTemperature = 50.0f;
constexpr float kEndTemperature = 10.0f;
constexpr float kCooling = 0.9f;
// A stage ends at its 201st try or its 41st acceptance (the tests are '>'), so 16 stages make at
// most 16 × 201 = 3216 tries, which is kMaxSearchTries.
constexpr int kStageTries = 200;
constexpr int kStageAcceptances = 40;
// A try that beats nothing while T is under 0.3 times the temperature of the last restart sends
// the search back to the best point. From 50 this first happens at T = 50·0.9^12 ≈ 14.1. The next
// restart would need T under about 4.2, which is below the end, so a full search restarts once.
constexpr float kRestartRatio = 0.3f;
// The converter level is drawn only from the top quarter of the positive 16-bit range, and the
// gains from 1 up to full position.
constexpr std::int32_t kDacLow = 24576, kDacHigh = 32767;
constexpr std::int32_t kGainLow = 1, kGainHigh = kFullPosition;
constexpr float kEnoughSignal_dB = -40.0f;

// The program's one generator: the same fixed seed at every start, never reseeded.
constexpr std::uint32_t kSeed = 1994u;
// Function-local, so it is built on first use; restartRandomSequence reseeds it, which repeats the
// sequence from its start.
std::mt19937& generator()
{
    static std::mt19937 g(kSeed);
    return g;
}

QString n2(float value) { return FormatNumber(value, QStringLiteral("0.00")); }

struct Point {
    std::int32_t dac = 0, pm = 0, rm = 0, ps = 0, rs = 0;
};

} // namespace

QString frmCalCard::leastThdSettingsText() const
{
    return QStringLiteral("DAC=%1 Pm=%2 Rm=%3 Ps=%4 Rs=%5")
        .arg(mThdDAC)
        .arg(mPmGain)
        .arg(mRmGain)
        .arg(mPsGain)
        .arg(mRsGain);
}

void frmCalCard::restartRandomSequence() { generator().seed(kSeed); }

// The top 24 bits of a 32-bit draw, times 2^-24: a float in [0, 1) that is exact in 24 bits, so
// the largest value, 16777215/16777216, stays below 1.
float frmCalCard::uniform() { return float(generator()() >> 8) * (1.0f / 16777216.0f); }

bool frmCalCard::FindMinThd()
{
    bool started = true;
    guarded(
        "FindMinThd",
        [&] {
            // Without an Rm control (id -1), Rm stays 0 in every point and Rs starts at 16383
            // instead of full position; Rs is then drawn over the whole gain range.
            const bool hasRm = Rm->ControlID() != -1;
            Point current{kDacHigh, kFullPosition, kFullPosition, kFullPosition, hasRm ? kFullPosition : 16383};
            // The tone is stopped before its return code is looked at, so a failed start leaves no
            // signal playing.
            const std::int16_t code = PlayCalTone(current.dac, current.pm, current.rm, current.ps, current.rs);
            float thd = MeasureThd();
            StopCalSignal();
            if (code != 0) {
                HandleError(code);
                started = false;
                return;
            }
            Point candidate;
            // The start point stands as the best until a try beats it, so a restart always has a point to go to.
            mThdDAC = current.dac;
            mPmGain = current.pm;
            mRmGain = hasRm ? current.rm : 0;
            mPsGain = current.ps;
            mRsGain = current.rs;
            // best starts at 0 dB, not at the start point's reading, so only a try measuring below
            // 0 dB replaces the stored settings.
            float best = 0.0f;
            float T = kStartTemperature, Tr = kStartTemperature;
            int tries = 0, accepted = 0;
            // The bar counts stages: its maximum is log(0.2)/log(0.9) ≈ 15.3, and each stage's
            // value is log(T/50)/log(0.9), that is 0, 1, 2 and so on.
            setBarMax(std::log(kEndTemperature / kStartTemperature) / std::log(kCooling));
            // A draw around `from` within [lo, hi]; the redraws are bounded, then the nearest end is taken.
            auto draw = [&](std::int32_t from, double span, std::int32_t lo, std::int32_t hi) {
                for (int i = 0; i < kMaxRedraws; ++i) {
                    const double v = std::nearbyint(double(from) + (double(uniform()) - 0.5) * span);
                    if (v >= lo && v <= hi)
                        return std::int32_t(v);
                }
                return std::clamp(from, lo, hi);
            };
            while (T > kEndTemperature && !mAbort && !mFailed) {
                yieldOnce();
                setBarValue(std::log(T / kStartTemperature) / std::log(kCooling));
                const double scale = double(T / kStartTemperature);
                candidate.dac = draw(current.dac, scale * 32767, kDacLow, kDacHigh);
                candidate.ps = draw(current.ps, scale * 65535, kGainLow, kGainHigh);
                // Ps is drawn first so that Pm can be drawn no lower than it; with an Rm control,
                // Rs likewise never falls below Rm.
                candidate.pm = draw(current.pm, scale * 65535, candidate.ps, kGainHigh);
                if (hasRm) {
                    candidate.rm = draw(current.rm, scale * 65535, kGainLow, kGainHigh);
                    candidate.rs = draw(current.rs, scale * 65535, candidate.rm, kGainHigh);
                } else {
                    candidate.rs = draw(current.rs, scale * 65535, kGainLow, kGainHigh);
                }
                PlayCalTone(candidate.dac, candidate.pm, candidate.rm, candidate.ps, candidate.rs);
                float thd2 = MeasureThd();
                StopCalSignal();
                ++tries;
                // A new best goes into the members at once, so an abort or a give-up leaves the
                // best point found so far.
                if (thd2 < best) {
                    mThdDAC = candidate.dac;
                    mPmGain = candidate.pm;
                    mRmGain = candidate.rm;
                    mPsGain = candidate.ps;
                    mRsGain = candidate.rs;
                    best = thd2;
                    lblPrompt3->setText(QStringLiteral("minimum THD+N = ") + n2(thd2) + QStringLiteral(" dB"));
                } else if (T < float(kRestartRatio * Tr)) {
                    candidate = {mThdDAC, mPmGain, mRmGain, mPsGain, mRsGain};
                    thd2 = best;
                    Tr = T;
                }
                const float delta = thd2 - thd;
                const float r = uniform();
                // Metropolis acceptance: a lower reading is always taken, a higher one with
                // probability exp(-Δ/T). For example, a 5 dB rise is taken with about 0.90 at T =
                // 50 and 0.62 at T ≈ 10.3.
                if (delta < 0 || std::exp(-std::abs(delta) / T) > r) {
                    current = candidate;
                    thd = thd2;
                    ++accepted;
                }
                if (tries > kStageTries || accepted > kStageAcceptances) {
                    tries = accepted = 0;
                    T = kCooling * T;
                    CalLog(QStringLiteral("T=%1 THD=%2 ").arg(FormatNumber(T, QStringLiteral("0.0")), n2(best))
                           + leastThdSettingsText());
                    // A Yes sets mFailed, which ends the loop and makes the step return false;
                    // mAbort also ends the loop but does not by itself make the result false.
                    if (best > kEnoughSignal_dB) {
                        MessageRequest ask;
                        ask.text = MessageText(msg::CalibrationTooLittleSignal);
                        ask.title = QStringLiteral("Vemra - Calibration");
                        ask.icon = MsgIcon::Question;
                        ask.buttons = MsgButtons::YesNo;
                        ask.helpContext = msg::CalibrationTooLittleSignal;
                        ask.parent = this;
                        if (UiServices::get().messageBox(ask) == MsgResult::Yes)
                            mFailed = true;
                    }
                }
            }
            CalLog(mLineBreak);
            CalLog(QStringLiteral("THD=") + n2(best) + QLatin1Char(' ') + leastThdSettingsText());
        },
        std::function<void()>([] { StopCalSignal(); }));
    return started && !mFailed;
}

bool frmCalCard::MeasurePeakADC()
{
    guarded(
        "MeasurePeakADC",
        [&] {
            PlayCalTone(mThdDAC, mPmGain, mRmGain, mPsGain, mRsGain);
            // The peak is rounded and clamped into the 16-bit range, so 40000.4 gives 32767.
            mADCmax = std::int16_t(std::clamp(std::nearbyint(double(MeasurePeak())), -32768.0, 32767.0));
            StopCalSignal();
            CalLog(QStringLiteral("Amax=") + QString::number(mADCmax));
            CalLog(mLineBreak);
        },
        std::function<void()>([] { StopCalSignal(); }));
    return !mFailed;
}

bool frmCalCard::AdjustDAC()
{
    guarded(
        "AdjustDAC",
        [&] {
            setBarMax(float(mThdDAC) / 625.0f + 45.0f);
            float bestThd = 1000.0f;
            // A coarse-to-fine downward scan at full gains, with steps of 625, 125, 25, 5 and 1.
            // Each pass after the first covers ± the previous step around the best level so far.
            std::int32_t D = mThdDAC, lo = 0, s = 625;
            while (s >= 1 && !mAbort && !mFailed) {
                while (D >= lo && !mAbort && !mFailed) {
                    PlayCalTone(D, kFullPosition, kFullPosition, kFullPosition, kFullPosition);
                    const float thd = MeasureThd();
                    StopCalSignal();
                    CalLog(QStringLiteral("DAC=%1 THD=%2").arg(D).arg(n2(thd)));
                    yieldOnce();
                    // The comparison is a strict '<', so of equal readings the first one, at the
                    // higher level, is kept; the first reading always beats 1000.
                    if (thd < bestThd) {
                        bestThd = thd;
                        mToneDAC = D;
                    }
                    D -= s;
                    if (barMax() > barValue())
                        setBarValue(barValue() + 1);
                }
                // The window uses the old step before s shrinks. From 32767 the first pass
                // measures 32767, 32142 and so on down to 267, which is 53 levels. Each later pass
                // measures 11 levels unless 0 or 32767 clips the window, giving 53 + 44 levels
                // against a bar maximum of 52.4 + 45. After the pass at step 1, s = round(0.2) = 0
                // ends the scan.
                D = std::min(mToneDAC + s, std::int32_t(32767));
                lo = std::max(mToneDAC - s, std::int32_t(0));
                s = std::int32_t(std::nearbyint(s / 5.0));
            }
        },
        std::function<void()>([] { StopCalSignal(); }));
    return !mFailed;
}

} // namespace vemra

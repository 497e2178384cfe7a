// The measurement a user makes first, following the README without a sound card: the program's virtual room,
// measured with the measurement window's defaults, read as the document reads it.
#include "ApiRig.h"

#include "library/api.h"
#include "library/dsp/Bands.h"
#include "library/sound/BackendFactory.h"

#include <cmath>
#include <string>

using namespace vemra;
using namespace vemra::sound;
using namespace vemra::sound::test;

namespace {

class VirtualRoomMeasurement : public ApiRig {
protected:
    // The window's defaults: MLS of order 14 at 48 kHz (listed as 0.34 s), one average, the omni receiver (one
    // channel), no source filter.
    static constexpr int kOrder = 14;
    static constexpr std::int32_t kRate = 48000;
    // Every band of the room decays by 60 dB in 0.3 s (its reflections' envelope, BackendFactory.cpp).
    static constexpr double kRoomT_s = 0.30;
    // The ISO table shows a T30 only above this impulse-to-noise ratio (ISO 3382-1), measured or a lower bound.
    static constexpr float kT30Inr_dB = 45;
};

} // namespace

// The room is the same every run; only the card's noise differs, and after the MLS's gain it lies far below one
// 16-bit step, so the runs differ by single steps in a few dozen samples. A reading that such steps flip is no
// reading of the room: the T30 the ISO table shows must be there in each octave from 125 Hz to 4 kHz in (nearly)
// every run, and right. The file ends where the room's reflections end (0.3 s, 60 dB down), in exact zeros; the
// narrow octaves' levels scatter by several decibels about their decay up to there, and that is no fade. Twenty
// runs tell a reading that holds in all but one from one that fails in every other run.
TEST_F(VirtualRoomMeasurement, ShowsT30FromTheOctave125HzTo4kHzInNearlyEveryRun)
{
    constexpr int kRuns = 20;
    constexpr std::int16_t kOctave125Hz = 3, kOctave4kHz = 8;
    int complete = 0;
    std::string missing;
    for (int run = 1; run <= kRuns; ++run) {
        SCOPED_TRACE("run " + std::to_string(run));
        VirtualCardConfig config = virtualRoom();
        config.seed = static_cast<std::uint32_t>(run);
        config.inputs = 1; // the omni receiver's one channel: the second input's room would only cost time
        install(config);
        std::string file;
        ASSERT_EQ(measure(1, kOrder, kRate, 1, file), 0);
        WaveHeader header;
        writeFileNameField(header, file);
        ASSERT_EQ(GetWaveHeader(header), Ok);
        ASSERT_EQ(OpenWave(header), Ok);
        bool all = true;
        for (std::int16_t band = kOctave125Hz; band <= kOctave4kHz; ++band) {
            RTResult rt;
            CalcRT(0, header, band, rt);
            if (!isTrue(rt.T30valid) || std::abs(rt.INR) < kT30Inr_dB) {
                all = false;
                missing += " run " + std::to_string(run) + " at " + dsp::bandLabel(band) + " Hz (INR "
                           + std::to_string(rt.INR) + " dB)";
                continue;
            }
            // The fixed reflections scatter the octaves' decays by a few per cent around the envelope's.
            EXPECT_NEAR(rt.T30, kRoomT_s, 0.1 * kRoomT_s) << dsp::bandLabel(band) << " Hz";
        }
        complete += all ? 1 : 0;
        CloseWave(header);
        files::removeTempFile(file);
    }
    EXPECT_GE(complete, kRuns - 1) << "T30 missing:" << missing;
}

// The program's virtual card as the sound-card calibration hears it through its line input: the converter pair
// alone, flat through the audio band like a pair as sold; and, once the calibration's cable is out again, the room
// through the microphone preamplifier plugged into that input.
#include "library/dsp/Fft.h"
#include "library/sound/BackendFactory.h"
#include "library/sound/VirtualCard.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>

using namespace vemra;
using namespace vemra::sound;

namespace {

// Plays one impulse and keeps what input 1 records.
class ImpulseRecorder final : public AudioCallback {
public:
    static constexpr std::int64_t kAt = 1000;
    static constexpr double kAmplitude = 0.5;
    std::vector<double> recorded;

    void process(const float* in, float* out, int frames, bool) noexcept override
    {
        for (int i = 0; i < frames; ++i, ++frame_) {
            out[2 * i] = out[2 * i + 1] = frame_ == kAt ? float(kAmplitude) : 0.0f;
            if (recorded.size() < recorded.capacity())
                recorded.push_back(in[2 * i]);
        }
    }

private:
    std::int64_t frame_ = 0;
};

} // namespace

TEST(VirtualLine, ThePairIsFlatWithinATenthOfADecibelThroughTheAudioBand)
{
    VirtualCardConfig config = virtualRoom();
    config.line.noiseRms = 0;
    auto gains = std::make_shared<VirtualGains>();
    gains->lineIn = true;
    VirtualCard card(config, VirtualCard::Pacing::Stepped, gains);
    card.setCalibrationCable(true);
    ImpulseRecorder recorder;
    constexpr std::size_t n = 8192;
    recorder.recorded.reserve(n);
    ASSERT_EQ(card.open(48000, 2, 2, &recorder), 0);
    card.step(std::int64_t(n));
    card.close();
    ASSERT_EQ(recorder.recorded.size(), n);

    dsp::RealFftD fft(n);
    std::vector<std::complex<double>> spectrum(fft.bins());
    fft.forward(recorder.recorded, spectrum);
    const auto gain_dB = [&](double f) {
        const auto k = std::size_t(std::lround(f * double(n) / 48000.0));
        return 20 * std::log10(std::abs(spectrum[k]) / ImpulseRecorder::kAmplitude);
    };
    const double reference = gain_dB(1000);
    for (double f = 63; f <= 20000; f *= std::pow(2.0, 1.0 / 12)) {
        SCOPED_TRACE(f);
        EXPECT_NEAR(gain_dB(f), reference, 0.1);
    }
}

// What each input hears with the calibration's cable in and out: the line input hears the line-out only through
// that cable, the microphone never does; otherwise both hear the room at the same level, the line input through its
// converters' filters as every signal that reaches it.
TEST(VirtualLine, TheLineInputHearsTheLineOutOnlyWhileTheCalibrationsCableIsIn)
{
    VirtualCardConfig config = virtualRoom();
    config.noiseRms = 0;
    config.line.noiseRms = 0;
    const std::int64_t start = ImpulseRecorder::kAt + config.latencyFrames;
    std::vector<double> room(std::size_t(start) + config.response.size() + 256, 0.0);
    std::vector<double> pair = room, filteredRoom = room;
    const double a = ImpulseRecorder::kAmplitude;
    const std::vector<double>& h = config.line.response;
    for (std::size_t k = 0; k < config.response.size(); ++k) {
        room[std::size_t(start) + k] = a * config.response[k];
        for (std::size_t j = 0; j < h.size(); ++j)
            filteredRoom[std::size_t(start) + k + j] += a * config.response[k] * h[j];
    }
    for (std::size_t k = 0; k < config.line.response.size(); ++k)
        pair[std::size_t(start) + k] = (a - config.line.cubicDistortion * a * a * a) * config.line.response[k];

    const struct {
        const char* name;
        bool lineIn;
        bool cable;
        const std::vector<double>& heard;
    } rows[] = {
        {"line input, cable in", true, true, pair},
        {"line input, cable out: the preamplifier", true, false, filteredRoom},
        {"microphone, cable out", false, false, room},
        {"microphone, cable in", false, true, room},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto gains = std::make_shared<VirtualGains>();
        gains->lineIn = row.lineIn;
        VirtualCard card(config, VirtualCard::Pacing::Stepped, gains);
        card.setCalibrationCable(row.cable);
        ImpulseRecorder recorder;
        recorder.recorded.reserve(row.heard.size());
        ASSERT_EQ(card.open(48000, 2, 2, &recorder), 0);
        card.step(std::int64_t(row.heard.size()));
        card.close();
        ASSERT_EQ(recorder.recorded.size(), row.heard.size());
        double worst = 0;
        for (std::size_t i = 0; i < row.heard.size(); ++i)
            worst = std::max(worst, std::abs(recorder.recorded[i] - row.heard[i]));
        EXPECT_LT(worst, 1e-6); // the converter's floats
    }
}

// The calibration functions of the library contract over the duplex engine, the calibration-signal analyses and
// the mixer backends. Every function validates first and lets no exception out.
#include "library/api_calibration.h"

#include "library/Codes.h"
#include "library/dsp/CalibrationSignal.h"
#include "library/files/ResponseFile.h"
#include "library/sound/Engine.h"
#include "library/sound/Mixer.h"
#include "library/sound/Processing.h"
#include "library/sound/Stimulus.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <memory>
#include <vector>

namespace vemra {

namespace {

using sound::Engine;

// Mixer indices scanned for the list (the same bound as the program's mixer scan).
constexpr int kMaxListedMixers = 32;

Engine& engine() { return Engine::instance(); }

// The tone this library started, so StopCalSignal never stops a stimulus the player started since.
std::weak_ptr<const sound::StimulusPeriod>& toneStarted()
{
    // Held weakly, so this record never keeps a tone alive. Once the engine drops the tone, lock()
    // yields null and StopCalSignal has nothing to stop.
    static std::weak_ptr<const sound::StimulusPeriod> tone;
    return tone;
}

// Joins the names with a ';' after each one, the last included, so {"A","B"} gives "A;B;" and 2.
// An empty list gives an empty string and 0.
std::int16_t listed(const std::vector<std::string>& names, std::string& out)
{
    out.clear();
    for (const std::string& n : names)
        out += n + ';';
    return std::int16_t(names.size());
}

std::int16_t lineList(std::int32_t mixer, bool playback, std::string& names)
{
    // Cleared first, so a mixer out of range, a failing backend call or the guard's default of 0
    // all leave an empty string.
    names.clear();
    return guardedValue<std::int16_t>(0, [&] {
        std::vector<std::string> lines;
        // The same 0..31 bound as GetMixList, so a mixer number the list could not show never
        // reaches the backend.
        if (mixer < 0 || mixer >= kMaxListedMixers || !sound::mixerBackend().lines(mixer, playback, lines))
            return std::int16_t(0);
        // Sanitised like the names in GetMixList and TestMixer, so the lists and the report show
        // the same text.
        for (std::string& l : lines)
            l = sound::sanitiseMixerName(l);
        return listed(lines, names);
    });
}

// Records one period of frames on channels and hands the capture over.
VResult capture(double rate_Hz, std::int64_t frames, std::int16_t channels, sound::CaptureResult& out)
{
    // Only mono or stereo is accepted; other counts are refused before the engine is touched.
    if (channels < 1 || channels > 2)
        return msg::BadChannelCount;
    // Any nonzero result from startCapture is returned as it is, and finishCapture is then not
    // called.
    if (VResult rc = engine().startCapture(rate_Hz, frames, 1, channels))
        return rc;
    return engine().finishCapture(out);
}

// The loop-back of the playing stimulus of this kind and order: the lowest INR of the channels, input 1's polarity.
VResult measureLoopback(sound::StimulusKind kind, int order, std::int16_t channels, double rate_Hz, float& inr,
                        int& polarity)
{
    const bool mls = kind == sound::StimulusKind::Mls;
    if (order < 2 || order > 24)
        return msg::BadArgument;
    // Period length is 2^order - 1 for an MLS and 2^order for a sweep. For example, order 16 gives
    // 65535 or 65536 frames. The order check above keeps the shift within 2..24 bits.
    const std::int64_t period = mls ? (std::int64_t{1} << order) - 1 : std::int64_t{1} << order;
    const auto playing = engine().currentStimulus();
    // Checked before recording, so no capture is started when a different signal, or none, plays.
    if (!playing || playing->kind != kind || playing->order != order)
        return msg::NoCalibrationSignal;
    sound::CaptureResult c;
    if (VResult rc = capture(rate_Hz, period, channels, c))
        return rc;
    // Only the stimulus that actually played, recorded in step with it, says anything about the loop-back.
    if (!c.stimulus || c.stimulus->kind != kind || c.stimulus->order != order)
        return msg::NoCalibrationSignal;
    std::vector<std::vector<double>> responses;
    // The deconvolution rebuilds the stimulus from the recorded stimulus's own rate and filter,
    // not from rate_Hz, so the reference matches what played.
    const sound::ProcessRequest request{mls ? StimulusInternalMls : StimulusInternalSweep, order, c.stimulus->rate_Hz,
                                        c.stimulus->filter, 1};
    if (VResult rc = sound::deconvolveCapture(c, request, responses))
        return rc;
    // Starts far above any INR, so each channel's value can only lower it. With no responses, 1e9
    // is what inr receives.
    double lowest = 1e9;
    for (std::size_t ch = 0; ch < responses.size(); ++ch) {
        const dsp::LoopbackAnalysis a = dsp::analyseLoopback(responses[ch]);
        lowest = std::min(lowest, a.inr_dB);
        // Polarity comes from input 1 alone, while INR is the minimum over all channels.
        if (ch == 0)
            polarity = a.polarity;
    }
    inr = float(lowest);
    return Ok;
}

} // namespace

std::int16_t GetMixList(std::string& names)
{
    names.clear();
    return guardedValue<std::int16_t>(0, [&] {
        std::vector<std::string> mixers;
        // Probes indices from 0 upward and stops at the first index the backend cannot describe,
        // so a gap ends the list. At most 32 names are returned.
        for (int i = 0; i < kMaxListedMixers; ++i) {
            sound::MixerDescription d;
            if (!sound::mixerBackend().describe(i, -1, -1, 0, d))
                break;
            mixers.push_back(sound::sanitiseMixerName(d.name));
        }
        return listed(mixers, names);
    });
}

// Sources are the recording lines (playback false), and destinations are the playback lines.
std::int16_t GetSrcList(std::int32_t mixer, std::string& names) { return lineList(mixer, false, names); }
std::int16_t GetDstList(std::int32_t mixer, std::string& names) { return lineList(mixer, true, names); }

void TestMixer(const std::string& logFile)
{
    guardedVoid([&] {
        // Append mode keeps earlier reports. Binary mode writes the "\r\n" line ends below
        // unchanged.
        std::ofstream out(logFile, std::ios::app | std::ios::binary);
        if (!out)
            return;
        auto& m = sound::mixerBackend();
        out << "Mixer test\r\n";
        for (int i = 0; i < kMaxListedMixers; ++i) {
            sound::MixerDescription d;
            if (!m.describe(i, -1, -1, 0, d))
                break;
            out << "Mixer " << i << ": " << sound::sanitiseMixerName(d.name) << " (devices " << d.device1 << ' '
                << d.device2 << ' ' << d.device3 << ")\r\n";
            for (bool playback : {true, false}) {
                std::vector<std::string> lines;
                // The result of lines is not checked; whatever the vector holds is written after
                // the label.
                m.lines(i, playback, lines);
                out << (playback ? "  playback lines:" : "  recording lines:");
                for (const std::string& l : lines)
                    out << ' ' << sound::sanitiseMixerName(l) << ';';
                out << "\r\n";
            }
            const std::pair<const char*, const sound::MixerControl*> controls[] = {
                {"Pm", &d.playbackMaster}, {"Ps", &d.playbackSecondary},
                {"Rm", &d.recordingMaster}, {"Rs", &d.recordingSecondary}};
            for (const auto& [label, control] : controls) {
                std::int32_t left = 0, right = 0;
                // An id of -1 skips the volume read. Positions appear only when getVolume
                // succeeds, so a line without them means the control is absent or could not be
                // read.
                const bool read = control->id != -1 && m.getVolume(i, control->id, control->channels, left, right);
                out << "  " << label << ": id " << control->id << ", channels " << control->channels;
                if (read)
                    out << ", position " << left << ' ' << right;
                out << "\r\n";
            }
        }
        out << "\r\n";
    });
}

void SetCalibrationCable(bool in)
{
    guardedVoid([&] {
        // Does nothing while the engine has no backend.
        if (sound::Backend* b = engine().backend())
            b->setCalibrationCable(in);
    });
}

VResult GenCalSignal(std::int32_t rate_Hz, std::int16_t level1, std::int16_t level2)
{
    return guardedResult(msg::BadArgument, [&]() -> VResult {
        // One signal feeds both outputs, so the levels must be equal and non-negative. For
        // example, 16384/16384 plays at about half full scale (level1 / kFullScale), while
        // 16384/16000 is refused.
        if (level1 < 0 || level1 != level2)
            return msg::BadArgument;
        if (rate_Hz <= 0)
            return msg::UnsupportedSampleRate;
        auto tone = std::make_shared<sound::StimulusPeriod>();
        const dsp::CalTone t = dsp::calToneFor(rate_Hz);
        tone->rate_Hz = rate_Hz;
        tone->order = 0; // no stimulus order: a tone capture is never taken for an MLS or sweep
        tone->played = dsp::calTonePeriod(t, level1 / kFullScale);
        std::shared_ptr<const sound::StimulusPeriod> shared = tone;
        // On failure toneStarted keeps its earlier value, so StopCalSignal still refers to that
        // older tone.
        if (VResult rc = engine().startStimulus(shared, 2))
            return rc;
        // Recorded only after a successful start, so StopCalSignal can tell this tone from any
        // stimulus started later.
        toneStarted() = shared;
        return Ok;
    });
}

void StopCalSignal()
{
    guardedVoid([] {
        // The record is cleared first, so a second call does nothing. The engine is stopped only
        // if the very same period object still plays, compared by pointer.
        const auto tone = toneStarted().lock();
        toneStarted().reset();
        if (tone && engine().currentStimulus() == tone)
            engine().stopStimulus();
    });
}

VResult MeasureCalSignal(std::int32_t rate_Hz, std::int16_t channels, CalSignalResult& result)
{
    return guardedResult(msg::BadArgument, [&]() -> VResult {
        if (rate_Hz <= 0)
            return msg::UnsupportedSampleRate;
        const dsp::CalTone t = dsp::calToneFor(rate_Hz);
        sound::CaptureResult c;
        // Records exactly one tone period of t.period frames; capture checks the channel count.
        if (VResult rc = capture(rate_Hz, std::int64_t(t.period), channels, c))
            return rc;
        // peak and thdn start below any channel value, so each channel's maximum wins. The -200 dB
        // RMS values stand for an input that was not recorded.
        double peak = 0, thdn = -1e9;
        float rms[2] = {-200, -200};
        for (std::size_t ch = 0; ch < c.average.size() && ch < 2; ++ch) {
            const dsp::ToneAnalysis a = dsp::analyseTone(c.average[ch], t, rate_Hz);
            peak = std::max(peak, a.peak);
            thdn = std::max(thdn, a.thdn_dB);
            rms[ch] = float(a.rms_dB);
        }
        // peak is a fraction of full scale, turned into 16-bit units and clamped. For example, 0.5
        // × 32767 = 16383.5 rounds to 16384.
        result.peak = std::int16_t(std::clamp<long>(std::lround(peak * kMaxSample), 0, kMaxSample));
        result.padding = 0;
        result.rms_dB = rms[0];
        result.frequency_Hz = float(t.frequency_Hz);
        result.thdn_dB = float(thdn);
        result.rms2_dB = c.average.size() > 1 ? rms[1] : rms[0];
        return Ok;
    });
}

VResult MeasureMLSCalSignal(float& inr, std::int32_t& polarity, std::int16_t order, std::int16_t channels)
{
    return guardedResult(msg::BadArgument, [&]() -> VResult {
        const sound::Backend* b = engine().backend();
        // The rate comes from the open backend, not from the caller. Without an open backend the
        // call reports NoCalibrationSignal.
        if (!b || !b->isOpen())
            return msg::NoCalibrationSignal;
        int sign = 1;
        float value = 0;
        if (VResult rc = measureLoopback(sound::StimulusKind::Mls, order, channels, b->rate(), value, sign))
            return rc;
        // The outputs are written only on success, so a failing call leaves inr and polarity as
        // they were.
        inr = value;
        polarity = sign;
        return Ok;
    });
}

VResult MeasureSweepCalSignal(float& inr, std::int16_t order, std::int16_t channels, std::int32_t rate_Hz)
{
    return guardedResult(msg::BadArgument, [&]() -> VResult {
        if (rate_Hz <= 0)
            return msg::UnsupportedSampleRate;
        int sign = 1;
        float value = 0;
        // The sweep's polarity is measured but discarded; only inr is written.
        if (VResult rc = measureLoopback(sound::StimulusKind::Sweep, order, channels, rate_Hz, value, sign))
            return rc;
        inr = value;
        return Ok;
    });
}

VResult ZeroPad(const std::string& fileName, std::int32_t length)
{
    return guardedResult(msg::BadArgument, [&]() -> VResult {
        WaveHeader header;
        std::vector<std::int16_t> samples;
        if (VResult rc = files::readResponse(fileName, header, &samples))
            return rc;
        // A header with zero channels counts as one, so the frame division never divides by zero.
        const int channels = std::max<int>(header.format.Channels, 1);
        const std::int64_t frames = std::int64_t(samples.size()) / channels;
        // The upper bound is tested before the lower one, so an over-long request reports
        // FileTooLong even when the response is longer still.
        if (length > files::kMaxFrames)
            return msg::FileTooLong;
        if (length < frames)
            return msg::BadArgument;
        if (length == frames)
            return Ok;
        // Appends zero samples at the end. For example, a stereo response of 1000 frames padded to
        // 1500 grows from 2000 to 3000 samples.
        samples.resize(std::size_t(length) * std::size_t(channels), 0);
        // The header is rewritten so its sizes describe the new length before the file is
        // replaced.
        files::setPcm16Format(header, channels, header.format.SampleFrequency, length);
        return files::writeResponseWav(fileName, header, samples);
    });
}

VResult MakeCorrectionFile(const std::string& filterFile, std::int16_t stimulus, std::int16_t order,
                           std::int32_t rate_Hz)
{
    return guardedResult(msg::BadArgument, [&]() -> VResult {
        if (stimulus != StimulusInternalMls && stimulus != StimulusInternalSweep)
            return msg::BadArgument;
        const bool mls = stimulus == StimulusInternalMls;
        // MLS orders start at 2 and sweep orders at 8; both end at 22.
        if (rate_Hz <= 0 || order < (mls ? 2 : 8) || order > 22)
            return msg::BadArgument;
        const sound::StimulusKind kind = mls ? sound::StimulusKind::Mls : sound::StimulusKind::Sweep;
        const std::string pcm = sound::preFilteredFileOf(filterFile, kind);
        // An empty name means no stimulus file follows from this filter file name, reported as
        // CalibrationFilesDiffer.
        if (pcm.empty())
            return msg::CalibrationFilesDiffer;
        // The card's earlier file stays where it is until the new one has replaced it whole (an atomic write), so a
        // make that fails leaves the correction the card had.
        const std::vector<double> plain = sound::referencePeriod(kind, order, rate_Hz, 0);
        std::vector<double> corrected;
        // Starts as a failure, so the check below fails unless correctedPeriod sets it to Ok.
        VResult written = msg::CalibrationFilesDiffer;
        if (VResult rc = sound::correctedPeriod(filterFile, kind, order, rate_Hz, plain, corrected, &written))
            return rc;
        // Only this make's own write counts: the earlier file would read back just as well.
        if (written)
            return written;
        sound::CorrectedStimulus check;
        // Reads the new file back; the call succeeds only if it reads as this kind, order and
        // rate.
        return sound::readCorrectedStimulus(pcm, kind, order, rate_Hz, check);
    });
}

} // namespace vemra

// The same sound gives the same answer: a response and the same response behind any number of zeros (its time
// zero moving with it) give every band the same decay times, clarities, centre time and modulation transfer.
// The decay pass runs back from the end and never sees the zeros; the forward pass, the modulation transfer's
// filtering and the rate changes of the low bands start at the first sample, so a band whose rate changes began
// only there lost the first samples' share of its lowest rates (0.2 dB of C50, 3 % of Ts, 0.05 of m(12.5 Hz)).
//
// An offset or a drift that carries no sound changes nothing either: a response with a constant offset of up to a
// tenth of full scale, or with a drift, gives the time zero and every band's values of the same response without
// it. Left in, the offset's steps where the file begins and ends rang in the band filters: the 125 Hz octave's
// decay ended after 41 ms with a valid EDT of 0.45 s for 1.03 s, C50 read 40 dB, and at a tenth of full scale the
// first sample already crossed the onset threshold (time zero 5 ms early).
//
// And what is no offset is never taken off as one: a response with something added below the audio bands gives the
// values of the same response without it, or no value. Each row adds one disturbance to a decay:
// - a mains hum ending at its crest, in files whose length leaves 1 to 64 samples over a multiple of 1,024 (the
//   offset fit's short last block weighed more than the rest of the file together and drew a line through the
//   hum's last value: a step at the start, time zero up to 128 samples early, the 250 Hz octave's C50 0.5 dB low);
// - a slow wander and an offset settling away after the recording starts (a coupling capacitor recovering), which
//   no line through the file follows: a line left a step of several percent of full scale at the start (time zero
//   at sample 0, the 63 Hz third octave's C50 2 dB high, or 4 dB low);
// - an 80 ms response with an offset, shorter than the offset fit then looked at (C50 of the 1 kHz third octave
//   12.5 dB high, a T20 of 84 ms valid where the response gives none);
// - offsets of 0.5 to 5 16-bit steps, which over a floor of a few steps ring at the end of the lowest bands (2
//   steps left in read an INR 2 dB low in the 31.5 Hz octave, 5 steps 6 dB);
// - an offset response followed by digital silence, whose zeros must stay zeros;
// - recorded rooms (tests/data/rooms) with offsets of 0.1 to 7 % of full scale and a drift to 1 %, and decays over
//   floors of pink, brown and low-passed noise with offsets and drifts: floors whose blocks scatter more than their
//   samples say, and recorded responses that start at their direct sound, with nothing quiet before it (the line
//   was dropped, or ran from the offset to 0: the hall's 63 Hz octave lost every value, its 125 Hz EDT moved 1.7 %);
// - a part of the decay the user silenced, which carries no offset (taken off there, the offset was a step of its
//   own at both ends of the part, and pulled the line towards 0);
// - the settling offset at 88.2 and 96 kHz, whose level the same durations show at every rate.
#include "library/WaveStore.h"
#include "library/api.h"
#include "library/dsp/Bands.h"
#include "library/dsp/Offset.h"
#include "support/ResponseGenerator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

using namespace vemra;
namespace ts = vemra::testsupport;

namespace {

// A mono response in the store, its time zero found by the ISO rule, released at the end of the test.
struct OpenResponse {
    WaveHeader header;
    OpenResponse(double fs, const std::vector<float>& x)
    {
        header.format.SampleFrequency = static_cast<std::int32_t>(fs);
        header.info.IRStart[0] = -1;
        WaveStore::Channels pcm;
        pcm.push_back(ts::toPcm16(x));
        EXPECT_TRUE(WaveStore::adopt(header, std::move(pcm)));
    }
    ~OpenResponse() { WaveStore::release(header); }
};

struct BandValues {
    RTResult rt;
    float c50 = 0, c80 = 0, ts = 0;
    float mtf[21] = {};
};

BandValues bandValues(WaveHeader& h, int band, bool mtf = true)
{
    const auto b = static_cast<std::int16_t>(band);
    BandValues v;
    CalcRT(0, h, b, v.rt);
    v.c50 = CalcCx(0, h, b, 0.050f);
    v.c80 = CalcCx(0, h, b, 0.080f);
    v.ts = CalcTs(0, h, b);
    if (mtf)
        CalcMTF(0, h, b, std::numeric_limits<std::int32_t>::max(), v.mtf);
    return v;
}

// Both values or neither, and within the tolerance (relative when `relative`).
void expectSame(const char* what, float a, float b, double tolerance, bool relative = false)
{
    SCOPED_TRACE(what);
    ASSERT_EQ(a == NoValue, b == NoValue) << a << " " << b;
    if (a != NoValue) {
        EXPECT_NEAR(b, a, relative ? tolerance * std::abs(a) : tolerance);
    }
}

void expectSameFit(const char* what, float a, Bool16 aValid, float b, Bool16 bValid, double relative = 0.001)
{
    SCOPED_TRACE(what);
    ASSERT_EQ(isTrue(aValid), isTrue(bValid)) << a << " " << b;
    if (isTrue(aValid)) {
        EXPECT_NEAR(b, a, relative * a);
    }
}

// The octaves 16 Hz..16 kHz (the lowest took an offset's step for their decay).
std::vector<int> octaves()
{
    std::vector<int> bands;
    for (int b = dsp::kFirstOctaveBand; b <= dsp::kLastOctaveBand; ++b)
        bands.push_back(b);
    return bands;
}

// A noise-like decay of 1 s over a floor 60 dB down, its direct sound 5 ms in.
std::vector<float> hall(double fs)
{
    const std::int64_t delay = std::llround(0.005 * fs);
    auto x = ts::exponentialDecay(1.0, fs, 2.0, 6000, 60, delay, 7);
    x[static_cast<std::size_t>(delay)] = 20000;
    return x;
}

// Time zero and the values of some bands.
struct Values {
    std::int32_t zero = -1;
    std::vector<BandValues> bands;
};

Values valuesOf(double fs, const std::vector<float>& x, const std::vector<int>& bands)
{
    OpenResponse r(fs, x);
    Values v;
    v.zero = CalcIRStartISO(0, r.header);
    for (int band : bands)
        v.bands.push_back(bandValues(r.header, band, false));
    return v;
}

constexpr std::int64_t kSoundStart = 192;
constexpr double kPeak = 20000;

// A direct sound of 61 % of full scale, then a decay of T seconds from 14 dB under it over a floor of 4 16-bit steps.
std::vector<float> response(double fs, std::int64_t frames, std::int64_t lead = kSoundStart, double T = 1.3)
{
    auto x = ts::exponentialDecay(T, fs, static_cast<double>(frames) / fs, 4000, 60, lead, 11);
    x.resize(static_cast<std::size_t>(frames));
    x[static_cast<std::size_t>(lead)] = static_cast<float>(kPeak);
    // Not rounded to 0 (a disturbance that starts at 0 leaves it so): the sounding stretch is the whole file, and
    // the samples left over a multiple of 1,024 are those of the file.
    x[0] = x[0] < 0 ? -2.0f : 2.0f;
    return x;
}

void add(std::vector<float>& x, double fs, const std::function<double(double)>& f)
{
    for (std::size_t i = 0; i < x.size(); ++i)
        x[i] += static_cast<float>(f(static_cast<double>(i) / fs));
}

struct Row {
    std::string name;
    std::vector<float> clean, disturbed;
    std::vector<int> bands;      // where the disturbance would move time zero, C50, C80 and Ts
    std::vector<int> decayBands; // and T20 (with the INR where a step at the end rings over the floor)
    double T_s = 1.3;            // the decay time the response was made with
    bool inr = false;
    // Every value the same within what no reading tells apart (0.5 % of a time, 0.05 dB), and given where the
    // response without the disturbance gives one: the disturbance is a line, or the samples show no more of it.
    bool exact = false;
    // The disturbance rounds the samples anew: the T30 and INR within what a new rounding of the floor moves them.
    bool rounded = false;
};

// Octave bands 0..10 from 16 Hz, third octaves 11..43 from 12.5 Hz.
constexpr int kOctave31 = 1, kOctave63 = 2, kOctave125 = 3, kOctave250 = 4, kOctave500 = 5, kOctave1k = 6;
constexpr int kOctave8k = 9, kThird31 = 15, kThird40 = 16, kThird50 = 17, kThird63 = 18, kThird250 = 24,
              kThird1k = 30, kThird10k = 40;

// The octaves 63 Hz..8 kHz and third octaves 50 Hz..10 kHz below the Nyquist frequency: the rooms' bands.
std::vector<int> roomBands(double fs)
{
    std::vector<int> bands;
    for (int b = kOctave63; b <= kOctave8k; ++b)
        bands.push_back(b);
    for (int b = kThird50; b <= kThird10k; ++b)
        if (dsp::bandBelowNyquist(b, fs))
            bands.push_back(b);
    return bands;
}

// The first `seconds` of a recorded room response (tests/data/rooms) at its own rate, in 16-bit units.
struct Recording {
    double fs = 0;
    std::vector<float> samples;
};

Recording recording(const std::string& file, double seconds)
{
    WaveHeader header;
    writeFileNameField(header, std::string(VEMRA_TEST_DATA_DIR) + "/rooms/" + file);
    Recording r;
    if (GetWaveHeader(header) != Ok || OpenWave(header) != Ok) {
        ADD_FAILURE() << file << " does not open";
        return r;
    }
    r.fs = header.format.SampleFrequency;
    const auto pcm = WaveStore::samples(header, 0);
    const auto n = std::min<std::size_t>(static_cast<std::size_t>(std::llround(seconds * r.fs)), pcm.size());
    r.samples.assign(pcm.begin(), pcm.begin() + static_cast<std::ptrdiff_t>(n));
    CloseWave(header);
    return r;
}

// A decay of 1.3 s from a quarter of full scale, its direct sound 4 ms in, over a floor of 4 16-bit steps whose
// samples `floor` makes of white noise of unit variance, a sample at a time; rounded to whole steps (`steps`), so
// that an offset of whole steps keeps the rounding (a float sum may round a sample the other way, and a few samples
// moved by a step move an INR by 0.05 dB).
std::vector<float> overFloor(double fs, double seconds, const std::function<float(float)>& floor, bool steps = true)
{
    const std::int64_t lead = std::llround(0.004 * fs);
    auto x = ts::exponentialDecay(1.3, fs, seconds, 8000, ts::noINR, lead, 17);
    x[static_cast<std::size_t>(lead)] = static_cast<float>(kPeak);
    ts::Random random(23);
    std::vector<float> f(x.size());
    for (float& v : f)
        v = floor(static_cast<float>(random.gaussian()));
    double power = 0;
    for (float v : f)
        power += double(v) * v;
    const double scale = 4 / std::sqrt(power / double(f.size()));
    for (std::size_t i = 0; i < x.size(); ++i)
        x[i] = steps ? std::round(x[i] + static_cast<float>(scale * f[i])) : x[i] + static_cast<float>(scale * f[i]);
    return x;
}

// Noise whose power falls by 3 dB an octave from 0.1 Hz to 10 kHz (pink: first-order low-passes a decade apart,
// within 1 dB), by 6 dB above 10 Hz (brown: a first-order low-pass), or by 12 dB above 200 Hz (rumble: a
// second-order Butterworth low-pass).
std::function<float(float)> pinkFloor(double fs)
{
    auto y = std::make_shared<std::array<double, 6>>();
    return [=](float w) {
        double sum = 0, gain = 1;
        for (std::size_t k = 0; k < y->size(); ++k, gain *= std::sqrt(10.0)) {
            const double a = std::exp(-2 * std::numbers::pi * 0.1 * std::pow(10.0, double(k)) / fs);
            (*y)[k] = a * (*y)[k] + (1 - a) * w * gain;
            sum += (*y)[k];
        }
        return static_cast<float>(sum);
    };
}

std::function<float(float)> brownFloor(double fs)
{
    auto y = std::make_shared<double>(0);
    const double a = std::exp(-2 * std::numbers::pi * 10 / fs);
    return [=](float w) { return static_cast<float>(*y = a * *y + (1 - a) * w); };
}

std::function<float(float)> rumbleFloor(double fs)
{
    const double k = std::tan(std::numbers::pi * 200 / fs), q = std::sqrt(0.5);
    const double norm = 1 / (1 + k / q + k * k);
    const double b0 = k * k * norm, a1 = 2 * (k * k - 1) * norm, a2 = (1 - k / q + k * k) * norm;
    auto z = std::make_shared<std::array<double, 2>>();
    return [=](float w) {
        const double y = b0 * w + (*z)[0];
        (*z)[0] = 2 * b0 * w - a1 * y + (*z)[1];
        (*z)[1] = b0 * w - a2 * y;
        return static_cast<float>(y);
    };
}

std::vector<Row> rows(double fs)
{
    const double pi = std::numbers::pi;
    std::vector<Row> rows;
    // The same decay with `disturbance` (of the time in seconds) added.
    auto row = [&](std::string name, std::vector<float> clean, const std::function<double(double)>& disturbance,
                   std::vector<int> bands) -> Row& {
        Row r{std::move(name), clean, clean, bands, bands};
        add(r.disturbed, fs, disturbance);
        return rows.emplace_back(std::move(r));
    };
    // A drift rounds the samples anew, which no line taken off undoes: on samples of whole steps it leaves a
    // staircase of rounding (a 1 % drift over 2 s, one at 164 Hz: where a floor lies at the rounding, as in the club
    // hall and the church, rounded from 24 bits and floats without dither, the 160 Hz third's INR reads 7 dB lower),
    // and on others a new rounding of the floor, which moves what reads the floor by what the floor's own scatter
    // does: a constant of 300.25 steps, taken off exactly, moved a T30 by 1.7 % and an INR by 0.6 dB, and one of
    // 300.5 steps over the brown floor withheld the 63 Hz third's T30. So the T30, whose range ends nearest the
    // floor, and the INR are held to that; the EDT, T20, clarities and centre time, which the floor does not reach,
    // to what no reading tells apart; and every value is given where the response without the drift gives it.
    auto drift = [](Row& r) {
        r.exact = true;
        r.rounded = true;
    };
    const std::int64_t n = std::llround(2.5 * fs);
    // An offset settling away bends as much within the span its end level is read from at any rate: the sound 4 ms
    // in at 88.2 and 96 kHz (192 samples at 44.1 and 48 kHz).
    const std::int64_t lead = std::max<std::int64_t>(kSoundStart, std::llround(0.004 * fs));
    row("offset of 5 % settling away in 0.4 s", response(fs, n, lead),
        [](double t) { return 1638.4 * std::exp(-t / 0.4); }, {kOctave63, kThird63});
    // The rooms at their own rates; the rest at the commonest two.
    struct Room {
        const char* file;
        double seconds;
        bool drift; // its floor lies above the rounding
    };
    for (const auto& [file, seconds, drifts] : {Room{"hall_sportscentre_96k.wav", 2.0, true},
                                               Room{"hall_club_44k.wav", 2.0, false},
                                               Room{"church_48k.wav", 2.0, false},
                                               Room{"seminar_clap_44k.wav", 1.0, true}}) {
        const Recording room = recording(file, seconds);
        if (room.fs != fs)
            continue;
        // A floor of rumble and 1/f noise, and no quiet before the direct sound.
        for (double percent : {0.1, 2.0, 7.0})
            row(std::string(file) + " + " + std::to_string(percent).substr(0, 3) + " % offset", room.samples,
                [=](double) { return 327.68 * percent; }, roomBands(fs))
                .exact = true;
        const double last_s = static_cast<double>(room.samples.size() - 1) / fs;
        if (drifts)
            drift(row(std::string(file) + " + drift 0 to 1 %", room.samples,
                      [=](double t) { return 327.68 * t / last_s; }, roomBands(fs)));
    }
    if (fs > 48000)
        return rows;
    using Floor = std::function<float(float)> (*)(double);
    const std::pair<const char*, Floor> floors[] = {
        {"pink", pinkFloor}, {"brown", brownFloor}, {"rumble", rumbleFloor}};
    for (const auto& [kind, floor] : floors) {
        const auto clean = overFloor(fs, 2.5, floor(fs));
        for (double offset : {655.0, 300.0})
            row(std::string("floor of ") + kind + " + offset of " + std::to_string(int(offset)), clean,
                [=](double) { return offset; }, roomBands(fs))
                .exact = true;
    }
    for (const auto& [kind, floor] : floors)
        drift(row(std::string("floor of ") + kind + " + drift 0 to 0.5 %", overFloor(fs, 2.5, floor(fs), false),
                  [=](double t) { return 163.84 * t / 2.5; }, roomBands(fs)));
    // A part the user silenced in the decay, with and without the offset: it carries none, and stays digital
    // silence. Half a second, and 1.5 of the offset line's blocks.
    for (double silence_s : {0.5, 0.004}) {
        Row& silenced = row("2 % offset, " + std::to_string(silence_s).substr(0, 5) + " s silenced in the decay",
                            response(fs, n), [](double) { return 655; }, roomBands(fs));
        silenced.exact = true;
        for (auto* x : {&silenced.clean, &silenced.disturbed})
            std::fill(x->begin() + std::llround(0.6 * fs), x->begin() + std::llround((0.6 + silence_s) * fs), 0.0f);
    }
    const std::int64_t blocks = std::llround(2.5 * fs / 1024);
    for (double mains : {50.0, 60.0})
        for (int left : {1, 2, 5, 17, 64}) {
            const auto clean = response(fs, blocks * 1024 + left);
            // At the mains frequency within the tenths of a hertz it wanders by, 21 dB under the peak, rising from 0
            // at the first sample, at its crest at the last.
            const double last_s = static_cast<double>(clean.size() - 1) / fs;
            const double f = (std::round(mains * last_s - 0.25) + 0.25) / last_s;
            const double a = kPeak * std::pow(10.0, -21.0 / 20);
            Row& r = row("hum at " + std::to_string(int(mains)) + " Hz, " + std::to_string(left) + " left over", clean,
                         [=](double t) { return a * std::sin(2 * pi * f * t); }, {kOctave250, kOctave500});
            // The file cuts the hum at its crest: a step of the data's own, which rings in the decay of every band
            // (the 500 Hz octave's T20 moves by 6 %, whatever is taken off).
            r.decayBands = {};
        }
    row("wander of 1 % at 0.7 Hz", response(fs, n), [=](double t) { return 327.68 * std::sin(2 * pi * 0.7 * t + 1.0); },
        {kOctave63, kThird63});
    for (std::int64_t lead : {kSoundStart, std::int64_t(0)})
        row("80 ms, 2 % offset, sound from sample " + std::to_string(lead),
            response(fs, std::llround(0.080 * fs), lead, 0.15), [](double) { return 655; },
            {kOctave250, kOctave1k, kThird250, kThird1k})
            .T_s = 0.15;
    // Whole steps keep the floor's rounding, so that its INR may be held to less than its own scatter; half a step
    // rounds it anew.
    for (double steps : {0.5, 1.0, 2.0, 5.0})
        row("offset of " + std::to_string(steps).substr(0, 3) + " 16-bit steps", response(fs, n),
            [=](double) { return steps; }, {kOctave31, kOctave63, kThird31, kThird40})
            .inr = steps == std::round(steps);
    Row& silenced = row("2 % offset, then half a second of digital silence", response(fs, n),
                        [](double) { return 655; }, {kOctave31, kOctave63, kOctave125, kThird63});
    silenced.inr = true;
    for (auto* x : {&silenced.clean, &silenced.disturbed})
        x->resize(x->size() + static_cast<std::size_t>(fs / 2), 0.0f);
    return rows;
}

// The line on the recorded rooms (a floor of rumble and 1/f noise, no quiet before the direct sound) is the offset
// added, and the floor's own mean where that is no whole step (the seminar clap's, 1.9 +- 1.9 steps, is read as 2
// whatever the offset), without a drift; and a drift within 3 % of its rise: the clap's floor swings by tens of
// steps, and a line that trusted its quietest blocks most read the drift 27 steps low at the start.
TEST(OffsetLine, OnRecordedRoomsIsTheOffsetAdded)
{
    for (const char* file :
         {"hall_sportscentre_96k.wav", "hall_club_44k.wav", "church_48k.wav", "seminar_clap_44k.wav"}) {
        SCOPED_TRACE(file);
        const Recording room = recording(file, 2.0);
        const auto pcm = ts::toPcm16(room.samples);
        const auto last = static_cast<std::int64_t>(pcm.size()) - 1;
        const dsp::OffsetLine clean = dsp::offsetLine(std::span<const std::int16_t>(pcm), room.fs);
        EXPECT_TRUE(clean.none());
        std::vector<float> own;
        for (std::int16_t offset : {33, 655, 2294}) {
            auto x = pcm;
            for (auto& v : x)
                v = static_cast<std::int16_t>(v + offset);
            const dsp::OffsetLine line = dsp::offsetLine(std::span<const std::int16_t>(x), room.fs);
            EXPECT_EQ(line.drift, 0.0f);
            own.push_back(line.at(0) - offset);
            EXPECT_EQ(own.back(), own.front());
            EXPECT_NEAR(own.back(), 0, 2);
        }
        auto drifted = room.samples;
        add(drifted, 1.0, [&](double i) { return 327.68 * i / static_cast<double>(last); });
        const auto x = ts::toPcm16(drifted);
        const dsp::OffsetLine line = dsp::offsetLine(std::span<const std::int16_t>(x), room.fs);
        EXPECT_NEAR(line.at(0), 0, 10);
        EXPECT_NEAR(line.at(last), 327.68, 10);
    }
}

class ResponsesBehindZeros : public testing::TestWithParam<double> {};
class OffsetRows : public testing::TestWithParam<double> {};

} // namespace

// Octaves and third octaves of a noise-like decay whose direct sound is its first sample, read as it is and
// behind 1, 2, 13, 64, 333 and 480 zeros.
TEST_P(ResponsesBehindZeros, GiveEveryBandTheSameValues)
{
    const double fs = GetParam();
    auto x = ts::exponentialDecay(1.0, fs, 1.6, 8000, 60, 0, 3);
    x[0] = 30000; // the direct sound: the peak, so that time zero is the first sample
    const int families[2][2] = {{dsp::kFirstOctaveBand, dsp::kLastOctaveBand},
                                {dsp::kFirstUsedThirdOctaveBand, dsp::kLastThirdOctaveBand}};
    std::vector<BandValues> original;
    {
        OpenResponse r(fs, x);
        for (const auto& family : families)
            for (int band = family[0]; band <= family[1]; ++band)
                original.push_back(dsp::bandBelowNyquist(band, fs) ? bandValues(r.header, band) : BandValues{});
    }
    for (int zeros : {1, 2, 13, 64, 333, 480}) {
        std::vector<float> shifted(static_cast<std::size_t>(zeros), 0.0f);
        shifted.insert(shifted.end(), x.begin(), x.end());
        OpenResponse r(fs, shifted);
        std::size_t i = 0;
        for (const auto& family : families)
            for (int band = family[0]; band <= family[1]; ++band, ++i) {
                if (!dsp::bandBelowNyquist(band, fs))
                    continue;
                SCOPED_TRACE(std::to_string(zeros) + " zeros, band " + dsp::bandLabel(band) +
                             (dsp::isOctaveBand(band) ? " octave" : " third octave"));
                const BandValues v = bandValues(r.header, band);
                const BandValues& o = original[i];
                EXPECT_EQ(v.rt.decayEnd, isTrue(o.rt.decayEndValid) ? o.rt.decayEnd + zeros : o.rt.decayEnd);
                expectSameFit("EDT", o.rt.EDT, o.rt.EDTvalid, v.rt.EDT, v.rt.EDTvalid);
                expectSameFit("T20", o.rt.T20, o.rt.T20valid, v.rt.T20, v.rt.T20valid);
                expectSameFit("T30", o.rt.T30, o.rt.T30valid, v.rt.T30, v.rt.T30valid);
                expectSame("C50", o.c50, v.c50, 0.05);
                expectSame("C80", o.c80, v.c80, 0.05);
                expectSame("Ts", o.ts, v.ts, 0.005, true);
                for (int k = 0; k < 21; ++k)
                    EXPECT_NEAR(v.mtf[k], o.mtf[k], 0.005) << "m entry " << k;
            }
    }
}

INSTANTIATE_TEST_SUITE_P(Rates, ResponsesBehindZeros, testing::Values(44100.0, 48000.0, 96000.0),
                         [](const auto& info) { return std::to_string(static_cast<int>(info.param)); });

TEST(OffsetResponses, GiveTheValuesOfTheResponseWithoutTheOffset)
{
    struct Case {
        const char* name;
        std::function<double(double)> offset; // at the fraction of the file's length, in parts of full scale
    };
    const Case cases[] = {
        {"1 % offset", [](double) { return 0.01; }},
        {"3 % offset", [](double) { return 0.03; }},
        {"-10 % offset", [](double) { return -0.10; }},
        {"10 % offset", [](double) { return 0.10; }},
        {"drift 0 to 1 %", [](double t) { return 0.01 * t; }},
    };
    for (double fs : {44100.0, 48000.0}) {
        const auto clean = hall(fs);
        std::int32_t cleanZero = 0;
        std::vector<BandValues> cleanValues;
        {
            OpenResponse r(fs, clean);
            cleanZero = CalcIRStartISO(0, r.header);
            for (int band : octaves())
                cleanValues.push_back(bandValues(r.header, band));
        }
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(static_cast<int>(fs)) + " Hz");
            auto x = clean;
            for (std::size_t i = 0; i < x.size(); ++i)
                x[i] += static_cast<float>(32768.0 * c.offset(double(i) / double(x.size() - 1)));
            OpenResponse r(fs, x);
            EXPECT_EQ(CalcIRStartISO(0, r.header), cleanZero);
            std::size_t i = 0;
            for (int band : octaves()) {
                SCOPED_TRACE(std::string("octave ") + dsp::bandLabel(band));
                const BandValues v = bandValues(r.header, band);
                const BandValues& o = cleanValues[i++];
                expectSameFit("EDT", o.rt.EDT, o.rt.EDTvalid, v.rt.EDT, v.rt.EDTvalid, 0.05);
                expectSameFit("T20", o.rt.T20, o.rt.T20valid, v.rt.T20, v.rt.T20valid, 0.05);
                expectSameFit("T30", o.rt.T30, o.rt.T30valid, v.rt.T30, v.rt.T30valid, 0.05);
                EXPECT_EQ(isTrue(v.rt.decayEndValid), isTrue(o.rt.decayEndValid));
                expectSame("C50", o.c50, v.c50, 0.05);
                expectSame("C80", o.c80, v.c80, 0.05);
                expectSame("Ts", o.ts, v.ts, 0.001);
                for (int k = 0; k < 21; ++k)
                    EXPECT_NEAR(v.mtf[k], o.mtf[k], 0.01) << "m entry " << k;
            }
        }
    }
}

// The zeros before an offset response stay digital silence: behind them it gives the same values, bit for bit.
TEST(OffsetResponses, BehindZerosGiveTheSameValues)
{
    const double fs = 48000;
    auto x = hall(fs);
    for (std::size_t i = 0; i < x.size(); ++i)
        x[i] += static_cast<float>(327.68 + 327.68 * double(i) / double(x.size()));
    std::vector<BandValues> original;
    std::int32_t zero = 0;
    {
        OpenResponse r(fs, x);
        zero = CalcIRStartISO(0, r.header);
        for (int band : octaves())
            original.push_back(bandValues(r.header, band));
    }
    const int zeros = 333;
    std::vector<float> shifted(zeros, 0.0f);
    shifted.insert(shifted.end(), x.begin(), x.end());
    OpenResponse r(fs, shifted);
    EXPECT_EQ(CalcIRStartISO(0, r.header), zero + zeros);
    std::size_t i = 0;
    for (int band : octaves()) {
        SCOPED_TRACE(std::string("octave ") + dsp::bandLabel(band));
        const BandValues v = bandValues(r.header, band);
        const BandValues& o = original[i++];
        EXPECT_EQ(v.rt.decayEnd, isTrue(o.rt.decayEndValid) ? o.rt.decayEnd + zeros : o.rt.decayEnd);
        for (auto [a, b] : {std::pair{v.rt.EDT, o.rt.EDT}, {v.rt.T20, o.rt.T20}, {v.rt.T30, o.rt.T30}, {v.c50, o.c50},
                            {v.c80, o.c80}, {v.ts, o.ts}})
            EXPECT_EQ(a, b);
        for (int k = 0; k < 21; ++k)
            EXPECT_EQ(v.mtf[k], o.mtf[k]) << "m entry " << k;
    }
}

// The tolerances are a fraction of what a listener notices (ISO 3382-1: 1 dB of clarity, 10 ms of centre time, 5 %
// of a decay time): the sound is the same, only the disturbance differs. A T20 may be missing where the
// disturbance reaches the decay's range (no value rather than a wrong one); where the response without it gives
// none (a short response cut while it decays is on the edge of what its samples carry), one within 10 % of the
// decay time it was made with is no wrong value either.
TEST_P(OffsetRows, GiveTheValuesOfTheResponseWithoutTheDisturbanceOrNone)
{
    const double fs = GetParam();
    const std::vector<float>* cleanRead = nullptr;
    Values truth;
    for (const Row& row : rows(fs)) {
        SCOPED_TRACE(row.name);
        if (!cleanRead || *cleanRead != row.clean) // rows of one response share its values
            truth = valuesOf(fs, row.clean, row.bands);
        cleanRead = &row.clean;
        const Values v = valuesOf(fs, row.disturbed, row.bands);
        EXPECT_EQ(v.zero, truth.zero);
        for (std::size_t i = 0; i < row.bands.size(); ++i) {
            SCOPED_TRACE(std::string("band ") + dsp::bandLabel(row.bands[i]) +
                         (dsp::isOctaveBand(row.bands[i]) ? " octave" : " third octave"));
            const BandValues &t = truth.bands[i], &b = v.bands[i];
            if (row.exact) {
                const double time = 0.005, level_dB = 0.05;
                expectSameFit("EDT", t.rt.EDT, t.rt.EDTvalid, b.rt.EDT, b.rt.EDTvalid, time);
                expectSameFit("T20", t.rt.T20, t.rt.T20valid, b.rt.T20, b.rt.T20valid, time);
                expectSameFit("T30", t.rt.T30, t.rt.T30valid, b.rt.T30, b.rt.T30valid, row.rounded ? 0.02 : time);
                // Measured (positive), or a bound where no floor is found (negative): a bound, the range the decay
                // shows above the floor's scatter, moves with a new rounding of a floor as much as it is a bound.
                EXPECT_EQ(b.rt.INR > 0, t.rt.INR > 0) << "INR " << b.rt.INR << " " << t.rt.INR;
                if (!row.rounded || t.rt.INR > 0) {
                    EXPECT_NEAR(b.rt.INR, t.rt.INR, row.rounded ? 1.0 : 0.05) << "INR";
                }
                expectSame("C50", t.c50, b.c50, level_dB);
                expectSame("C80", t.c80, b.c80, level_dB);
                expectSame("Ts", t.ts, b.ts, time, true);
                continue;
            }
            expectSame("C50", t.c50, b.c50, 0.3);
            expectSame("C80", t.c80, b.c80, 0.3);
            expectSame("Ts", t.ts, b.ts, 0.003);
            if (std::find(row.decayBands.begin(), row.decayBands.end(), row.bands[i]) == row.decayBands.end())
                continue;
            if (isTrue(b.rt.T20valid) && isTrue(t.rt.T20valid)) {
                EXPECT_NEAR(b.rt.T20, t.rt.T20, 0.02 * t.rt.T20);
            } else if (isTrue(b.rt.T20valid)) {
                EXPECT_NEAR(b.rt.T20, row.T_s, 0.1 * row.T_s) << "where the response gives none";
            }
            // Measured, or a bound where no floor is found (negative): the same height either way.
            if (row.inr) {
                EXPECT_NEAR(std::abs(b.rt.INR), std::abs(t.rt.INR), 1.0) << b.rt.INR << " " << t.rt.INR;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Rates, OffsetRows, testing::Values(44100.0, 48000.0, 88200.0, 96000.0),
                         [](const auto& info) { return std::to_string(static_cast<int>(info.param)); });

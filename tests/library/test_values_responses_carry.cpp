// Every value a response carries, and none it does not: families of recorded rooms and of everyday responses, each a
// row, read the way the tables read them (CalcRT, CalcCx, CalcTs). Recorded rooms whose decay times an independent
// analysis (Butterworth band filters of the same order, Schroeder integration with Lundeby's truncation) confirms;
// a hall's long tail under one 16-bit step at 44.1 kHz; tails that 16-bit rounding ends in exact zeros; noise decays
// whose INR meets ISO 3382-1's need with 5 dB to spare; a noisy response; a room whose early decay holds a group of
// reflections; a hall's floor faded out by the window edit. Each row holds what a user of a measuring instrument expects: the
// value the data carries, and "no value" only where the data cannot tell.
#include "library/WaveStore.h"
#include "library/api.h"
#include "library/dsp/Bands.h"
#include "support/ResponseGenerator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

using namespace vemra;
namespace ts = vemra::testsupport;
namespace fs = std::filesystem;

namespace {

constexpr std::int64_t kDelay = 300;

// Band indices (Bands.h): octaves 1 (31.5 Hz) .. 10 (16 kHz), third octaves 11 (12.5 Hz) .. 43; 30 is 1 kHz.
constexpr std::int16_t octave(double centre_Hz) { return static_cast<std::int16_t>(6 + std::lround(std::log2(centre_Hz / 1000))); }
constexpr std::int16_t third(double centre_Hz) { return static_cast<std::int16_t>(30 + std::lround(10 * std::log10(centre_Hz / 1000))); }

// A response held as the program holds one: its 16-bit samples adopted by the store, released at the end.
class Held {
public:
    Held(const std::vector<std::int16_t>& samples, double fs)
    {
        header_.format.SampleFrequency = static_cast<std::int32_t>(fs);
        adopted_ = WaveStore::adopt(header_, {samples});
    }
    // A recorded room from tests/data/rooms, opened as File > Open opens it.
    explicit Held(const std::string& room)
    {
        writeFileNameField(header_, (fs::path(VEMRA_TEST_DATA_DIR) / "rooms" / room).string());
        opened_ = GetWaveHeader(header_) == Ok && OpenWave(header_) == Ok;
    }
    ~Held()
    {
        if (adopted_)
            WaveStore::release(header_);
        if (opened_)
            CloseWave(header_);
    }
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;
    bool ok() const { return adopted_ || opened_; }
    RTResult decay(std::int16_t band)
    {
        RTResult r;
        CalcRT(0, header_, band, r);
        return r;
    }
    float clarity(std::int16_t band, float te_s) { return CalcCx(0, header_, band, te_s); }
    std::vector<std::int16_t> samples() const
    {
        const auto s = WaveStore::samples(header_, 0);
        return {s.begin(), s.end()};
    }
    double rate() const { return header_.format.SampleFrequency; }
    float centreTime(std::int16_t band) { return CalcTs(0, header_, band); }

private:
    WaveHeader header_;
    bool adopted_ = false, opened_ = false;
};

std::string bandName(std::int16_t band)
{
    return std::string(dsp::isOctaveBand(band) ? "octave " : "third octave ") + dsp::bandLabel(band) + " Hz";
}

// Rounded to 16-bit steps without dither, as a file exported without dither holds them.
std::vector<std::int16_t> undithered(const std::vector<float>& x) { return ts::toPcm16(x); }

// --- Recorded rooms -------------------------------------------------------------------------------------------------

// Decay times of the recorded rooms that the independent analysis gives on a straight decay curve (ISO 3382-2 Annex
// B's non-linearity under 15 per mille) with the range standing clear of the noise, and the previous analysis
// showed within 5 % of it: each is shown again, within 5 %. The clap's 800 Hz third octave reaches 45 dB above its
// noise by half a decibel (45.6 dB measured), just what T30 needs: its decay ends where the data comes down to the
// noise, not earlier where the late line crosses it while the levels still stand well above (read there, the end
// leaves out part of the decay and the INR falls under 45 dB).
void recordedRoomsShowWhatTheReferenceConfirms()
{
    struct Confirmed {
        const char* room;
        std::int16_t band;
        const char* fit;
        double reference_s;
    };
    const Confirmed confirmed[] = {
        {"hall_sportscentre_96k.wav", third(63), "T30", 2.922}, {"hall_sportscentre_96k.wav", third(80), "T30", 2.871},
        {"hall_sportscentre_96k.wav", third(125), "T30", 6.151}, {"hall_sportscentre_96k.wav", third(200), "T30", 6.675},
        {"hall_sportscentre_96k.wav", third(315), "T30", 6.224}, {"hall_sportscentre_44k.wav", third(63), "T30", 2.904},
        {"hall_sportscentre_44k.wav", third(125), "T30", 6.146}, {"hall_sportscentre_44k.wav", third(200), "T30", 6.654},
        {"seminar_clap_44k.wav", third(800), "T30", 0.63},        {"seminar_clap_44k.wav", third(1000), "T30", 0.835}};
    for (const Confirmed& c : confirmed) {
        SCOPED_TRACE(std::string(c.room) + ", " + bandName(c.band) + ", " + c.fit);
        Held room(c.room);
        ASSERT_TRUE(room.ok());
        const RTResult r = room.decay(c.band);
        ASSERT_TRUE(r.T30valid) << "withheld";
        EXPECT_NEAR(r.T30 / c.reference_s, 1.0, 0.05) << r.T30 << " s";
    }
}

// The hall at 44.1 kHz: its 4 and 8 kHz octaves decay for seconds below one 16-bit step before the file's rounding
// ends them in zeros. That is the file's floor, read as one: the INR measured (67.9 dB by the independent analysis,
// 68.3 in the thirds), and the decay times shown.
void aHallsTailUnderOneStepIsItsFloor()
{
    Held room("hall_sportscentre_44k.wav");
    ASSERT_TRUE(room.ok());
    for (double centre : {4000.0, 8000.0}) {
        SCOPED_TRACE(bandName(octave(centre)));
        const RTResult r = room.decay(octave(centre));
        EXPECT_GE(r.INR, 60.0f) << "a measured INR, not a bound";
        EXPECT_TRUE(r.T20valid && r.T30valid);
    }
}

// --- Everyday responses ---------------------------------------------------------------------------------------------

// A broadband decay (T 0.4 s) over a low band that rings on (T 2.5 s, 20 dB under it: tones at 40-125 Hz), rounded to
// 16 bits without dither, so that the tail ends in exact zeros: the low bands decay on into the rounding, which is no
// fade. Their decay times are shown, near the truth, and their INR (a bound: the decay ends in zeros) is no less
// than the low band's 55 dB above its zeros.
void tailsIntoRoundingZerosKeepTheirDecay()
{
    for (double fs : {44100.0, 48000.0}) {
        SCOPED_TRACE("fs " + std::to_string(static_cast<int>(fs)));
        ts::ResponseShape low;
        low.fs_Hz = fs;
        low.length_s = 4.0;
        low.delay = kDelay;
        low.seed = 3;
        low.energy = ts::singleDecay(2.5, std::pow(20000.0, 2) / 100);
        auto x = ts::makeTonalResponse(low, {40, 50, 63, 80, 100, 125});
        const auto broad = ts::exponentialDecay(0.4, fs, 4.0, 20000, ts::noINR, kDelay, 3);
        for (std::size_t i = 0; i < x.size(); ++i)
            x[i] += broad[i];
        Held held(undithered(x), fs);
        for (std::int16_t band : {octave(63), octave(125), third(50), third(63), third(80), third(100), third(125)}) {
            SCOPED_TRACE(bandName(band));
            const RTResult r = held.decay(band);
            ASSERT_TRUE(r.T20valid && r.T30valid) << "withheld";
            EXPECT_NEAR(r.T20 / 2.5, 1.0, 0.15) << r.T20;
            EXPECT_NEAR(r.T30 / 2.5, 1.0, 0.15) << r.T30;
            EXPECT_GE(std::abs(r.INR), 40.0f);
        }
    }
}

// Noise decays whose floor meets ISO 3382-1's need for T20 (35 dB) or T30 (45 dB) with 5 dB to spare, in bands whose
// decays the band's few degrees of freedom let one read to a few per cent (B T >= 23: octaves from 125 Hz, third
// octaves from 100 Hz, T 1 and 2 s): at least 95 % of the fits are shown, and at most 2 % of those shown lie more than
// 10 % from the same decay without its floor.
void noiseDecaysWithFiveDecibelsToSpareKeepTheirValues()
{
    struct Need {
        const char* fit;
        double inr_dB;
        Bool16 RTResult::*valid;
        float RTResult::*time;
    };
    const Need needs[] = {{"T20", 40, &RTResult::T20valid, &RTResult::T20}, {"T30", 50, &RTResult::T30valid, &RTResult::T30}};
    std::vector<std::int16_t> bands;
    for (std::int16_t b = octave(125); b <= octave(8000); ++b)
        bands.push_back(b);
    for (std::int16_t b = third(100); b <= third(8000); ++b)
        bands.push_back(b);
    const double fs = 48000;
    for (const Need& need : needs) {
        int rows = 0, kept = 0, wrong = 0;
        for (double T : {1.0, 2.0})
            for (std::uint64_t seed = 1; seed <= 4; ++seed) {
                const double length_s = T * (need.inr_dB + 20) / 60 + 0.3;
                Held noisy(undithered(ts::exponentialDecay(T, fs, length_s, 10000, need.inr_dB, kDelay, seed)), fs);
                // The same decay without its floor, louder, so that its rounding lies far below every range.
                auto clean = ts::exponentialDecay(T, fs, length_s, 30000, ts::noINR, kDelay, seed);
                Held quiet(undithered(clean), fs);
                for (std::int16_t band : bands) {
                    const RTResult truth = quiet.decay(band), read = noisy.decay(band);
                    if (!(truth.*need.valid))
                        continue;
                    ++rows;
                    if (read.*need.valid) {
                        ++kept;
                        wrong += std::abs(read.*need.time / (truth.*need.time) - 1) > 0.1;
                    }
                }
            }
        SCOPED_TRACE(std::string(need.fit) + " with its floor " + std::to_string(static_cast<int>(need.inr_dB)) +
                     " dB down");
        EXPECT_GE(kept, 0.95 * rows) << kept << " of " << rows << " kept";
        EXPECT_LE(wrong, 0.02 * kept) << wrong << " of " << kept << " shown more than 10 % off";
    }
}

// A noisy response: a direct sound 20 dB above a decay of T 1 s whose floor lies 19 dB under its start, with 20 ms of
// that floor before the sound. Time zero is the direct sound; the early decay time, C80, C50 and Ts are shown in the
// octaves 250 Hz-4 kHz (in two of three bands at least: the INR read scatters about the 18 dB the early decay needs)
// and lie near those of the same response without its floor (the floor adds its energy to the late part: C80 and
// C50 come out up to 1.5 dB lower).
void aNoisyResponseKeepsItsEarlyValues()
{
    int rows = 0, shown = 0;
    for (double fs : {44100.0, 48000.0})
        for (std::uint64_t seed = 1; seed <= 3; ++seed) {
            SCOPED_TRACE("fs " + std::to_string(static_cast<int>(fs)) + ", seed " + std::to_string(seed));
            const auto pre = static_cast<std::int64_t>(0.02 * fs);
            auto noisy = ts::exponentialDecay(1.0, fs, 2.0, 3000, 19, pre, seed);
            auto clean = ts::exponentialDecay(1.0, fs, 2.0, 3000, ts::noINR, pre, seed);
            noisy[static_cast<std::size_t>(pre)] += 30000;
            clean[static_cast<std::size_t>(pre)] += 30000;
            Held read(undithered(noisy), fs), truth(undithered(clean), fs);
            for (std::int16_t band = octave(250); band <= octave(4000); ++band) {
                SCOPED_TRACE(bandName(band));
                ++rows;
                const RTResult r = read.decay(band), t = truth.decay(band);
                const float c80 = read.clarity(band, 0.08f), c50 = read.clarity(band, 0.05f), ts_s = read.centreTime(band);
                if (!r.EDTvalid)
                    continue;
                ++shown;
                ASSERT_TRUE(t.EDTvalid);
                EXPECT_NEAR(r.EDT / t.EDT, 1.0, 0.2);
                ASSERT_NE(c80, NoValue);
                ASSERT_NE(c50, NoValue);
                ASSERT_NE(ts_s, NoValue);
                EXPECT_NEAR(c80, truth.clarity(band, 0.08f), 1.5);
                EXPECT_NEAR(c50, truth.clarity(band, 0.05f), 1.5);
                EXPECT_NEAR(ts_s / truth.centreTime(band), 1.0, 0.15);
            }
        }
    EXPECT_GE(3 * shown, 2 * rows) << shown << " of " << rows << " bands show their early values";
}

// A room whose early decay holds a group of reflections: the direct sound and its first reflections take 2 dB off
// the decay curve within 10 ms, it stays nearly level up to the group at 85-110 ms, and falls on from there (T
// 1.4 s). ISO 3382-1 defines the early decay time on exactly that curve: it is shown, as the closed form of the
// envelope gives it (a sum of tones, one in each band, follows the envelope exactly).
void anEarlyReflectionGroupIsPartOfTheDecay()
{
    const double fs = 48000;
    auto envelope = [](double t) {
        const double decay = std::exp(-ts::kDecay60 * t / 1.4);
        return 5e6 * decay * (t < 0.010 ? 30.0 : 1.0) * (t > 0.085 && t < 0.110 ? 12.0 : 1.0);
    };
    ts::ResponseShape shape;
    shape.fs_Hz = fs;
    shape.length_s = 4.0;
    shape.delay = kDelay;
    shape.energy = envelope;
    Held held(undithered(ts::makeTonalResponse(shape, {500, 1000, 2000})), fs);
    const double edt_s = ts::referenceDecayTime_s(envelope, 0, -10, 4.0);
    for (double centre : {500.0, 1000.0, 2000.0}) {
        SCOPED_TRACE(bandName(octave(centre)));
        const RTResult r = held.decay(octave(centre));
        ASSERT_TRUE(r.EDTvalid) << "withheld";
        EXPECT_NEAR(r.EDT / edt_s, 1.0, 0.05) << r.EDT << " s for " << edt_s;
        EXPECT_NE(held.clarity(octave(centre), 0.08f), NoValue);
    }
}

// A hall whose floor the window edit faded out over its last 20 or 30 %, by a half Hanning or a quarter cosine: the fade
// is neither noise nor decay, and every decay time keeps the value of the hall as recorded.
void aFadedFloorIsNeitherNoiseNorDecay()
{
    Held recorded("hall_sportscentre_44k.wav");
    ASSERT_TRUE(recorded.ok());
    const std::vector<std::int16_t> x = recorded.samples();
    const struct {
        const char* name;
        std::function<double(double u)> gain; // u from 0 to 1 over the fade
    } shapes[] = {{"half Hanning", [](double u) { return 0.5 * (1 + std::cos(M_PI * u)); }},
                  {"quarter cosine", [](double u) { return std::cos(M_PI / 2 * u); }}};
    // Rounded back to 16 bits as the window edit writes it, or with one step of triangular dither, which leaves the
    // fade ending at the dither's level, only some 9 dB under the hall's floor, where the samples show nothing more.
    for (const auto& shape : shapes)
        for (double share : {0.2, 0.3})
            for (const bool dithered : {false, true}) {
                SCOPED_TRACE(std::string(shape.name) + " over the last " + std::to_string(static_cast<int>(100 * share)) + " %" +
                             (dithered ? ", dithered" : ""));
                std::mt19937 random(1);
                std::uniform_real_distribution<double> step(-0.5, 0.5);
                std::vector<std::int16_t> faded = x;
                const auto length = static_cast<std::size_t>(share * static_cast<double>(x.size()));
                for (std::size_t i = 0; i < length; ++i) {
                    std::int16_t& v = faded[x.size() - length + i];
                    const double dither = dithered ? step(random) + step(random) : 0.0;
                    v = static_cast<std::int16_t>(
                        std::lround(v * shape.gain(static_cast<double>(i) / static_cast<double>(length)) + dither));
                }
                Held held(faded, recorded.rate());
                for (std::int16_t band = octave(63); band <= octave(8000); ++band) {
                    SCOPED_TRACE(bandName(band));
                    const RTResult r = held.decay(band), truth = recorded.decay(band);
                    EXPECT_EQ(r.T20valid, truth.T20valid);
                    EXPECT_EQ(r.T30valid, truth.T30valid);
                    if (r.T20valid && truth.T20valid) {
                        EXPECT_NEAR(r.T20 / truth.T20, 1.0, 0.03);
                    }
                    if (r.T30valid && truth.T30valid) {
                        EXPECT_NEAR(r.T30 / truth.T30, 1.0, 0.03);
                    }
                }
            }
}

} // namespace

TEST(ValuesResponsesCarry, EachFamilyShowsWhatItCarries)
{
    const struct {
        const char* name;
        std::function<void()> check;
    } families[] = {
        {"recorded rooms: decay times the independent analysis confirms", recordedRoomsShowWhatTheReferenceConfirms},
        {"a hall's tail under one step at 44.1 kHz", aHallsTailUnderOneStepIsItsFloor},
        {"tails into rounding zeros", tailsIntoRoundingZerosKeepTheirDecay},
        {"noise decays with 5 dB to spare", noiseDecaysWithFiveDecibelsToSpareKeepTheirValues},
        {"a noisy response", aNoisyResponseKeepsItsEarlyValues},
        {"an early reflection group", anEarlyReflectionGroupIsPartOfTheDecay},
        {"a faded floor", aFadedFloorIsNeitherNoiseNorDecay},
    };
    for (const auto& family : families) {
        SCOPED_TRACE(family.name);
        family.check();
    }
}

/*
 * Tests reading and writing WAV responses. filledHeader and ramp build a header with every field
 * set and samples spanning the 16-bit range, and encodeResponse or writeResponseWav turn them into
 * bytes or a file. readResponseBytes or readResponse then parse them back into a WaveHeader and
 * samples. Other tests build foreign files with the RIFF builder, have libsndfile and Python's
 * wave module read our files, and check the message each malformed or cut file gets. A null sample
 * pointer asks for the header alone, which several tests compare with a full read.
 */
#include "library/Messages.h"
#include "library/files/ResponseFile.h"
#include "riff_builder.h"
#include "support/private_dirs.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>

using namespace vemra;
using files::FileKind;
using test::Chunk;

namespace {

// Sets every field to a distinct, non-default value, so a round trip that drops or defaults a
// field shows as a mismatch; the second impulse start is -1 for mono.
WaveHeader filledHeader(int channels, int rate)
{
    WaveHeader h;
    h.format.Channels = static_cast<std::int16_t>(channels);
    h.format.SampleFrequency = rate;
    h.info.time = 123456789;
    h.info.versionMajor = 3;
    h.info.versionMinor = 0;
    h.info.versionRevision = 12;
    h.info.AvgCount = 16;
    h.info.Stimulus = 5;
    h.info.Receiver = 2;
    h.info.SourceFilter = 3;
    h.info.ProbeDist = 12.5f;
    h.info.Temperature = 23.25f;
    h.info.IRStart[0] = 100;
    h.info.IRStart[1] = channels == 2 ? 101 : -1;
    h.gains.channelFactor[0] = 0.5f;
    h.gains.channelFactor[1] = 0.25f;
    h.gains.GainIntOut = -3;
    h.gains.GainExtOut = 4.5f;
    h.gains.GainIntCha[0] = 1;
    h.gains.GainIntCha[1] = 2;
    h.gains.GainExtCha[0] = 3;
    h.gains.GainExtCha[1] = 4;
    for (int i = 0; i < 7; ++i) {
        h.gains.GainCalCh1[i] = 10.0f + i;
        h.gains.GainCalCh2[i] = -1.0f - i;
    }
    writeTextField(h.gains.CalID, 256, "Room 3 calibration");
    writeTextField(h.Project, 256, std::string(256, 'p')); // full field: no terminator
    writeTextField(h.Position, 256, "Seat 14");
    writeTextField(h.Engineer, 256, "A. Engineer");
    writeTextField(h.Copyright, 256, "Owner");
    // 255 letters and a final '!' fill the field exactly, so a reader that loses the last byte is
    // caught.
    writeTextField(h.Comments, 256, std::string(255, 'c') + "!");
    return h;
}

// Steps by 977 modulo 65536 and subtracts 32768, so values spread over the whole 16-bit range: i =
// 0 gives -32768 and i = 1 gives -31791.
std::vector<std::int16_t> ramp(std::size_t n)
{
    std::vector<std::int16_t> s(n);
    for (std::size_t i = 0; i < n; ++i)
        s[i] = static_cast<std::int16_t>(static_cast<int>((i * 977) % 65536) - 32768);
    return s;
}

std::string tempPath(const std::string& name) { return test::privateRoot() + "/" + name; }

bool havePython()
{
    // std::system returns 0 only when python3 ran and the import of wave succeeded; output is
    // discarded, so an absent interpreter only makes the callers skip.
    return std::system("python3 -c 'import wave' > /dev/null 2>&1") == 0;
}

// A valid file of ours to cut and damage.
std::vector<std::uint8_t> ourFile(int channels, std::size_t frames)
{
    std::vector<std::uint8_t> bytes;
    const auto s = ramp(frames * channels);
    // ASSERT_* cannot be used in a function that returns a value, so a failed encode is only
    // recorded here.
    EXPECT_EQ(files::encodeResponse(FileKind::Wav, filledHeader(channels, 48000), s, bytes), Ok);
    return bytes;
}

} // namespace

TEST(WavFile, EveryHeaderFieldAndSampleSurvivesSaveAndLoad)
{
    for (int channels : {1, 2}) {
        SCOPED_TRACE(channels);
        const WaveHeader out = filledHeader(channels, 44100);
        const auto samples = ramp(300 * channels);
        const std::string path = tempPath("roundtrip.wav");
        ASSERT_EQ(files::writeResponseWav(path, out, samples), Ok);

        WaveHeader in;
        // The file name field and reserved1 are set before reading, and the test expects the read
        // to leave both as they were.
        writeFileNameField(in, path);
        in.reserved1[0] = 77; // the library's own: reading leaves it alone
        std::vector<std::int16_t> back;
        ASSERT_EQ(files::readResponse(path, in, &back), Ok);
        EXPECT_EQ(back, samples);
        EXPECT_EQ(readFileNameField(in), path);
        EXPECT_EQ(in.reserved1[0], 77);
        EXPECT_EQ(in.SampleCount, 300);
        // 16-bit samples: 300 frames × 2 bytes × channels, which is 1200 for stereo.
        EXPECT_EQ(in.DataBytes, 600 * channels);
        EXPECT_EQ(in.format.formatTag, 1);
        EXPECT_EQ(in.format.Channels, channels);
        EXPECT_EQ(in.format.SampleFrequency, 44100);
        // 44100 frames per second × 2 bytes × channels, which is 176400 for stereo.
        EXPECT_EQ(in.format.avgBytesPerSec, 44100 * 2 * channels);
        EXPECT_EQ(in.format.blockAlign, 2 * channels);
        EXPECT_EQ(in.format.bitsPerSample, 16);
        // Bytes 312..1971 (information, texts, gains) come back bit for bit.
        EXPECT_EQ(std::memcmp(reinterpret_cast<const char*>(&in) + 312, reinterpret_cast<const char*>(&out) + 312,
                              sizeof(WaveHeader) - 312),
                  0);
        // A field filled to its 256 bytes with no terminator must read back at full length, not be
        // cut short.
        EXPECT_EQ(readTextField(in.Project, 256), std::string(256, 'p'));
    }
}

TEST(WavFile, ResponseWithoutFramesReadsBack)
{
    // Refused later by the document for its length, but a file we wrote must read.
    for (int channels : {1, 2}) {
        SCOPED_TRACE(channels);
        std::vector<std::uint8_t> bytes;
        ASSERT_EQ(files::encodeResponse(FileKind::Wav, filledHeader(channels, 8000), {}, bytes), Ok);
        WaveHeader in;
        // Starts with three samples, so the test shows that reading zero frames empties the vector
        // rather than leaving old values.
        std::vector<std::int16_t> samples(3);
        ASSERT_EQ(files::readResponseBytes(FileKind::Wav, bytes, in, &samples), Ok);
        EXPECT_TRUE(samples.empty());
        EXPECT_EQ(in.SampleCount, 0);
        EXPECT_EQ(readTextField(in.Position, 256), "Seat 14");
    }
}

TEST(WavFile, MinAndMaxArePerChannel)
{
    WaveHeader h = filledHeader(2, 8000);
    // Interleaved stereo puts even indexes in channel 0 and odd ones in channel 1. All other
    // samples are 0, so channel 0's minimum is -5 and channel 1's maximum is 3000.
    std::vector<std::int16_t> s(2 * 300, 0);
    s[10] = 1000;  // channel 0
    s[11] = -2000; // channel 1
    s[21] = 3000;  // channel 1
    s[40] = -5;    // channel 0
    std::vector<std::uint8_t> bytes;
    ASSERT_EQ(files::encodeResponse(FileKind::Wav, h, s, bytes), Ok);
    WaveHeader in;
    std::vector<std::int16_t> frames;
    ASSERT_EQ(files::readResponseBytes(FileKind::Wav, bytes, in, &frames), Ok);
    EXPECT_EQ(in.MaxDataValue[0], 1000);
    EXPECT_EQ(in.MinDataValue[0], -5);
    EXPECT_EQ(in.MaxDataValue[1], 3000);
    EXPECT_EQ(in.MinDataValue[1], -2000);
    EXPECT_EQ(frames, s);
    // The header read decodes no sample: it knows no extremes.
    WaveHeader described;
    ASSERT_EQ(files::readResponseBytes(FileKind::Wav, bytes, described, nullptr), Ok);
    EXPECT_EQ(described.MaxDataValue[0], 0);
    EXPECT_EQ(described.MinDataValue[1], 0);
    EXPECT_EQ(described.SampleCount, 300);
}

// A long file is converted piece by piece: every sample lands in its channel, across the pieces' seams and in
// the last, partial piece, whether the file is read from disk or from memory.
TEST(WavFile, LongFilesReachTheirChannelsWhole)
{
    for (const int channels : {1, 2}) {
        SCOPED_TRACE(channels);
        // 33769 frames: two runs of 16384 plus 1001 more, so the tail is shorter than a full run.
        const std::int64_t frames = 2 * 16384 + 1001;
        WaveHeader h = filledHeader(channels, 48000);
        std::vector<std::int16_t> interleaved(static_cast<std::size_t>(frames * channels));
        // Values run from -15000 to 15010 and differ by 11 between channels, so a sample landing
        // in the wrong channel or frame breaks the comparison; frame 0 of channel 0 gives the
        // minimum, -15000.
        auto value = [](std::int64_t i, int c) { return static_cast<std::int16_t>((i * 37 + c * 11) % 30011 - 15000); };
        for (std::int64_t i = 0; i < frames; ++i)
            for (int c = 0; c < channels; ++c)
                interleaved[static_cast<std::size_t>(i * channels + c)] = value(i, c);
        // Placing the maximum in the final frame shows that the extremes also cover the last,
        // partial run.
        interleaved[static_cast<std::size_t>((frames - 1) * channels)] = 32767; // the very last frame's extreme
        const std::string path = test::privateRoot() + "/long" + std::to_string(channels) + ".wav";
        ASSERT_EQ(files::writeResponse(path, h, interleaved), Ok);

        WaveHeader in;
        files::PlanarSamples planar;
        ASSERT_EQ(files::readResponsePlanar(path, in, &planar), Ok);
        ASSERT_EQ(planar.size(), std::size_t(channels));
        for (int c = 0; c < channels; ++c) {
            ASSERT_EQ(planar[std::size_t(c)].size(), std::size_t(frames));
            for (std::int64_t i = 0; i < frames; ++i)
                ASSERT_EQ(planar[std::size_t(c)][std::size_t(i)], interleaved[std::size_t(i * channels + c)])
                    << "frame " << i << " channel " << c;
        }
        EXPECT_EQ(in.MaxDataValue[0], 32767);
        EXPECT_EQ(in.MinDataValue[0], -15000);
        EXPECT_EQ(in.SampleCount, frames);
        std::vector<std::int16_t> back;
        // The same file read interleaved must match the original samples, just as the planar read
        // did.
        ASSERT_EQ(files::readResponse(path, in, &back), Ok);
        EXPECT_EQ(back, interleaved);
    }
}

TEST(WavFile, NulAndBlankPaddedTextsReadTheSame)
{
    for (char pad : {' ', '\0'}) {
        SCOPED_TRACE(pad == ' ' ? "blank" : "NUL");
        WaveHeader h = filledHeader(1, 8000);
        // Each text becomes two blanks, "text" and two blanks, padded to 256 bytes with blanks or
        // NULs; both paddings are expected to read as plain "text", so blanks at either end are
        // dropped.
        for (char* t : {h.Project, h.Position, h.Engineer, h.Copyright, h.Comments, h.gains.CalID}) {
            std::memset(t, pad, 256);
            std::memcpy(t, "  text  ", 8);
        }
        std::vector<std::uint8_t> bytes;
        ASSERT_EQ(files::encodeResponse(FileKind::Wav, h, ramp(300), bytes), Ok);
        WaveHeader in;
        ASSERT_EQ(files::readResponseBytes(FileKind::Wav, bytes, in, nullptr), Ok);
        for (const char* t : {in.Project, in.Position, in.Engineer, in.Copyright, in.Comments, in.gains.CalID})
            EXPECT_EQ(readTextField(t, 256), "text");
    }
}

TEST(WavFile, OtherProgramsReadOurFiles)
{
    const std::string path = tempPath("ours.wav");
    const auto samples = ramp(2 * 400);
    ASSERT_EQ(files::writeResponseWav(path, filledHeader(2, 32000), samples), Ok);

    SF_INFO info{};
    SNDFILE* sf = sf_open(path.c_str(), SFM_READ, &info);
    ASSERT_NE(sf, nullptr) << sf_strerror(nullptr);
    EXPECT_EQ(info.channels, 2);
    EXPECT_EQ(info.samplerate, 32000);
    EXPECT_EQ(info.frames, 400);
    // The format must be exactly 16-bit PCM WAV, not a float or extensible variant.
    EXPECT_EQ(info.format, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    std::vector<std::int16_t> back(samples.size());
    EXPECT_EQ(sf_readf_short(sf, back.data(), 400), 400);
    sf_close(sf);
    EXPECT_EQ(back, samples);

    // Skipping only after the libsndfile checks keeps their results when Python is absent.
    if (!havePython())
        GTEST_SKIP() << "python3 not available for the second reader";
    // The tuple compares channels, sample width in bytes, rate and frame count, and the script
    // exits with 1 on any mismatch.
    const std::string cmd = "python3 -c \"import wave,sys; w=wave.open('" + path +
                            "'); sys.exit(0 if (w.getnchannels(),w.getsampwidth(),w.getframerate(),w.getnframes())"
                            "==(2,2,32000,400) else 1)\"";
    EXPECT_EQ(std::system(cmd.c_str()), 0);
}

TEST(WavFile, FilesOfOtherProgramsLoadWithDefaults)
{
    // A LIST chunk of odd length, 7 bytes, checks that the reader steps over its pad byte to reach
    // the data chunk.
    std::vector<std::uint8_t> bytes = test::riff({{"fmt ", test::fmtBody(1, 2, 22050, 16)},
                                                  {"LIST", std::vector<std::uint8_t>(7, 'x')}, // odd, padded
                                                  {"data", test::pcm16(ramp(2 * 256))}});
    WaveHeader h;
    std::vector<std::int16_t> samples;
    ASSERT_EQ(files::readResponseBytes(FileKind::Wav, bytes, h, &samples), Ok);
    EXPECT_EQ(samples, ramp(2 * 256));
    EXPECT_EQ(h.SampleCount, 256);
    EXPECT_EQ(h.format.SampleFrequency, 22050);
    // A file without any of our own fields is expected to read with defaults: no impulse start, 20
    // degrees, unit channel factors, time 0 and empty texts.
    EXPECT_EQ(h.info.IRStart[0], -1);
    EXPECT_EQ(h.info.IRStart[1], -1);
    EXPECT_EQ(h.info.Temperature, 20.0f);
    EXPECT_EQ(h.info.time, 0);
    EXPECT_EQ(h.gains.channelFactor[0], 1.0f);
    EXPECT_EQ(h.gains.channelFactor[1], 1.0f);
    EXPECT_EQ(readTextField(h.Project, 256), "");
    EXPECT_EQ(readTextField(h.gains.CalID, 256), "");
}

TEST(WavFile, FileWrittenByPythonWaveLoadsWithDefaults)
{
    if (!havePython())
        GTEST_SKIP() << "python3 not available";
    const std::string path = tempPath("python.wav");
    const std::string cmd = "python3 -c \"import wave,struct; w=wave.open('" + path +
                            "','wb'); w.setnchannels(1); w.setsampwidth(2); w.setframerate(44100); "
                            "w.writeframes(b''.join(struct.pack('<h', (i*37)%2000-1000) for i in range(1000))); "
                            "w.close()\"";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    WaveHeader h;
    std::vector<std::int16_t> samples;
    ASSERT_EQ(files::readResponse(path, h, &samples), Ok);
    ASSERT_EQ(samples.size(), 1000u);
    // Sample 3 is 3 × 37 = 111, modulo 2000, minus 1000, giving -889.
    EXPECT_EQ(samples[3], (3 * 37) % 2000 - 1000);
    EXPECT_EQ(h.format.Channels, 1);
    EXPECT_EQ(h.format.SampleFrequency, 44100);
    EXPECT_EQ(h.info.IRStart[0], -1);
    EXPECT_EQ(h.info.Temperature, 20.0f);
}

TEST(WavFile, WaveFormatExtensiblePcmLoads)
{
    // Format tag 0xFFFE marks the extensible layout. The extension size 22 counts what follows it:
    // 2 bytes of valid bits, 4 of channel mask and the 16 appended below.
    std::vector<std::uint8_t> fmt = test::fmtBody(0xFFFE, 1, 48000, 16);
    test::putLe(fmt, 22, 2);      // extension size
    test::putLe(fmt, 16, 2);      // valid bits
    test::putLe(fmt, 4, 4);       // channel mask
    const std::uint8_t pcm[16] = {1, 0, 0, 0, 0, 0, 0x10, 0, 0x80, 0, 0, 0xaa, 0, 0x38, 0x9b, 0x71};
    fmt.insert(fmt.end(), pcm, pcm + 16);
    const auto bytes = test::riff({{"fmt ", fmt}, {"data", test::pcm16(ramp(300))}});
    WaveHeader h;
    std::vector<std::int16_t> samples;
    ASSERT_EQ(files::readResponseBytes(FileKind::Wav, bytes, h, &samples), Ok);
    EXPECT_EQ(samples, ramp(300));
}

TEST(WavFile, OtherWidthsAreDescribedButNotOpened)
{
    for (int bits : {8, 24, 32}) {
        SCOPED_TRACE(bits);
        const int frames = 300;
        // The data holds frames × bits / 8 bytes, e.g. 900 for 24 bits, so the header read derives
        // 300 frames whatever the width.
        const auto bytes = test::riff({{"fmt ", test::fmtBody(1, 1, 8000, bits)},
                                       {"data", std::vector<std::uint8_t>(frames * bits / 8, 0x80)}});
        WaveHeader h;
        ASSERT_EQ(files::readResponseBytes(FileKind::Wav, bytes, h, nullptr), Ok);
        EXPECT_EQ(h.format.bitsPerSample, bits);
        EXPECT_EQ(h.SampleCount, frames);
        std::vector<std::int16_t> samples;
        // The header alone reads, but asking for samples of a width other than 16 bits gets
        // BadBitsPerSample.
        EXPECT_EQ(files::readResponseBytes(FileKind::Wav, bytes, h, &samples), msg::BadBitsPerSample);
    }
}

TEST(WavFile, MalformedFilesGetTheirMessage)
{
    const auto data = test::pcm16(ramp(300));
    const auto fmt = test::fmtBody(1, 1, 8000, 16);
    std::vector<std::uint8_t> badChunk = {1, 0, 0, 0, 8, 0, 0, 0}; // ours, but shorter than it must be
    // Takes the vector by value, so each case cuts its own copy.
    auto cut = [](std::vector<std::uint8_t> b, std::size_t n) {
        b.resize(n);
        return b;
    };
    const auto good = test::riff({{"fmt ", fmt}, {"data", data}});
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
        VResult expected;
    };
    // The 12 + 8 + 16 + 4 cut keeps the RIFF header, the whole fmt chunk with its 16-byte body and
    // half of the data chunk's 8-byte header. A third builder argument declares a size larger than
    // the bytes present.
    const Case cases[] = {
        {"empty", {}, msg::BadRiff},
        {"not RIFF", std::vector<std::uint8_t>(64, 'a'), msg::BadRiff},
        {"big-endian RIFX", test::riff({{"fmt ", fmt}, {"data", data}}, "WAVE", "RIFX"), msg::UnsupportedWave},
        {"RIFF of another form", test::riff({{"fmt ", fmt}, {"data", data}}, "AVI "), msg::BadWave},
        {"chunk header cut off", cut(good, 12 + 8 + 16 + 4), msg::BadWave},
        {"fmt chunk longer than the file", test::riff({{"fmt ", fmt, 4000}}), msg::BadWave},
        {"data chunk longer than the file", test::riff({{"fmt ", fmt}, {"data", data, 100000}}),
         msg::BadDataChunk},
        {"data cut short", cut(good, good.size() - 10), msg::BadDataChunk},
        {"no fmt chunk", test::riff({{"data", data}}), msg::BadFormat},
        {"fmt chunk too small", test::riff({{"fmt ", cut(fmt, 12)}, {"data", data}}), msg::BadFormat},
        {"block align 0", test::riff({{"fmt ", test::fmtBody(1, 1, 8000, 16, 0)}, {"data", data}}),
         msg::BadFormat},
        {"block align not channels x width", test::riff({{"fmt ", test::fmtBody(1, 1, 8000, 16, 3)}, {"data", data}}),
         msg::BadFormat},
        {"rate 0", test::riff({{"fmt ", test::fmtBody(1, 1, 0, 16)}, {"data", data}}), msg::BadFormat},
        {"bits 0", test::riff({{"fmt ", test::fmtBody(1, 1, 8000, 0, 2)}, {"data", data}}), msg::BadFormat},
        {"zero channels", test::riff({{"fmt ", test::fmtBody(1, 0, 8000, 16, 2)}, {"data", data}}),
         msg::BadChannelCount},
        {"three channels", test::riff({{"fmt ", test::fmtBody(1, 3, 8000, 16)}, {"data", data}}),
         msg::BadChannelCount},
        {"float samples", test::riff({{"fmt ", test::fmtBody(3, 1, 8000, 32)}, {"data", data}}),
         msg::UnsupportedWave},
        {"no data chunk", test::riff({{"fmt ", fmt}}), msg::NoWaveData},
        {"our chunk too short", test::riff({{"fmt ", fmt}, {"vmra", badChunk}, {"data", data}}),
         msg::BadFormat},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WaveHeader h;
        writeFileNameField(h, "unchanged");
        // The header is marked and copied before the read, so any byte a failed read writes shows
        // in the comparison.
        const WaveHeader before = h;
        std::vector<std::int16_t> samples;
        EXPECT_EQ(files::readResponseBytes(FileKind::Wav, c.bytes, h, &samples), c.expected);
        EXPECT_EQ(std::memcmp(&h, &before, sizeof h), 0) << "a failed read changed the header";
    }
}

// A recording stopped before its writer went back to fill in the sizes leaves 0xFFFFFFFF (the length it did not
// know) in the RIFF size, the data size or both; every whole frame the file holds opens.
TEST(WavFile, AHeaderLeftUnfinishedOpensWithEveryFrameInTheFile)
{
    const std::size_t frames = 300;
    const auto samples = ramp(frames * 2);
    const auto fmt = test::fmtBody(1, 2, 48000, 16);
    // Writes the RIFF size little-endian into bytes 4 to 7, just after the "RIFF" tag.
    const auto withRiffSize = [](std::vector<std::uint8_t> b, std::uint32_t size) {
        for (int i = 0; i < 4; ++i)
            b[4 + i] = static_cast<std::uint8_t>(size >> (8 * i));
        return b;
    };
    const auto data = test::pcm16(samples);
    const auto halfFrameMore = [&] {
        auto b = data;
        // The two extra bytes are half of a 4-byte stereo frame, so that row still expects 300
        // whole frames.
        b.insert(b.end(), {0x34, 0x12}); // the left sample of a frame the recording did not finish
        return b;
    }();
    const auto exact = test::riff({{"fmt ", fmt}, {"data", data}});
    // 0x7FFFF000 declares a data size far past the file while the RIFF size is unknown. That row,
    // like the others, expects the frames that are actually present.
    const struct {
        const char* name;
        std::vector<std::uint8_t> bytes;
    } rows[] = {
        {"RIFF size 0xFFFFFFFF", withRiffSize(exact, 0xFFFFFFFF)},
        {"RIFF size beyond the end", withRiffSize(exact, std::uint32_t(exact.size() + 4000))},
        {"data size 0xFFFFFFFF", test::riff({{"fmt ", fmt}, {"data", data, 0xFFFFFFFF}})},
        {"both 0xFFFFFFFF", withRiffSize(test::riff({{"fmt ", fmt}, {"data", data, 0xFFFFFFFF}}), 0xFFFFFFFF)},
        {"RIFF size 0xFFFFFFFF, data size beyond the end",
         withRiffSize(test::riff({{"fmt ", fmt}, {"data", data, 0x7FFFF000}}), 0xFFFFFFFF)},
        {"data size 0xFFFFFFFF, half a frame at the end", test::riff({{"fmt ", fmt}, {"data", halfFrameMore, 0xFFFFFFFF}})},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        WaveHeader h;
        std::vector<std::int16_t> read;
        // Each row expects exactly the 300 frames present, whatever size the header claims.
        ASSERT_EQ(files::readResponseBytes(FileKind::Wav, row.bytes, h, &read), Ok);
        EXPECT_EQ(h.SampleCount, std::int32_t(frames));
        EXPECT_EQ(h.format.Channels, 2);
        EXPECT_EQ(read, samples);
    }
}

TEST(WavFile, EveryTruncationOfOurFileIsRefusedOrReadInBounds)
{
    // Cut at every length: a cut inside the chunks is a message, never a crash; only the whole file loads.
    const auto bytes = ourFile(2, 260);
    // n stops one short of the full size, so every prefix, the empty one included, must be
    // refused.
    for (std::size_t n = 0; n < bytes.size(); ++n) {
        std::vector<std::uint8_t> cut(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(n));
        WaveHeader h;
        std::vector<std::int16_t> samples;
        EXPECT_NE(files::readResponseBytes(FileKind::Wav, cut, h, &samples), Ok) << "length " << n;
    }
}

TEST(WavFile, ImpossibleStoredValuesFallBackToDefaults)
{
    WaveHeader h = filledHeader(1, 8000);
    // Each stored value is impossible: a start past the last frame, a temperature that is not a
    // number and a channel factor of zero. The read is expected to replace each with its default.
    h.info.IRStart[0] = 5000; // beyond the 300 frames
    h.info.Temperature = std::numeric_limits<float>::quiet_NaN();
    h.gains.channelFactor[0] = 0;
    std::vector<std::uint8_t> bytes;
    ASSERT_EQ(files::encodeResponse(FileKind::Wav, h, ramp(300), bytes), Ok);
    WaveHeader in;
    ASSERT_EQ(files::readResponseBytes(FileKind::Wav, bytes, in, nullptr), Ok);
    EXPECT_EQ(in.info.IRStart[0], -1);
    EXPECT_EQ(in.info.Temperature, 20.0f);
    EXPECT_EQ(in.gains.channelFactor[0], 1.0f);
}

TEST(WavFile, WriterRefusesWhatItCannotDescribe)
{
    std::vector<std::uint8_t> bytes;
    // Nine samples divide into three-channel frames, so only the channel count is wrong there.
    // They cannot split into stereo frames, so the stereo call gets BadFormat, as does a rate of
    // 0.
    EXPECT_EQ(files::encodeResponse(FileKind::Wav, filledHeader(3, 8000), ramp(9), bytes), msg::BadChannelCount);
    EXPECT_EQ(files::encodeResponse(FileKind::Wav, filledHeader(2, 8000), ramp(9), bytes), msg::BadFormat);
    EXPECT_EQ(files::encodeResponse(FileKind::Wav, filledHeader(1, 0), ramp(9), bytes), msg::BadFormat);
}

TEST(WavFile, KindFollowsTheExtension)
{
    // Extensions match in any case. A path with an unknown extension, or whose only dot lies in a
    // folder name, is taken as WAV.
    EXPECT_EQ(files::kindOfPath("/a/b.TIM"), FileKind::Tim);
    EXPECT_EQ(files::kindOfPath("x.Txt"), FileKind::Txt);
    EXPECT_EQ(files::kindOfPath("x.wav"), FileKind::Wav);
    EXPECT_EQ(files::kindOfPath("/tmp/vemra-1.tmp"), FileKind::Wav);
    EXPECT_EQ(files::kindOfPath("/a.txt/b"), FileKind::Wav);
}

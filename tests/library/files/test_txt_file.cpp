/*
 * Tests the reader and writer of plain-text responses. readText hands a string's bytes to the byte
 * reader as a Txt file, and each test checks the header, the decoded 16-bit samples or the message
 * returned. The cases cover header lines, separators, value scales and malformed text. They also
 * cover an exact write-then-read round trip and the frame limit, where a sample read is refused
 * but a header-only read still counts the frames.
 */
#include "library/Messages.h"
#include "library/files/ResponseFile.h"

#include <gtest/gtest.h>

#include <string>

using namespace vemra;
using files::FileKind;

namespace {

// Passes a non-null sample vector, so the reader is asked for every value and not only the header;
// the span points into the string's own buffer, so text must outlive the call.
VResult readText(const std::string& text, WaveHeader& h, std::vector<std::int16_t>& s)
{
    return files::readResponseBytes(FileKind::Txt,
                                    {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()}, h, &s);
}

} // namespace

TEST(TxtFile, HeaderLinesSeparatorsAndScales)
{
    struct Case {
        const char* name;
        std::string text;
        int channels, rate;
        std::vector<std::int16_t> samples;
    };
    // Values within ±1 are expected scaled by 32768, e.g. 0.5 → 16384 and -0.25 → -8192, and 1 →
    // 32768 is expected clamped to 32767; the cases with larger numbers expect them kept as 16-bit
    // units. Channels come from the width of a line or a channels header line, and the rate is
    // expected to be 48000 when no header line gives one.
    const Case cases[] = {
        {"fractions, default rate", "0.5\n-0.25\n1\n", 1, 48000, {16384, -8192, 32767}},
        {"16-bit units", "100\n-200\n3000\n", 1, 48000, {100, -200, 3000}},
        {"header lines, tabs", "# rate=44100\n# channels=2\n0.5\t-0.5\n0\t0.25\n", 2, 44100, {16384, -16384, 0, 8192}},
        {"semicolons and blanks", "# rate = 8000\n1000 ; -1000\n  5;6  \n", 2, 8000, {1000, -1000, 5, 6}},
        {"CRLF, remarks and empty lines", "# made by hand\r\n\r\n0.5\r\n+0.5\r\n", 1, 48000, {16384, 16384}},
        {"exponents", "1e3\n-2.5E2\n", 1, 48000, {1000, -250}},
        {"key words in any case", "# RATE=22050\n# Channels = 2\n1 2\n", 2, 22050, {1, 2}},
        {"a header line after the data is a remark", "# rate=8000\n5\n# rate=16000\n6\n", 1, 8000, {5, 6}},
        {"the highest rate", "# rate=10000000\n5\n", 1, 10000000, {5}},
        {"the 16-bit extremes", "32767\n-32768\n", 1, 48000, {32767, -32768}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WaveHeader h;
        std::vector<std::int16_t> s;
        ASSERT_EQ(readText(c.text, h, s), Ok);
        EXPECT_EQ(h.format.Channels, c.channels);
        EXPECT_EQ(h.format.SampleFrequency, c.rate);
        // SampleCount counts frames, not samples: the tab case holds 4 samples over 2 channels, so
        // 2 frames.
        EXPECT_EQ(h.SampleCount, static_cast<int>(c.samples.size()) / c.channels);
        EXPECT_EQ(s, c.samples);
        // A text file holds no impulse start, so the first one is expected to read as -1.
        EXPECT_EQ(h.info.IRStart[0], -1);
    }
}

TEST(TxtFile, MalformedTextGetsItsMessage)
{
    struct Case {
        const char* name;
        std::string text;
        VResult expected;
    };
    // The range cases sit just past both 16-bit edges, 32768 and -32769. A line of three numbers
    // is a channel-count error, but lines of unequal width are a text error. Text with no data
    // line at all reports too few samples.
    const Case cases[] = {
        {"word in a line", "0.1\nabc\n", msg::BadTxt},
        {"decimal comma", "0,5\n", msg::BadTxt},
        {"number with trailing letters", "12x\n", msg::BadTxt},
        {"not a number", "nan\n", msg::BadTxt},
        {"infinite", "inf\n", msg::BadTxt},
        {"beyond double", "1e999\n", msg::BadTxt},
        {"beyond 16 bits", "40000\n", msg::BadTxt},
        {"just above 16 bits", "32768\n", msg::BadTxt},
        {"just below 16 bits", "-32769\n", msg::BadTxt},
        {"lines of different width", "1 2\n3\n", msg::BadTxt},
        {"three numbers", "1 2 3\n", msg::BadChannelCount},
        {"channels 3", "# channels=3\n1\n", msg::BadChannelCount},
        {"channels 3 in capitals", "# CHANNELS=3\n1\n", msg::BadChannelCount},
        {"channels not a number", "# channels=two\n1\n", msg::BadTxt},
        {"rate 0", "# rate=0\n1\n", msg::BadTxt},
        {"rate not whole", "# rate=44.1\n1\n", msg::BadTxt},
        {"rate above ten megahertz", "# rate=10000001\n1\n", msg::BadTxt},
        {"NUL byte", std::string("1\n\0\n", 4), msg::BadTxt},
        {"no data", "# rate=8000\n\n", msg::TooFewSamples},
        {"empty", "", msg::TooFewSamples},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WaveHeader h;
        std::vector<std::int16_t> s;
        EXPECT_EQ(readText(c.text, h, s), c.expected);
    }
}

TEST(TxtFile, WrittenFileReadsBackExactly)
{
    // Each value is repeated across the channels, and the extremes -32768 and 32767 check that
    // writing then reading keeps the full range exactly.
    for (int channels : {1, 2}) {
        SCOPED_TRACE(channels);
        WaveHeader h;
        h.format.Channels = static_cast<std::int16_t>(channels);
        h.format.SampleFrequency = 22050;
        std::vector<std::int16_t> s;
        for (int v : {-32768, -32767, -1, 0, 1, 2, 12345, 32767})
            for (int c = 0; c < channels; ++c)
                s.push_back(static_cast<std::int16_t>(v));
        std::vector<std::uint8_t> bytes;
        ASSERT_EQ(files::encodeResponse(FileKind::Txt, h, s, bytes), Ok);
        WaveHeader in;
        std::vector<std::int16_t> back;
        ASSERT_EQ(files::readResponseBytes(FileKind::Txt, bytes, in, &back), Ok);
        EXPECT_EQ(back, s);
        EXPECT_EQ(in.format.SampleFrequency, 22050);
        EXPECT_EQ(in.format.Channels, channels);
    }
}

// A response of the longest accepted length opens with every frame; one frame more is refused by its length and
// only counted.
TEST(TxtFile, LengthBeyondTheLimitIsCountedNotKept)
{
    for (const std::int64_t frames : {files::kMaxFrames, files::kMaxFrames + 1}) {
        SCOPED_TRACE(frames);
        std::string text;
        // The first line, at 10 bytes, is the longest, so this reserve keeps the string from
        // regrowing while it is built.
        text.reserve(std::size_t(frames) * 10);
        text += "0.5\t-0.25\n"; // the first frame and the last can be told from the rest
        // Starting at 2 and stopping before frames gives frames - 2 middle lines, so with the
        // first and last lines the text holds exactly frames lines.
        for (std::int64_t i = 2; i < frames; ++i)
            text += "0 0\n";
        text += "-0.5;0.75\n";
        const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
        WaveHeader h;
        std::vector<std::int16_t> s;
        // One frame past the limit, the sample read returns FileTooLong, yet the header-only read
        // with nullptr succeeds and still reports the full count.
        if (frames > files::kMaxFrames) {
            EXPECT_EQ(readText(text, h, s), msg::FileTooLong);
            EXPECT_EQ(files::readResponseBytes(FileKind::Txt, bytes, h, nullptr), Ok);
            EXPECT_EQ(h.SampleCount, frames);
            continue;
        }
        ASSERT_EQ(readText(text, h, s), Ok);
        EXPECT_EQ(h.SampleCount, frames);
        EXPECT_EQ(h.format.Channels, 2);
        ASSERT_EQ(std::int64_t(s.size()), 2 * frames);
        // The expected values follow the ×32768 scaling: 0.5 → 16384, -0.25 → -8192, -0.5 → -16384
        // and 0.75 → 24576; the first line uses a tab and the last a semicolon, so both separators
        // are checked.
        EXPECT_EQ(s[0], 16384);
        EXPECT_EQ(s[1], -8192);
        EXPECT_EQ(s[s.size() - 2], -16384);
        EXPECT_EQ(s.back(), 24576);
    }
}

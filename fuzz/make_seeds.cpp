// Writes the seed corpus of the reader fuzz targets with the program's own writers:
//   make_fuzz_seeds <folder>   ->  <folder>/wav, <folder>/tim, <folder>/txt, <folder>/journal
#include "library/files/Formats.h"
#include "library/files/ResponseFile.h"
#include "library/files/StagingJournal.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

using namespace vemra;

namespace {

// Fills only a few header fields with fixed non-zero values, so that each seed carries a format,
// timing, a gain and two 256-byte text fields for mutations to change.
WaveHeader header(int channels, int rate)
{
    WaveHeader h;
    h.format.Channels = static_cast<std::int16_t>(channels);
    h.format.SampleFrequency = rate;
    h.info.time = 1000;
    h.info.AvgCount = 4;
    h.info.Stimulus = 1;
    h.info.IRStart[0] = 3;
    h.gains.channelFactor[0] = 0.5f;
    writeTextField(h.Project, 256, "Seed");
    writeTextField(h.gains.CalID, 256, "Not Calibrated");
    return h;
}

std::vector<std::int16_t> samples(int channels, int frames)
{
    // Interleaved frames, channels × frames values; with no frames the vector is empty.
    std::vector<std::int16_t> s(static_cast<std::size_t>(channels * frames));
    for (std::size_t i = 0; i < s.size(); ++i)
        s[i] = static_cast<std::int16_t>((static_cast<int>(i) * 7919) % 65536 - 32768);
    return s;
}

bool save(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes)
{
    // False when the file cannot be opened or fully written; main folds this into its result.
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

// The file as a writer leaves it that streams and never goes back to fill in the sizes: 0xFFFFFFFF in the RIFF size
// and the data size.
std::vector<std::uint8_t> unfinished(std::vector<std::uint8_t> bytes)
{
    const char tag[] = "data";
    // The search starts at byte 12, past the RIFF size and form type, so "data" is looked for
    // among the chunks.
    const auto data = std::search(bytes.begin() + 12, bytes.end(), tag, tag + 4);
    for (const auto at : {bytes.begin() + 4, data + 4})
        if (at + 4 <= bytes.end())
            std::fill(at, at + 4, std::uint8_t{0xFF});
    return bytes;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
        return 2;
    }
    const std::filesystem::path root = argv[1];
    bool ok = true;
    // A zero-filled setup block of the template's size, passed to every TIM encoding.
    const std::vector<std::uint8_t> setup(files::detail::kTimTemplateBytes, 0);
    for (const char* kind : {"wav", "tim", "txt"})
        std::filesystem::create_directories(root / kind);
    // Counts seeds across both loops: the names run seed0 to seed5, and each unfinished copy takes
    // the number after its seed's (seed1 gives unfinished2).
    int n = 0;
    for (int channels : {1, 2}) {
        for (int frames : {0, 1, 16}) {
            const WaveHeader h = header(channels, channels == 1 ? 8000 : 48000);
            const auto s = samples(channels, frames);
            std::vector<std::uint8_t> bytes;
            const std::string name = "seed" + std::to_string(n++);
            // The same byte buffer is passed to every encoding.
            ok &= files::encodeResponse(files::FileKind::Wav, h, s, bytes) == Ok && save(root / "wav" / name, bytes);
            if (frames > 0)
                ok &= save(root / "wav" / ("unfinished" + std::to_string(n)), unfinished(bytes));
            ok &= files::encodeResponse(files::FileKind::Txt, h, s, bytes) == Ok && save(root / "txt" / name, bytes);
            // TIM seeds are written for one channel only.
            if (channels == 1)
                ok &= files::detail::encodeTim(h, s, setup, bytes) == Ok && save(root / "tim" / name, bytes);
        }
    }
    // Staging journals: none, one and several targets, kept and new, a name holding a line break, with and without a
    // note (its bytes any).
    std::filesystem::create_directories(root / "journal");
    const std::vector<files::staging::Journal> journals = {
        {{}, ""},
        {{{"/data/Calibration/card_44100_16_mls.pcm", true}}, "note"},
        {{{"a_mls.pcm", true}, {"b\nline_swp.pcm", false}, {"/x/../c.pcm", true}}, std::string("\0\x01\xff\n", 4)},
    };
    for (std::size_t j = 0; j < journals.size(); ++j) {
        const std::filesystem::path made = root / "journal" / ("made" + std::to_string(j));
        std::filesystem::create_directories(made);
        // The writer takes a folder, so each journal is written into a folder of its own, moved
        // out as seed<j>, and the folder is then removed.
        ok &= files::staging::writeJournal(made.string(), journals[j]);
        std::filesystem::rename(made / std::string(files::staging::kJournalName),
                                root / "journal" / ("seed" + std::to_string(j)));
        std::filesystem::remove_all(made);
    }
    // 1 when any seed failed to encode or save.
    return ok ? 0 : 1;
}

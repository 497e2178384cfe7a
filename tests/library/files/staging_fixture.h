#pragma once
// The staging folder tests' common ground: a parent holding an earlier set of three files (a and c exist, b is new)
// and a record of which set it is, a replacement of it whose maker is killed at a chosen rename, and the program's
// part in a recovery that writes the record as the note says.
#include "library/files/FileIo.h"
#include "library/files/StagingFolder.h"
#include "support/child_process.h"
#include "support/private_dirs.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

namespace stagingtest {

using vemra::files::StagingFolder;
namespace fs = std::filesystem;

inline std::string freshFolder(const std::string& name)
{
    const std::string f = vemra::test::privateRoot() + "/staging/" + name;
    fs::remove_all(f);
    fs::create_directories(f);
    return f;
}

inline void put(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

inline std::string contents(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

inline bool isStagingFolder(const fs::path& p) { return p.filename().string().rfind(".staging-", 0) == 0; }

inline std::vector<std::string> stagingFolders(const std::string& parent)
{
    std::vector<std::string> found;
    for (const auto& e : fs::directory_iterator(parent))
        if (isStagingFolder(e.path()))
            found.push_back(e.path().string());
    return found;
}

inline const char* const kNames[] = {"a_mls.pcm", "b_mls.pcm", "c_swp.pcm"};
inline constexpr std::size_t kMarkStep = 3; // the fourth rename puts the mark in place
inline constexpr const char* kNote = "the note";

// The earlier set, and its record.
inline void putEarlierSet(const std::string& parent)
{
    put(parent + "/a_mls.pcm", "earlier a");
    put(parent + "/c_swp.pcm", "earlier c");
    put(parent + "/record", "earlier");
}

// Which set the parent holds: "earlier", "new", or "mixed" (with what each name holds).
inline std::string setIn(const std::string& parent)
{
    const bool earlier = contents(parent + "/a_mls.pcm") == "earlier a" && !fs::exists(parent + "/b_mls.pcm")
                         && contents(parent + "/c_swp.pcm") == "earlier c";
    bool isNew = true;
    for (const char* name : kNames)
        isNew = isNew && contents(parent + "/" + name) == std::string("new ") + name;
    if (earlier || isNew)
        return earlier ? "earlier" : "new";
    std::string mixed = "mixed:";
    for (const char* name : kNames)
        mixed += std::string(" [") + (fs::exists(parent + "/" + name) ? contents(parent + "/" + name) : "none") + "]";
    return mixed;
}

inline std::vector<StagingFolder::Move> stage(StagingFolder& staging, const std::string& parent)
{
    std::vector<StagingFolder::Move> moves;
    for (const char* name : kNames) {
        put(staging.filePath(name), std::string("new ") + name);
        moves.push_back({staging.filePath(name), parent + "/" + name});
    }
    return moves;
}

// The program's part: a note it reads is "the note"; taking it writes the record of the set that stands.
inline StagingFolder::Recovered recordKeeper(const std::string& parent)
{
    StagingFolder::Recovered r;
    r.readable = [](std::string_view note) { return note == kNote; };
    r.apply = [parent](std::string_view, bool committed) {
        const std::string text = committed ? "new" : "earlier";
        return vemra::files::writeFileAtomically(
                   parent + "/record", {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()})
               == vemra::Ok;
    };
    return r;
}

using vemra::test::killedInChild;

// A replacement of the three files with note kNote whose maker is killed at rename `killAt`, just before it or
// (afterIt) just after it: the staging folder a dead maker leaves. With failAt, that rename fails (and the maker
// goes on to put the earlier files back).
inline void replacementKilledAt(const std::string& parent, std::size_t killAt, bool afterIt,
                                std::optional<std::size_t> failAt = std::nullopt)
{
    const bool killed = killedInChild([&] {
        StagingFolder staging(parent);
        const auto moves = stage(staging, parent);
        std::size_t calls = 0;
        staging.replaceTargets(moves,
                               [&](const std::string& from, const std::string& to) {
                                   const std::size_t call = calls++;
                                   if (call == killAt && !afterIt)
                                       ::kill(::getpid(), SIGKILL);
                                   if (call == failAt)
                                       return false;
                                   const bool done = vemra::files::replaceFileAtomically(from, to) == vemra::Ok;
                                   if (call == killAt)
                                       ::kill(::getpid(), SIGKILL);
                                   return done;
                               },
                               kNote);
    });
    ASSERT_TRUE(killed) << "the maker was not killed";
}

// Hard links or none, while it lives: with them, or a file system without them.
class HardLinks {
public:
    explicit HardLinks(bool available) : available_(available)
    {
        if (!available_)
            StagingFolder::setLinkForTests([](const char*, const char*) {
                errno = EPERM;
                return -1;
            });
    }
    ~HardLinks() { StagingFolder::setLinkForTests({}); }
    HardLinks(const HardLinks&) = delete;
    HardLinks& operator=(const HardLinks&) = delete;
    const char* name() const { return available_ ? "with hard links" : "on a file system without hard links"; }

private:
    bool available_;
};

} // namespace stagingtest

// A staging folder's journal read as the data it is, which may be damaged or foreign: a recovery that cannot finish
// the set touches no file (the set as the kill left it, every file outside the parent as it was), never waits on a
// special file nor reads a huge journal whole, and moves the folder aside whole, named once.
#include "staging_fixture.h"

#include "library/files/StagingJournal.h"

#include <chrono>
#include <functional>
#include <map>
#include <optional>

#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>

using namespace vemra;
using namespace stagingtest;
using Finding = StagingFolder::Finding;

namespace {

// What a folder holds, entry by entry: its kind and, for a file, its bytes or (a large one) its size; nothing is
// followed.
std::map<std::string, std::string> entriesIn(const std::string& folder)
{
    std::map<std::string, std::string> entries;
    for (const auto& e : fs::directory_iterator(folder)) {
        const auto kind = fs::symlink_status(e.path()).type();
        const std::string name = e.path().filename().string();
        if (kind == fs::file_type::regular && fs::file_size(e.path()) > (1u << 20))
            entries[name] = "file of " + std::to_string(fs::file_size(e.path())) + " bytes"; // not read here either
        else if (kind == fs::file_type::regular)
            entries[name] = "file: " + contents(e.path().string());
        else if (kind == fs::file_type::symlink)
            entries[name] = "link to " + fs::read_symlink(e.path()).string();
        else if (kind == fs::file_type::directory)
            entries[name] = "folder";
        else
            entries[name] = "special";
    }
    return entries;
}

// What the start reports, run in a child process so that a start that waits forever fails the test rather than
// holding it: the folders it could not finish, or nothing when it did not end within its time.
struct StartRun {
    std::optional<std::vector<StagingFolder::Unrecovered>> unrecovered;
    long peakResident_kB = 0;
};

StartRun startInChild(const std::string& parent, const std::string& workingFolder)
{
    StartRun run;
    int fds[2];
    if (::pipe(fds) != 0)
        return run;
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(fds[0]);
        if (::chdir(workingFolder.c_str()) != 0)
            ::_exit(5);
        std::string out;
        for (const auto& u : StagingFolder::removeStale(parent, recordKeeper(parent)))
            out += std::to_string(int(u.finding)) + "\t" + u.folder + "\n";
        const bool told = ::write(fds[1], out.data(), out.size()) == ssize_t(out.size());
        ::_exit(told ? 0 : 6);
    }
    ::close(fds[1]);
    std::string out;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    bool ended = false;
    while (std::chrono::steady_clock::now() < deadline) {
        pollfd p{fds[0], POLLIN, 0};
        if (::poll(&p, 1, 100) <= 0)
            continue;
        char buffer[4096];
        const ssize_t n = ::read(fds[0], buffer, sizeof buffer);
        if (n <= 0) {
            ended = n == 0;
            break;
        }
        out.append(buffer, std::size_t(n));
    }
    ::close(fds[0]);
    if (!ended)
        ::kill(child, SIGKILL);
    int status = 0;
    rusage usage {};
    ::wait4(child, &status, 0, &usage);
    if (!ended || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return run;
    run.peakResident_kB = usage.ru_maxrss;
    run.unrecovered.emplace();
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        const auto tab = line.find('\t');
        run.unrecovered->push_back({line.substr(tab + 1), Finding(std::stoi(line.substr(0, tab)))});
    }
    return run;
}

files::staging::Journal journalOf(const std::string& folder)
{
    files::staging::Journal journal;
    EXPECT_EQ(files::staging::readJournal(folder + "/.journal", journal), files::staging::Read::Whole);
    return journal;
}

void replaceJournal(const std::string& folder, const std::function<void(files::staging::Journal&)>& change)
{
    files::staging::Journal journal = journalOf(folder);
    change(journal);
    fs::remove(folder + "/.journal");
    ASSERT_TRUE(files::staging::writeJournal(folder, journal));
}

void makeFifo(const std::string& path)
{
    fs::remove_all(path);
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
}

// A socket bound at the path: opening it fails (ENXIO) as no retry mends.
void makeSocket(const std::string& path)
{
    fs::remove_all(path);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    ASSERT_LT(path.size(), sizeof address.sun_path);
    path.copy(address.sun_path, path.size());
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    ::close(fd);
}

} // namespace

// A replacement killed after its first two files went in (a and b new, c earlier), whose staging folder is then
// damaged or made foreign one way at a time: the start finishes nothing, touches no file of the parent nor outside
// it, keeps every file of the folder in a folder moved aside and names it with what it found; the next start
// names nothing more.
TEST(StagingJournal, AJournalThatCannotBeFinishedTouchesNoFileAndIsNamedOnce)
{
    struct Paths {
        std::string parent, folder, outside;
    };
    struct Row {
        const char* name;
        std::function<void(const Paths&)> damage;
        Finding finding;
        bool workInOutside = false; // the start's working folder is the one outside
    };
    auto journalBytes = [](std::string text) {
        return [text](const Paths& p) { put(p.folder + "/.journal", text); };
    };
    const std::string header = "vemra staging journal 1\n";
    const Row rows[] = {
        {"an empty journal", journalBytes(""), Finding::DamagedJournal},
        {"a journal cut short",
         [](const Paths& p) {
             const std::string whole = contents(p.folder + "/.journal");
             put(p.folder + "/.journal", whole.substr(0, whole.size() / 2));
         },
         Finding::DamagedJournal},
        {"random bytes",
         [](const Paths& p) {
             std::string bytes;
             for (unsigned x = 12345; bytes.size() < 300;)
                 bytes += char((x = x * 1103515245u + 12345u) >> 16);
             put(p.folder + "/.journal", bytes);
         },
         Finding::DamagedJournal},
        {"a length of 10^18", journalBytes(header + "K 1000000000000000000\nx\nN 0\n\nE\n"), Finding::DamagedJournal},
        {"a length of 2^64", journalBytes(header + "K 18446744073709551616\nx\nN 0\n\nE\n"), Finding::DamagedJournal},
        // Counted one past its end, the length would come to 0: the byte before the field would end it, and the rest
        // would read as a whole journal naming the file "N 0\n\nE\n".
        {"a length of 2^64 - 1", journalBytes(header + "K 18446744073709551615\nN 0\n\nE\n"), Finding::DamagedJournal},
        {"bytes after the end mark",
         [](const Paths& p) { put(p.folder + "/.journal", contents(p.folder + "/.journal") + "E\n"); },
         Finding::DamagedJournal},
        {"a field without its newline",
         [header](const Paths& p) {
             // The first name's field ends in another byte: "K <length>\n<name>x" in place of "...<name>\n".
             std::string text = contents(p.folder + "/.journal");
             const std::size_t lengthAt = header.size() + 2;
             const std::size_t nameAt = text.find('\n', lengthAt) + 1;
             text[nameAt + std::stoul(text.substr(lengthAt))] = 'x';
             put(p.folder + "/.journal", text);
         },
         Finding::DamagedJournal},
        {"a link to a whole journal as the journal",
         [](const Paths& p) {
             fs::rename(p.folder + "/.journal", p.outside + "/journal");
             fs::create_symlink(p.outside + "/journal", p.folder + "/.journal");
         },
         Finding::DamagedJournal},
        {"a folder as the journal",
         [](const Paths& p) {
             fs::remove(p.folder + "/.journal");
             fs::create_directory(p.folder + "/.journal");
         },
         Finding::DamagedJournal},
        {"a FIFO as the journal", [](const Paths& p) { makeFifo(p.folder + "/.journal"); }, Finding::DamagedJournal},
        {"a socket as the journal", [](const Paths& p) { makeSocket(p.folder + "/.journal"); }, Finding::DamagedJournal},
        {"a journal of 1 GB",
         [](const Paths& p) {
             const std::string path = p.folder + "/.journal";
             fs::resize_file(path, std::uintmax_t(1) << 30);
         },
         Finding::DamagedJournal},
        {"a whole journal larger than a journal can be",
         [](const Paths& p) {
             replaceJournal(p.folder, [](files::staging::Journal& j) {
                 j.note = std::string(files::staging::kMaxJournalBytes, 'n');
             });
         },
         Finding::DamagedJournal},
        {"a folder as the mark", [](const Paths& p) { fs::create_directory(p.folder + "/.committed"); },
         Finding::DamagedJournal},
        {"a file outside by an absolute path",
         [](const Paths& p) {
             replaceJournal(p.folder, [&](files::staging::Journal& j) { j.targets[1].path = p.outside + "/victim"; });
         },
         Finding::ForeignTarget},
        {"a file outside by a ../ path",
         [](const Paths& p) {
             replaceJournal(p.folder, [&](files::staging::Journal& j) {
                 j.targets[1].path = p.parent + "/../outside/victim";
             });
         },
         Finding::ForeignTarget},
        {"a file outside by a path relative to the working folder",
         [](const Paths& p) {
             replaceJournal(p.folder, [](files::staging::Journal& j) { j.targets[1].path = "victim"; });
         },
         Finding::ForeignTarget, true},
        {"a name holding a zero byte",
         [](const Paths& p) {
             replaceJournal(p.folder, [&](files::staging::Journal& j) {
                 j.targets[1].path = p.parent + "/b_mls.pcm" + std::string(1, '\0') + "x";
             });
         },
         Finding::ForeignTarget},
        {"one file named twice",
         [](const Paths& p) {
             replaceJournal(p.folder, [](files::staging::Journal& j) { j.targets[1].path = j.targets[0].path; });
         },
         Finding::ForeignTarget},
        {"a link to a file outside where a new file of the set was",
         [](const Paths& p) {
             fs::remove(p.parent + "/b_mls.pcm");
             fs::create_symlink(p.outside + "/victim", p.parent + "/b_mls.pcm");
         },
         Finding::ForeignTarget},
        {"a kept file missing", [](const Paths& p) { fs::remove(p.folder + "/.kept-0"); }, Finding::MissingKeptFile},
        {"a FIFO as a kept file", [](const Paths& p) { makeFifo(p.folder + "/.kept-2"); }, Finding::MissingKeptFile},
        {"a note the program cannot read",
         [](const Paths& p) {
             replaceJournal(p.folder, [](files::staging::Journal& j) { j.note = "a note of another program"; });
         },
         Finding::UnreadableNote},
    };
    // One row at a time, so that a row that fails an assertion ends only itself.
    auto check = [](const Row& row) {
        Paths p{freshFolder("parent"), {}, freshFolder("outside")};
        put(p.outside + "/victim", "not the program's");
        putEarlierSet(p.parent);
        replacementKilledAt(p.parent, 2, false);
        const auto folders = stagingFolders(p.parent);
        ASSERT_EQ(folders.size(), 1u);
        p.folder = folders.front();
        row.damage(p);
        const auto parentBefore = entriesIn(p.parent);
        const auto outsideBefore = entriesIn(p.outside);
        auto keptBefore = entriesIn(p.folder);

        const StartRun start = startInChild(p.parent, row.workInOutside ? p.outside : p.parent);
        ASSERT_TRUE(start.unrecovered) << "the start did not end";
        EXPECT_LT(start.peakResident_kB, 256 * 1024) << "the journal was read whole";
        ASSERT_EQ(start.unrecovered->size(), 1u);
        const StagingFolder::Unrecovered& found = start.unrecovered->front();
        EXPECT_EQ(int(found.finding), int(row.finding));
        const fs::path aside(found.folder);
        EXPECT_EQ(aside.parent_path(), fs::path(p.parent));
        EXPECT_EQ(aside.filename().string().rfind("unfinished-save-", 0), 0u) << aside;

        // Every file as it was: the set as the kill left it, its record, what lies outside, and the folder's own
        // files under their new folder.
        auto parentAfter = entriesIn(p.parent);
        EXPECT_EQ(parentAfter.erase(aside.filename().string()), 1u);
        auto parentExpected = parentBefore;
        parentExpected.erase(fs::path(p.folder).filename().string());
        EXPECT_EQ(parentAfter, parentExpected);
        EXPECT_EQ(entriesIn(p.outside), outsideBefore);
        EXPECT_EQ(entriesIn(aside.string()), keptBefore);

        // Out of the way: the next start names nothing and leaves it.
        EXPECT_TRUE(StagingFolder::removeStale(p.parent, recordKeeper(p.parent)).empty());
        EXPECT_TRUE(fs::exists(aside));
    };
    for (const bool hardLinks : {true, false})
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const HardLinks links(hardLinks);
        SCOPED_TRACE(links.name());
        check(row);
    }
}

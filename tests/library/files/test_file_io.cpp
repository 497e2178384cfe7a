#include "library/files/FileIo.h"
#include "library/files/Formats.h"
#include "library/Messages.h"
#include "library/files/ResponseFile.h"
#include "library/files/TempFiles.h"
#include "support/failing_writes.h"
#include "support/private_dirs.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <future>
#include <fstream>
#include <sstream>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace vemra;
namespace fs = std::filesystem;

namespace {

std::string contents(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::span<const std::uint8_t> bytesOf(const std::string& s)
{
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

std::size_t filesIn(const std::string& folder)
{
    return static_cast<std::size_t>(std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
}

// What `call` returns, run on a thread of its own: a call that still waits after 5 s (on the FIFO at `path`) fails
// the test, and a writer opening the FIFO then lets it return, so the test ends.
template <class Call>
auto withoutWaitingOn(const std::string& path, Call call)
{
    auto running = std::async(std::launch::async, call);
    if (running.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
        ADD_FAILURE() << "the call waits on the file";
        const int writer = ::open(path.c_str(), O_WRONLY | O_NONBLOCK);
        running.wait();
        ::close(writer);
    }
    return running.get();
}

} // namespace

TEST(AtomicSave, ReplacesTheTargetAndKeepsItsMode)
{
    const std::string folder = test::privateRoot() + "/atomic1";
    fs::create_directories(folder);
    const std::string path = folder + "/r.wav";
    ASSERT_EQ(files::writeFileAtomically(path, bytesOf("first")), Ok);
    ::chmod(path.c_str(), 0640);
    ASSERT_EQ(files::writeFileAtomically(path, bytesOf("second")), Ok);
    EXPECT_EQ(contents(path), "second");
    struct stat st {};
    ::stat(path.c_str(), &st);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    EXPECT_EQ(filesIn(folder), 1u) << "no temporary file is left beside the target";
}

// A replacement that cannot be made leaves the target whole: the old file goes only by being renamed over, never
// removed first (a crash between a removal and a rename would leave no file at all).
TEST(AtomicSave, AReplacementThatFailsLeavesTheTarget)
{
    const std::string folder = test::privateRoot() + "/replace";
    fs::remove_all(folder);
    fs::create_directories(folder + "/a folder");
    const std::string target = folder + "/target.pcm";
    ASSERT_EQ(files::writeFileAtomically(target, bytesOf("earlier")), Ok);
    EXPECT_EQ(files::replaceFileAtomically(folder + "/a folder", target), msg::CannotWrite); // rename: ENOTDIR
    EXPECT_EQ(contents(target), "earlier");
    EXPECT_TRUE(fs::is_directory(folder + "/a folder"));
    EXPECT_EQ(files::replaceFileAtomically(folder + "/missing.pcm", target), msg::CannotWrite);
    EXPECT_EQ(contents(target), "earlier");
}

TEST(AtomicSave, FailureLeavesTheExistingFile)
{
    const std::string folder = test::privateRoot() + "/atomic2";
    fs::create_directories(folder + "/target.wav"); // a folder where the file should go: the rename fails
    EXPECT_EQ(files::writeFileAtomically(folder + "/target.wav", bytesOf("data")), msg::CannotWrite);
    EXPECT_TRUE(fs::is_directory(folder + "/target.wav"));
    EXPECT_EQ(filesIn(folder), 1u);

    EXPECT_EQ(files::writeFileAtomically(folder + "/missing/x.wav", bytesOf("data")), msg::CannotCreateFile);

    // A save the writer refuses never touches the existing file.
    const std::string path = folder + "/keep.wav";
    ASSERT_EQ(files::writeFileAtomically(path, bytesOf("precious")), Ok);
    WaveHeader h;
    h.format.Channels = 3;
    h.format.SampleFrequency = 8000;
    EXPECT_NE(files::writeResponse(path, h, std::vector<std::int16_t>(3, 0)), Ok);
    EXPECT_EQ(contents(path), "precious");
}

// A folder flush the disk refuses after the rename: the file is in place (and stays), and the save says the disk
// did not confirm it; a file system that cannot flush folders at all costs only that. A response save is one.
TEST(AtomicSave, AFolderFlushTheDiskFailsIsToldWithTheFileInPlace)
{
    struct Case {
        const char* name;
        int error;
        VResult result;
    };
    const Case cases[] = {{"the disk fails", EIO, msg::WrittenUnconfirmed},
                          {"the disk is full", ENOSPC, msg::WrittenUnconfirmed},
                          {"no folder flush on this file system", EINVAL, Ok}};
    const std::string folder = test::privateRoot() + "/unconfirmed";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(folder);
        fs::create_directories(folder);
        const std::string target = folder + "/target.pcm", staged = folder + "/staged.pcm";
        ASSERT_EQ(files::writeFileAtomically(target, bytesOf("earlier")), Ok);
        std::ofstream(staged) << "staged";
        files::setFolderSyncForTests([&](int) {
            errno = c.error;
            return -1;
        });
        EXPECT_EQ(files::writeFileAtomically(target, bytesOf("written")), c.result);
        EXPECT_EQ(contents(target), "written");
        EXPECT_EQ(files::replaceFileAtomically(staged, target), c.result);
        EXPECT_EQ(contents(target), "staged");
        EXPECT_FALSE(fs::exists(staged));
        const std::string response = folder + "/response.wav";
        const std::vector<std::int16_t> written(100, 7);
        WaveHeader h;
        files::detail::setSampleFields(h, 1, 48000, written);
        EXPECT_EQ(files::writeResponse(response, h, written), c.result);
        files::setFolderSyncForTests({});
        std::vector<std::int16_t> samples;
        EXPECT_EQ(files::readResponse(response, h, &samples), Ok) << "the response is in place";
        EXPECT_EQ(samples, written);
        EXPECT_EQ(filesIn(folder), 2u) << "no temporary file is left beside the target";
    }
}

// Every way write(2) fails is told, with the error it gave, and bytes a write did not take are never counted as
// written: a full disk (/dev/full), a descriptor open for reading only, a pipe whose reader is gone.
TEST(WriteAll, AWriteThatFailsIsToldWithItsError)
{
    struct sigaction ignore {}, before {};
    ignore.sa_handler = SIG_IGN;
    ASSERT_EQ(::sigaction(SIGPIPE, &ignore, &before), 0);
    const std::string folder = test::privateRoot() + "/write all";
    fs::create_directories(folder);
    std::ofstream(folder + "/readable") << "x";
    int pipeEnds[2];
    ASSERT_EQ(::pipe(pipeEnds), 0);
    ::close(pipeEnds[0]);
    const struct {
        const char* name;
        int fd;
        int error;
    } rows[] = {{"a full disk", ::open("/dev/full", O_WRONLY | O_CLOEXEC), ENOSPC},
                {"a descriptor open for reading", ::open((folder + "/readable").c_str(), O_RDONLY | O_CLOEXEC), EBADF},
                {"a pipe whose reader is gone", pipeEnds[1], EPIPE}};
    const std::string bytes(10000, 'b');
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_GE(row.fd, 0);
        errno = 0;
        EXPECT_FALSE(files::writeAll(row.fd, bytesOf(bytes)));
        EXPECT_EQ(errno, row.error);
        ::close(row.fd);
    }
    ::sigaction(SIGPIPE, &before, nullptr);
    EXPECT_EQ(contents(folder + "/readable"), "x");
}

// A write cut short or interrupted is taken up again at the first byte it did not write; one that takes nothing
// without an error fails rather than being asked again for ever.
TEST(WriteAll, ShortAndInterruptedWritesGoOnToTheLastByte)
{
    const std::string path = test::privateRoot() + "/short writes";
    const std::string text = "0123456789abcdefghij";
    int calls = 0;
    files::setFileWriteForTests([&](int fd, const void* data, std::size_t size) -> ssize_t {
        if (++calls % 3 == 1) {
            errno = EINTR;
            return -1;
        }
        return ::write(fd, data, std::min<std::size_t>(size, 3));
    });
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    EXPECT_TRUE(files::writeAll(fd, bytesOf(text)));
    ::close(fd);
    EXPECT_EQ(contents(path), text);

    files::setFileWriteForTests([](int, const void*, std::size_t) -> ssize_t { return 0; });
    fd = ::open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    errno = 0;
    EXPECT_FALSE(files::writeAll(fd, bytesOf(text)));
    EXPECT_EQ(errno, EIO);
    ::close(fd);
    files::setFileWriteForTests({});
}

// The content's write fails inside the save: the disk fails at once, or fills after taking part of the file. The
// earlier file stays as it was, no temporary file is left, and the failure says which.
TEST(AtomicSave, AContentWriteThatFailsKeepsTheEarlierFile)
{
    const struct {
        const char* name;
        std::size_t taken;
        int error;
        VResult result;
    } rows[] = {{"the disk fails at once", 0, EIO, msg::CannotWrite},
                {"the disk fills after a short write", 5, ENOSPC, msg::DiskFull},
                {"the disk fails after a short write", 5, EIO, msg::CannotWrite}};
    const std::string folder = test::privateRoot() + "/content fails";
    const std::string target = folder + "/target.wav";
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        fs::remove_all(folder);
        fs::create_directories(folder);
        ASSERT_EQ(files::writeFileAtomically(target, bytesOf("earlier")), Ok);
        {
            const test::FailingWrites disk(row.taken, row.error);
            EXPECT_EQ(files::writeFileAtomically(target, bytesOf("the new content, longer than the room")),
                      row.result);
            EXPECT_GT(disk.writes(), 0);
        }
        EXPECT_EQ(contents(target), "earlier");
        EXPECT_EQ(filesIn(folder), 1u) << "no temporary file is left beside the target";
    }
}

// A folder that cannot be opened to flush it leaves what was put into it unconfirmed: it is gone (and what was
// put into it with it), or no folder at all.
TEST(AtomicSave, AFolderThatCannotBeOpenedIsNotFlushed)
{
    const std::string folder = test::privateRoot() + "/flushed";
    fs::create_directories(folder);
    std::ofstream(folder + "/file") << "x";
    EXPECT_TRUE(files::syncFolder(folder));
    EXPECT_FALSE(files::syncFolder(folder + "/gone"));
    EXPECT_FALSE(files::syncFolder(folder + "/file"));
}

// A special file is never put in place of a file, nor waited on: a FIFO would hold the opening for a writer.
TEST(AtomicSave, AReplacementFromASpecialFileIsRefusedAtOnce)
{
    const std::string folder = test::privateRoot() + "/special source";
    fs::remove_all(folder);
    fs::create_directories(folder + "/a folder");
    const std::string target = folder + "/target.pcm", fifo = folder + "/pipe.pcm";
    ASSERT_EQ(files::writeFileAtomically(target, bytesOf("earlier")), Ok);
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    for (const std::string& from : {fifo, folder + "/a folder"}) {
        SCOPED_TRACE(from);
        EXPECT_EQ(withoutWaitingOn(from, [&] { return files::replaceFileAtomically(from, target); }), msg::CannotWrite);
        EXPECT_EQ(contents(target), "earlier");
    }
}

// A save killed in its write leaves its temporary file; the next save into the folder removes it, but neither a
// file a live save is still writing nor a user's file whose name only resembles it.
TEST(AtomicSave, TheNextSaveRemovesWhatAKilledSaveLeftAndNothingElse)
{
    const std::string folder = test::privateRoot() + "/killed";
    fs::create_directories(folder);
    const std::string target = folder + "/r.wav";
    ASSERT_EQ(files::writeFileAtomically(target, bytesOf("old")), Ok);

    // The file-size limit stops the child inside its write, as a kill would: its lock dies with it.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::prctl(PR_SET_DUMPABLE, 0);
        const rlimit none{0, 0}, small{4096, 4096};
        ::setrlimit(RLIMIT_CORE, &none);
        ::setrlimit(RLIMIT_FSIZE, &small);
        const std::string big(65536, 'x');
        files::writeFileAtomically(target, bytesOf(big));
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ) << "the child's save was not cut off";
    std::string left;
    for (const auto& e : fs::directory_iterator(folder))
        if (e.path().filename() != "r.wav")
            left = e.path().filename().string();
    ASSERT_FALSE(left.empty()) << "the killed save left nothing to clean";
    ASSERT_EQ(filesIn(folder), 2u);
    // mkstemp's six hold digits as well as letters: a dead save's file with digits is as stale.
    const std::string withDigits = ".r.wav.vemra-0a1B2c";
    ASSERT_NE(left, withDigits);
    std::ofstream(folder + "/" + withDigits) << "left";

    // Names a user may give a file of his own, each one step from the left-over's.
    std::string otherLetter = left;
    otherLetter.back() = otherLetter.back() == 'a' ? 'b' : 'a';
    std::string notALetter = left;
    notALetter.back() = '-';
    // The last: the name ".r.wav.XXXXXX" without the program's mark, as other programs' saves make them.
    const std::string withoutMark = left.substr(0, left.size() - 13) + "." + left.substr(left.size() - 6);
    const std::vector<std::string> users = {left.substr(1), left.substr(0, left.size() - 1), left + ".txt",
                                            notALetter, withoutMark};
    for (const std::string& name : users)
        std::ofstream(folder + "/" + name) << "mine";
    // A link of the program's name is no file of a save: neither it nor what it points at goes.
    std::string linkName = left;
    linkName.back() = linkName.back() == 'c' ? 'd' : 'c';
    const std::string victim = folder + "/victim";
    std::ofstream(victim) << "mine";
    fs::create_symlink(victim, folder + "/" + linkName);
    // A live save: another descriptor holds the lock on a file of the program's name.
    const std::string live = folder + "/" + otherLetter;
    std::ofstream(live) << "being written";
    const int liveFd = ::open(live.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(liveFd, 0);
    ASSERT_EQ(::flock(liveFd, LOCK_EX | LOCK_NB), 0);

    ASSERT_EQ(files::writeFileAtomically(target, bytesOf("new")), Ok);
    EXPECT_EQ(contents(target), "new");
    EXPECT_FALSE(fs::exists(folder + "/" + left)) << "the killed save's file stays";
    EXPECT_FALSE(fs::exists(folder + "/" + withDigits)) << "a stale file whose name holds digits stays";
    for (const std::string& name : users) {
        SCOPED_TRACE(name);
        EXPECT_EQ(contents(folder + "/" + name), "mine");
    }
    EXPECT_TRUE(fs::is_symlink(folder + "/" + linkName));
    EXPECT_EQ(contents(victim), "mine");
    EXPECT_EQ(contents(live), "being written") << "a live save's file went";

    // Once its writer is gone, that file is stale as well.
    ::close(liveFd);
    ASSERT_EQ(files::writeFileAtomically(target, bytesOf("newer")), Ok);
    EXPECT_FALSE(fs::exists(live));
    EXPECT_EQ(filesIn(folder), 1u + users.size() + 2u);
}

TEST(TempNames, OnlyIssuedNamesAreDeleted)
{
    const std::string name = files::issueTempName();
    ASSERT_FALSE(name.empty());
    EXPECT_EQ(name.rfind(files::tempFolder() + "/", 0), 0u);
    EXPECT_EQ(name.substr(name.size() - 4), ".tmp");
    EXPECT_TRUE(fs::exists(name)) << "the name is taken at once";
    EXPECT_NE(files::issueTempName(), name);

    const std::string users = test::privateRoot() + "/x.tmp";
    std::ofstream(users) << "mine";
    EXPECT_FALSE(files::isIssuedTempName(users));
    EXPECT_FALSE(files::removeTempFile(users));
    EXPECT_TRUE(fs::exists(users));

    EXPECT_TRUE(files::isIssuedTempName(name));
    EXPECT_TRUE(files::removeTempFile(name));
    EXPECT_FALSE(fs::exists(name));
    EXPECT_FALSE(files::isIssuedTempName(name));
}

TEST(TempNames, DataFolderFollowsTheSettingOrTheDefault)
{
    files::setDataFolder("/some/where/");
    EXPECT_EQ(files::dataFolder(), "/some/where");
    EXPECT_EQ(files::timTemplatePath(), "/some/where/timsetup.dat");
    files::setDataFolder("");
    EXPECT_EQ(files::dataFolder().substr(files::dataFolder().size() - 12), "/Vemra/Vemra");
}

TEST(ResponseReading, OnlyRegularFilesAreReadAndOthersAreRefusedAtOnce)
{
    const std::string folder = test::privateRoot() + "/special";
    fs::create_directories(folder);
    const std::string fifo = folder + "/pipe.wav";
    ::unlink(fifo.c_str());
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    for (const std::string& path : {fifo, folder, std::string("/dev/null")}) {
        SCOPED_TRACE(path);
        WaveHeader h;
        std::vector<std::int16_t> samples;
        EXPECT_EQ(withoutWaitingOn(path, [&] { return files::readResponse(path, h, &samples); }), msg::CannotRead);
    }
}

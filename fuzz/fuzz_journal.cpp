// libFuzzer target: the staging journal's reader, each input the journal of a staging folder, as a start after a
// killed save finds it. It never reads out of bounds or crashes, a regular file is read whole or found damaged
// (never "could not be read"), and a journal it accepts the writer writes again and reads back the same.
#include "library/files/StagingJournal.h"

#include <cstdint>
#include <cstdlib>
#include <string>

#include <fcntl.h>
#include <unistd.h>

namespace {

namespace staging = vemra::files::staging;

void check(bool ok)
{
    if (!ok)
        std::abort();
}

// The staging folder the inputs are written into: in memory where the system has a folder of that kind.
std::string& folder()
{
    static std::string path;
    return path;
}

bool sameJournal(const staging::Journal& a, const staging::Journal& b)
{
    if (a.note != b.note || a.targets.size() != b.targets.size())
        return false;
    for (std::size_t i = 0; i < a.targets.size(); ++i)
        if (a.targets[i].path != b.targets[i].path || a.targets[i].existed != b.targets[i].existed)
            return false;
    return true;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    std::string path = (::access("/dev/shm", W_OK) == 0 ? std::string("/dev/shm") : std::string("/tmp"))
                       + "/vemra-fuzz-journal-XXXXXX";
    check(::mkdtemp(path.data()) != nullptr);
    folder() = path;
    std::atexit([] {
        ::unlink((folder() + "/" + std::string(staging::kJournalName)).c_str());
        ::rmdir(folder().c_str());
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string path = folder() + "/" + std::string(staging::kJournalName);
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    check(fd >= 0);
    for (std::size_t done = 0; done < size;) {
        const ssize_t n = ::write(fd, data + done, size - done);
        check(n > 0);
        done += std::size_t(n);
    }
    ::close(fd);

    staging::Journal journal;
    const staging::Read read = staging::readJournal(path, journal);
    check(read == staging::Read::Whole || read == staging::Read::Damaged);
    if (read != staging::Read::Whole)
        return 0;
    check(size <= staging::kMaxJournalBytes);
    for (const staging::Journal::Target& t : journal.targets)
        staging::fileOfParent(folder(), t.path); // looks, never touches

    ::unlink(path.c_str());
    check(staging::writeJournal(folder(), journal));
    staging::Journal again;
    check(staging::readJournal(path, again) == staging::Read::Whole);
    check(sameJournal(journal, again));
    return 0;
}

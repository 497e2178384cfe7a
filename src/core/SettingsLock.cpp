#include "core/SettingsLock.h"

#include "core/NativePath.h"
#include "library/files/FileIo.h"

#include <QFileInfo>

#include <cstdlib>
#include <ctime>
#include <string>
#include <string_view>

#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vemra {
namespace {

// Between making the lock file and locking it Qt does nothing else: a moment is plenty.
constexpr std::time_t kMomentSeconds = 2;

// The first line holds a process id and ends: the lock names its owner.
bool namesOwner(int fd)
{
    char text[32];
    const ssize_t n = ::pread(fd, text, sizeof text, 0);
    if (n <= 0)
        return false;
    const std::string_view read(text, std::size_t(n));
    const std::size_t end = read.find('\n');
    if (end == 0 || end == std::string_view::npos)
        return false;
    for (const char c : read.substr(0, end))
        if (c < '0' || c > '9')
            return false;
    return true;
}

bool olderThanAMoment(int fd)
{
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        return false;
    const std::time_t now = std::time(nullptr);
    // A time ahead of the clock (another machine's, on a shared folder) is as far off as one behind it.
    return std::abs(now - st.st_mtim.tv_sec) > kMomentSeconds;
}

// The flock before the reading: once it is ours, no writer can lock the file and write its name into it until the
// file is gone.
bool ownerless(int fd) { return olderThanAMoment(fd) && ::flock(fd, LOCK_EX | LOCK_NB) == 0 && !namesOwner(fd); }

} // namespace

void RemoveOwnerlessSettingsLock(const QString& lock)
{
    const QFileInfo info(lock);
    const std::string name = NativePath(info.fileName());
    files::removeLeftOverFiles(NativePath(info.absolutePath()),
                               [&](std::string_view entry) { return entry == name; }, ownerless);
}

} // namespace vemra

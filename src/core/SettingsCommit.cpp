#include "core/SettingsCommit.h"

#include "core/NativePath.h"
#include "library/files/FileIo.h"

#include <QCryptographicHash>
#include <QFileInfo>

#include <cerrno>
#include <set>
#include <string>
#include <string_view>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vemra {
namespace {

constexpr std::string_view kNoteMark = ".committing-";
constexpr std::size_t kUniqueLetters = 6; // mkstemp's and Qt's XXXXXX

QByteArray digestOf(QByteArrayView text) { return QCryptographicHash::hash(text, QCryptographicHash::Sha256).toHex(); }

bool isNoteOf(std::string_view name, const std::string& file)
{
    const std::string prefix = "." + file + std::string(kNoteMark);
    return name.size() == prefix.size() + kUniqueLetters && name.substr(0, prefix.size()) == prefix &&
           files::isMkstempEnding(name.substr(prefix.size()));
}

// Qt's temporary names hold letters only.
bool isCommitCopyOf(std::string_view name, const std::string& file)
{
    if (name.size() != file.size() + 1 + kUniqueLetters || name.substr(0, file.size()) != file ||
        name[file.size()] != '.')
        return false;
    for (const char c : name.substr(file.size() + 1))
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')))
            return false;
    return true;
}

QByteArray readAll(int fd)
{
    QByteArray bytes;
    char buffer[65536];
    for (off_t at = 0;;) {
        const ssize_t n = ::pread(fd, buffer, sizeof buffer, at);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return {};
        if (n == 0)
            return bytes;
        bytes.append(buffer, n);
        at += n;
    }
}

// The digests the notes of dead writers name; the notes go once their copies are gone.
void removeDeadWritersCopies(const std::string& folder, const std::string& file)
{
    std::set<QByteArray> committed;
    files::removeLeftOverFiles(
        folder, [&](std::string_view name) { return isNoteOf(name, file); },
        [&](int fd) {
            if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
                committed.insert(readAll(fd).trimmed());
            return false;
        });
    if (committed.empty())
        return;
    // A copy that holds what the settings file holds now is no leftover of a commit cut short (that holds text the
    // file does not): it is the user's own copy, made after the commit went through.
    // Opened without waiting (a FIFO put in its place would block the save for ever), and read only if it is a file.
    const int current = ::open((folder + "/" + file).c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (current >= 0) {
        struct stat st {};
        if (::fstat(current, &st) == 0 && S_ISREG(st.st_mode))
            committed.erase(digestOf(readAll(current)));
        ::close(current);
    }
    files::removeLeftOverFiles(
        folder, [&](std::string_view name) { return isCommitCopyOf(name, file); },
        [&](int fd) { return committed.count(digestOf(readAll(fd))) != 0; });
    files::removeLeftOverFiles(
        folder, [&](std::string_view name) { return isNoteOf(name, file); },
        [](int fd) { return ::flock(fd, LOCK_EX | LOCK_NB) == 0; });
}

} // namespace

SettingsCommitNote::SettingsCommitNote(const QString& file, QByteArrayView text)
{
    const QFileInfo info(file);
    const std::string folder = NativePath(info.absolutePath());
    const std::string name = NativePath(info.fileName());
    removeDeadWritersCopies(folder, name);
    std::string path = folder + "/." + name + std::string(kNoteMark) + std::string(kUniqueLetters, 'X');
    const int fd = ::mkstemp(path.data());
    if (fd < 0)
        return;
    const QByteArray digest = digestOf(text) + '\n';
    // Locked before its digest is in: a note that names nothing is no note of a dead writer's copy.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0 ||
        !files::writeAll(fd, {reinterpret_cast<const std::uint8_t*>(digest.constData()), std::size_t(digest.size())})) {
        ::unlink(path.c_str());
        ::close(fd);
        return;
    }
    fd_ = fd;
    path_ = std::move(path);
}

SettingsCommitNote::~SettingsCommitNote()
{
    if (fd_ < 0)
        return;
    ::unlink(path_.c_str());
    ::close(fd_);
}

} // namespace vemra

#include "library/files/FileIo.h"

#include <cerrno>
#include <cstring>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vemra::files {

std::span<const std::uint8_t> ByteSource::whole(std::vector<std::uint8_t>& buffer)
{
    buffer.resize(static_cast<std::size_t>(size()));
    if (!read(0, buffer)) {
        buffer.clear();
        return {};
    }
    return buffer;
}

bool MemoryBytes::read(std::uint64_t offset, std::span<std::uint8_t> out)
{
    if (offset > bytes_.size() || out.size() > bytes_.size() - offset)
        return false;
    if (!out.empty())
        std::memcpy(out.data(), bytes_.data() + offset, out.size());
    return true;
}

int openRegularFile(const std::string& path, struct stat& st, bool followLink)
{
    // Without O_NONBLOCK opening a FIFO waits for a writer, and a terminal may become ours: only a regular file
    // is kept, and that is known only once it is open.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY | (followLink ? 0 : O_NOFOLLOW));
    if (fd < 0)
        return -1;
    if (::fstat(fd, &st) != 0) {
        const int error = errno; // the disk's or the system's, not the file's
        ::close(fd);
        errno = error;
        return -1;
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        errno = EINVAL; // something is there, only not a regular file
        return -1;
    }
    return fd;
}

namespace {

std::function<ssize_t(int, const void*, std::size_t)>& fileWrite()
{
    static std::function<ssize_t(int, const void*, std::size_t)> write;
    return write;
}

} // namespace

bool writeAll(int fd, std::span<const std::uint8_t> bytes)
{
    const auto& write = fileWrite();
    while (!bytes.empty()) {
        const ssize_t n = write ? write(fd, bytes.data(), bytes.size()) : ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (n == 0) {
            // A write that takes nothing and tells no error would be asked again for ever.
            errno = EIO;
            return false;
        }
        bytes = bytes.subspan(static_cast<std::size_t>(n));
    }
    return true;
}

void setFileWriteForTests(std::function<ssize_t(int fd, const void* data, std::size_t size)> write)
{
    fileWrite() = std::move(write);
}

InputFile::InputFile(const std::string& path)
{
    struct stat st {};
    const int fd = openRegularFile(path, st, true);
    if (fd < 0)
        return;
    fd_ = fd;
    size_ = static_cast<std::uint64_t>(st.st_size);
    modified_s_ = st.st_mtim.tv_sec;
    modified_ns_ = st.st_mtim.tv_nsec;
}

InputFile::~InputFile()
{
    if (fd_ >= 0)
        ::close(fd_);
}

bool InputFile::read(std::uint64_t offset, std::span<std::uint8_t> out)
{
    if (fd_ < 0 || offset > size_ || out.size() > size_ - offset)
        return false;
    std::size_t done = 0;
    while (done < out.size()) {
        const ssize_t n = ::pread(fd_, out.data() + done, out.size() - done, static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // The end came before the size the file had when it was opened (or the read failed): the file is not
            // the one that was opened any more.
            failed_ = true;
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

bool InputFile::intact()
{
    if (failed_ || fd_ < 0)
        return false;
    struct stat st {};
    if (::fstat(fd_, &st) != 0 || static_cast<std::uint64_t>(st.st_size) != size_ ||
        st.st_mtim.tv_sec != modified_s_ || st.st_mtim.tv_nsec != modified_ns_)
        failed_ = true;
    return !failed_;
}

} // namespace vemra::files

#pragma once
// write(2) as a failing disk gives it, for every write of files::writeAll while a FailingWrites lives: the first
// `taken` bytes go to the file (in a short write where a write asks for more), then each write fails with `error`
// (ENOSPC for a disk that filled, EIO for one that fails).
#include "library/files/FileIo.h"

#include <algorithm>
#include <cerrno>
#include <cstddef>

#include <unistd.h>

namespace vemra::test {

class FailingWrites {
public:
    FailingWrites(std::size_t taken, int error) : left_(taken), error_(error)
    {
        files::setFileWriteForTests([this](int fd, const void* data, std::size_t size) -> ssize_t {
            ++writes_;
            if (left_ == 0) {
                errno = error_;
                return -1;
            }
            const ssize_t n = ::write(fd, data, std::min(size, left_));
            if (n > 0)
                left_ -= std::size_t(n);
            return n;
        });
    }
    ~FailingWrites() { files::setFileWriteForTests({}); }
    FailingWrites(const FailingWrites&) = delete;
    FailingWrites& operator=(const FailingWrites&) = delete;

    // How many writes were asked for.
    int writes() const { return writes_; }

private:
    std::size_t left_;
    int error_;
    int writes_ = 0;
};

} // namespace vemra::test

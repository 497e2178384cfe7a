#pragma once
// While a FileSizeLimit lives, no file of this process grows past the bytes given, as on a disk that takes no more:
// a write beyond them fails (EFBIG; the signal it raises is ignored meanwhile) and the process goes on. Unlike a
// read-only folder, this stops root as well.
#include <csignal>
#include <sys/resource.h>

namespace vemra::test {

class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        ::getrlimit(RLIMIT_FSIZE, &kept_);
        previous_ = std::signal(SIGXFSZ, SIG_IGN);
        const rlimit small{bytes, kept_.rlim_max};
        ::setrlimit(RLIMIT_FSIZE, &small);
    }
    ~FileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &kept_);
        std::signal(SIGXFSZ, previous_);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit kept_{};
    void (*previous_)(int) = SIG_DFL;
};

} // namespace vemra::test

#pragma once
// While one lives, the calling thread is refused files by their modes as any user is, also when the tests run as
// root: root's overrides of file permissions (CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH) are off in the thread's
// effective set and come back at the end (they stay permitted). A file of mode 000 is then a file root cannot read.
// Linux only; for a user without those capabilities nothing changes.
#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace vemra::test {

class RootObeysFileModes {
public:
    RootObeysFileModes()
    {
        header_.version = _LINUX_CAPABILITY_VERSION_3;
        header_.pid = 0; // this thread
        if (syscall(SYS_capget, &header_, saved_) != 0)
            return;
        __user_cap_data_struct lowered[2] = {saved_[0], saved_[1]};
        lowered[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
        lowered_ = syscall(SYS_capset, &header_, lowered) == 0;
    }
    ~RootObeysFileModes()
    {
        if (lowered_)
            syscall(SYS_capset, &header_, saved_);
    }
    RootObeysFileModes(const RootObeysFileModes&) = delete;
    RootObeysFileModes& operator=(const RootObeysFileModes&) = delete;

    // The overrides are off (or the thread never had them).
    bool holds() const
    {
        return lowered_ || (saved_[0].effective & ((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH))) == 0;
    }

private:
    __user_cap_header_struct header_{};
    __user_cap_data_struct saved_[2]{};
    bool lowered_ = false;
};

} // namespace vemra::test

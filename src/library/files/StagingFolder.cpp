// The staging folder, its lock, the all-or-none replacement and the removal of what killed makers left behind.
#include "library/files/StagingFolder.h"

#include "library/api_common.h"
#include "library/files/FileIo.h"
#include "library/files/StagingJournal.h"
#include "library/files/StagingSteps.h"

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace vemra::files {

namespace {

constexpr std::string_view kMark = ".staging-";
constexpr std::string_view kLockName = ".lock";
constexpr int kCreateAttempts = 4;

bool isStagingName(std::string_view name)
{
    return name.size() > kMark.size() && name.substr(0, kMark.size()) == kMark
           && isMkstempEnding(name.substr(kMark.size()));
}

// The descriptor's file still has this name: a cleaner did not remove it before the lock was taken.
bool stillNamed(int fd, const std::string& path)
{
    struct stat opened {}, named {};
    return ::fstat(fd, &opened) == 0 && ::lstat(path.c_str(), &named) == 0 && opened.st_dev == named.st_dev
           && opened.st_ino == named.st_ino;
}

// What a clean-up of the parent left: the folders moved aside, and whether a replacement a dead maker cut short is
// still waiting to be finished.
struct CleanUp {
    std::vector<StagingFolder::Unrecovered> unrecovered;
    bool pending = false;
};

CleanUp cleanUpParent(const std::string& parent, const StagingFolder::Recovered& recovered);

} // namespace

StagingFolder::StagingFolder(const std::string& parent, const Recovered& recovered)
{
    CleanUp earlier = cleanUpParent(parent, recovered);
    unrecovered_ = std::move(earlier.unrecovered);
    // Finished later, the waiting replacement's journal would put its earlier files back over, or its note's record
    // over, whatever a replacement made now put in place.
    if (earlier.pending)
        return;
    for (int attempt = 0; attempt < kCreateAttempts; ++attempt) {
        std::string folder = parent + "/" + std::string(kMark) + "XXXXXX";
        if (!::mkdtemp(folder.data()))
            return;
        const std::string lock = folder + "/" + std::string(kLockName);
        const int fd = ::open(lock.c_str(), O_RDONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0 && stillNamed(fd, lock)) {
            path_ = std::move(folder);
            lockFd_ = fd;
            return;
        }
        // A cleaner took the fresh folder for stale before it was held, and removes it; or the lock file could not
        // be made, and the empty folder goes here.
        if (fd >= 0)
            ::close(fd);
        else
            ::rmdir(folder.c_str());
    }
}

StagingFolder::~StagingFolder()
{
    if (lockFd_ < 0)
        return;
    // Removed while still held, so that no cleaner works on it at the same time; a folder left for recovery is
    // stale from the moment the lock goes.
    if (!leave_)
        staging::retire(path_);
    ::close(lockFd_);
}

std::string StagingFolder::filePath(std::string_view name) const { return path_ + "/" + std::string(name); }

StagingFolder::Outcome StagingFolder::replaceTargets(std::span<const Move> moves, const RenameStep& step,
                                                     std::string_view note)
{
    bool confirmed = true;
    const RenameStep put = step ? step : staging::atomicStep(confirmed);
    const std::string parent = path_.substr(0, path_.rfind('/'));
    staging::Journal journal;
    journal.note = note;
    // Every earlier file kept before the first is replaced, so that a failure here changes nothing. A target
    // elsewhere than the parent would make a journal no clean-up could finish.
    for (std::size_t i = 0; i < moves.size(); ++i) {
        if (!staging::fileOfParent(parent, moves[i].target))
            return {false, moves.size(), true};
        struct stat st {};
        bool existed = false;
        if (::lstat(moves[i].target.c_str(), &st) == 0)
            existed = true;
        else if (errno != ENOENT)
            return {false, i, true};
        if (existed
            && (!staging::beforeStep("keep an earlier file")
                || !staging::keepFile(moves[i].target, filePath(staging::keptName(i)))))
            return {false, i, true};
        journal.targets.push_back({moves[i].target, existed});
    }
    // Whoever finds this folder with its maker dead learns from the journal what to put back.
    if (!staging::writeJournal(path_, journal))
        return {false, moves.size(), true};
    const std::string markStaged = filePath(staging::kCommitStagedName);
    if (!staging::beforeStep("make the mark"))
        return {false, moves.size(), true};
    if (const int fd = ::open(markStaged.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600); fd >= 0)
        ::close(fd);
    else
        return {false, moves.size(), true};
    auto putBack = [&](std::size_t failed) {
        bool restored = true;
        for (std::size_t j = failed; j-- > 0;)
            restored = staging::putBack(path_, j, moves[j].target, journal.targets[j].existed, put) && restored;
        // What is not put back stays with its kept file and the journal, for the next clean-up to put back; so does
        // all of it while the removals of new files may not be on the disk.
        const bool stored = staging::beforeStep("flush the parent") && syncFolder(parent);
        leave_ = leave_ || !restored || !confirmed || !stored;
        return Outcome{false, failed, restored, confirmed};
    };
    for (std::size_t i = 0; i < moves.size(); ++i) {
        if (!staging::beforeStep("put a staged file in place") || !put(moves[i].staged, moves[i].target))
            return putBack(i);
    }
    // From the mark on, the new set is the one that stands.
    if (!staging::beforeStep("put the mark in place") || !put(markStaged, filePath(staging::kCommitName)))
        return putBack(moves.size());
    // A move the disk did not confirm may not be there after a power cut: the journal stays to finish it then.
    leave_ = leave_ || !confirmed;
    return {true, moves.size(), true, confirmed};
}

std::vector<StagingFolder::Unrecovered> StagingFolder::removeStale(const std::string& parent,
                                                                   const Recovered& recovered)
{
    return cleanUpParent(parent, recovered).unrecovered;
}

namespace {

CleanUp cleanUpParent(const std::string& parent, const StagingFolder::Recovered& recovered)
{
    CleanUp done;
    DIR* dir = ::opendir(parent.c_str());
    if (!dir)
        return done;
    const int dirFd = ::dirfd(dir);
    const uid_t me = ::geteuid();
    std::vector<std::string> folders;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        struct stat st {};
        if (isStagingName(name) && ::fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0
            && S_ISDIR(st.st_mode) && st.st_uid == me)
            folders.push_back(parent + "/" + name);
    }
    ::closedir(dir);
    for (const std::string& folder : folders) {
        const std::string lock = folder + "/" + std::string(kLockName);
        // A folder without its lock file lost its maker before the maker held it; the lock file made here keeps a
        // maker in that very instant from taking the folder while it goes.
        int fd = ::open(lock.c_str(), O_RDONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd < 0 && errno == EEXIST)
            fd = ::open(lock.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
        if (fd < 0)
            continue;
        // Held, the folder is ours to recover: a replacement cut short is finished before anything in it goes.
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && stillNamed(fd, lock)) {
            const staging::RecoveryResult r = staging::recover(parent, folder, recovered);
            switch (r.recovery) {
            case staging::Recovery::None:
            case staging::Recovery::Done: {
                // A journal that stays would be finished again later, over what a replacement made meanwhile put
                // in place.
                bool journalStays = false;
                if (!staging::retire(folder, &journalStays) && journalStays && r.recovery == staging::Recovery::Done) {
                    done.pending = true;
                    done.unrecovered.push_back({folder, StagingFolder::Finding::StepFailed});
                }
                break;
            }
            case staging::Recovery::Retry:
                done.pending = true;
                break;
            case staging::Recovery::Failed:
                done.pending = true;
                done.unrecovered.push_back({folder, StagingFolder::Finding::StepFailed});
                break;
            case staging::Recovery::Unrecoverable: {
                // Kept whole where the user can find it, and out of the way of every later clean-up, so that it is
                // told once.
                std::string aside = staging::moveAside(folder);
                done.unrecovered.push_back({aside.empty() ? folder : std::move(aside), r.finding});
                break;
            }
            }
        }
        ::close(fd);
    }
    return done;
}

} // namespace

} // namespace vemra::files

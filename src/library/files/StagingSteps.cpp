// The steps of a staging folder: keeping a file, putting one back, removing the folder, moving it aside.
#include "library/files/StagingSteps.h"

#include "library/Messages.h"
#include "library/files/FileIo.h"
#include "library/files/StagingJournal.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace vemra::files::staging {

namespace {

constexpr std::string_view kAsideName = "unfinished-save-";
constexpr int kAsideAttempts = 100;

StagingFolder::LinkFunction& linkFunction()
{
    static StagingFolder::LinkFunction link;
    return link;
}

StagingFolder::StepWatch& stepWatch()
{
    static StagingFolder::StepWatch watch;
    return watch;
}

StagingFolder::StepFault& stepFault()
{
    static StagingFolder::StepFault fault;
    return fault;
}

StagingFolder::ListingOrder& listingOrder()
{
    static StagingFolder::ListingOrder order;
    return order;
}

// A copy with the file's permissions, so that it is the earlier file again when it is put back.
bool copyBytes(const std::string& from, const std::string& to)
{
    struct stat st {};
    const int in = openRegularFile(from, st, false);
    if (in < 0)
        return false;
    const int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    bool ok = out >= 0 && ::fchmod(out, st.st_mode & 07777) == 0;
    std::uint8_t buffer[65536];
    while (ok) {
        const ssize_t n = ::read(in, buffer, sizeof buffer);
        if (n == 0)
            break;
        if (n < 0)
            ok = errno == EINTR;
        else
            ok = writeAll(out, {buffer, static_cast<std::size_t>(n)});
    }
    ok = ok && ::fsync(out) == 0;
    if (out >= 0)
        ::close(out);
    ::close(in);
    if (!ok && out >= 0)
        ::unlink(to.c_str());
    return ok;
}

bool isRegular(const std::string& path)
{
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The folder's entries, in the order the file system lists them (or the tests' order).
std::vector<std::string> entriesOf(const std::string& folder)
{
    std::vector<std::string> names;
    if (DIR* dir = ::opendir(folder.c_str())) {
        while (const dirent* entry = ::readdir(dir)) {
            const std::string_view name = entry->d_name;
            if (name != "." && name != "..")
                names.emplace_back(name);
        }
        ::closedir(dir);
    }
    if (const auto& order = listingOrder())
        order(names);
    return names;
}

} // namespace

bool beforeStep(std::string_view step)
{
    if (const auto& watch = stepWatch())
        watch(step);
    return readStep(step);
}

bool readStep(std::string_view step)
{
    const auto& fault = stepFault();
    const int error = fault ? fault(step) : 0;
    if (error != 0)
        errno = error;
    return error == 0;
}

bool keepFile(const std::string& from, const std::string& to, bool mayLink)
{
    if (!isRegular(from))
        return false;
    const auto& link = linkFunction();
    const int linked = !mayLink ? -1 : link ? link(from.c_str(), to.c_str()) : ::link(from.c_str(), to.c_str());
    return linked == 0 || copyBytes(from, to);
}

StagingFolder::RenameStep atomicStep(bool& confirmed)
{
    return [&confirmed](const std::string& from, const std::string& to) {
        const VResult r = replaceFileAtomically(from, to);
        confirmed = confirmed && r == Ok;
        return r == Ok || r == msg::WrittenUnconfirmed;
    };
}

bool sameFile(const std::string& path, const std::string& other)
{
    struct stat a {}, b {};
    return ::lstat(path.c_str(), &a) == 0 && ::lstat(other.c_str(), &b) == 0 && a.st_dev == b.st_dev
           && a.st_ino == b.st_ino;
}

bool putBack(const std::string& folder, std::size_t index, const std::string& target, bool existed,
             const StagingFolder::RenameStep& put)
{
    if (!existed) {
        if (!beforeStep("remove a new file"))
            return false;
        return ::unlink(target.c_str()) == 0 || errno == ENOENT;
    }
    const std::string kept = folder + "/" + keptName(index);
    // Already the earlier file: put back by an earlier put-back, or never replaced.
    if (sameFile(kept, target))
        return true;
    // A copy left by a put-back cut short goes first: only a fresh one is known whole.
    const std::string back = folder + "/" + backName(index);
    if (!beforeStep("remove an earlier put-back's copy") || (::unlink(back.c_str()) != 0 && errno != ENOENT))
        return false;
    // A kept file with another name is linked to a file outside the folder (made so, or the earlier file had links
    // of its own): linked in, the target would be that file, and a write to either would change the other.
    struct stat st {};
    if (::lstat(kept.c_str(), &st) != 0)
        return false;
    if (!beforeStep("keep the kept file once more") || !keepFile(kept, back, st.st_nlink == 1))
        return false;
    return beforeStep("put an earlier file back") && put(back, target);
}

bool retire(const std::string& folder, bool* journalStays)
{
    if (journalStays)
        *journalStays = true;
    if (!beforeStep("remove the journal")
        || (::unlink((folder + "/" + std::string(kJournalName)).c_str()) != 0 && errno != ENOENT))
        return false;
    if (journalStays)
        *journalStays = false;
    if (!beforeStep("flush the folder") || !syncFolder(folder))
        return false;
    for (const std::string& name : entriesOf(folder)) {
        if (!beforeStep("remove an entry"))
            continue; // left for the next time, with the folder
        const std::string path = folder + "/" + name;
        struct stat st {};
        std::error_code ignored;
        if (::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
            std::filesystem::remove_all(path, ignored); // never follows a link inside
        else
            ::unlink(path.c_str());
    }
    return beforeStep("remove the folder") && ::rmdir(folder.c_str()) == 0;
}

std::string moveAside(const std::string& folder)
{
    const std::string parent = folderOf(folder);
    const std::string letters = folder.substr(folder.size() - std::min<std::size_t>(folder.size(), 6));
    for (int n = 1; n <= kAsideAttempts; ++n) {
        const std::string aside = parent + "/" + std::string(kAsideName) + letters
                                  + (n > 1 ? "-" + std::to_string(n) : std::string());
        if (!beforeStep("move the folder aside"))
            return {};
        int moved = ::renameat2(AT_FDCWD, folder.c_str(), AT_FDCWD, aside.c_str(), RENAME_NOREPLACE);
        if (moved != 0 && errno == EINVAL) {
            // A file system that cannot refuse to replace: rename(2) would put the folder over an empty one.
            struct stat st {};
            if (::lstat(aside.c_str(), &st) == 0)
                errno = EEXIST;
            else
                moved = ::rename(folder.c_str(), aside.c_str());
        }
        if (moved == 0) {
            // Should the move not reach the disk, a later start meets the folder again and tells of it again.
            syncFolder(parent);
            return aside;
        }
        if (errno != EEXIST)
            return {};
    }
    return {};
}

} // namespace vemra::files::staging

namespace vemra::files {

void StagingFolder::setLinkForTests(LinkFunction link) { staging::linkFunction() = std::move(link); }
void StagingFolder::setStepWatchForTests(StepWatch watch) { staging::stepWatch() = std::move(watch); }
void StagingFolder::setStepFaultForTests(StepFault fault) { staging::stepFault() = std::move(fault); }
void StagingFolder::setListingOrderForTests(ListingOrder order) { staging::listingOrder() = std::move(order); }

} // namespace vemra::files

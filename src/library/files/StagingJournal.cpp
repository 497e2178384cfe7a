// The journal of a replacement under way: its form on disk, and the finishing of one whose maker died.
#include "library/files/StagingJournal.h"

#include "library/api_common.h"
#include "library/files/FileIo.h"
#include "library/files/StagingSteps.h"

#include <cerrno>
#include <charconv>
#include <cstdint>
#include <fcntl.h>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace vemra::files::staging {

namespace {

constexpr std::string_view kHeader = "vemra staging journal 1\n";

// Each text goes as its length and its bytes, so that a name may hold any byte, a line break too.
void appendField(std::string& out, char tag, std::string_view text)
{
    out += tag;
    out += ' ';
    out += std::to_string(text.size());
    out += '\n';
    out += text;
    out += '\n';
}

class Reader {
public:
    explicit Reader(std::string_view text) : rest_(text) {}

    bool literal(std::string_view expected)
    {
        if (rest_.substr(0, expected.size()) != expected)
            return false;
        rest_.remove_prefix(expected.size());
        return true;
    }
    std::optional<std::size_t> number()
    {
        std::size_t value = 0;
        const auto [end, ec] = std::from_chars(rest_.data(), rest_.data() + rest_.size(), value);
        if (ec != std::errc() || end == rest_.data())
            return std::nullopt;
        rest_.remove_prefix(std::size_t(end - rest_.data()));
        return value;
    }
    // The bytes of a field whose tag was read: " <length>\n<bytes>\n".
    std::optional<std::string> field()
    {
        if (!literal(" "))
            return std::nullopt;
        const auto size = number();
        // Compared so that no length, however large, wraps: a length beyond the bytes left is a damaged field.
        if (!size || !literal("\n") || *size >= rest_.size() || rest_[*size] != '\n')
            return std::nullopt;
        std::string text(rest_.substr(0, *size));
        rest_.remove_prefix(*size + 1);
        return text;
    }
    bool atEnd() const { return rest_.empty(); }

private:
    std::string_view rest_;
};

std::optional<Journal> parse(std::string_view text)
{
    Reader in(text);
    if (!in.literal(kHeader))
        return std::nullopt;
    Journal journal;
    for (;;) {
        if (in.literal("N")) {
            auto note = in.field();
            if (!note || !in.literal("E\n") || !in.atEnd())
                return std::nullopt;
            journal.note = std::move(*note);
            return journal;
        }
        const bool existed = in.literal("K");
        if (!existed && !in.literal("A"))
            return std::nullopt;
        auto path = in.field();
        if (!path)
            return std::nullopt;
        journal.targets.push_back({std::move(*path), existed});
    }
}

} // namespace

std::string keptName(std::size_t index) { return ".kept-" + std::to_string(index); }
std::string backName(std::size_t index) { return ".back-" + std::to_string(index); }

Read readJournal(const std::string& path, Journal& journal)
{
    // Never waited on: a FIFO of that name would hold the start for a writer.
    struct stat st {};
    const int fd = readStep("open the journal") ? openRegularFile(path, st, false) : -1;
    if (fd < 0) {
        if (errno == ENOENT)
            return Read::Absent;
        // Something that is no regular file (a link at the end is refused with ELOOP, a socket or a device without
        // its driver with ENXIO) or that is not ours to read is no journal; any other failure is one of the disk or
        // the system, and the journal is read again next time.
        return errno == EINVAL || errno == ELOOP || errno == ENXIO || errno == EACCES || errno == EPERM ? Read::Damaged
                                                                                                      : Read::Failed;
    }
    bool withinBound = std::uint64_t(st.st_size) <= kMaxJournalBytes;
    bool failed = !readStep("read the journal");
    char buffer[4096];
    std::string text;
    while (withinBound && !failed) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n > 0)
            text.append(buffer, std::size_t(n));
        else if (n == 0)
            break;
        else
            failed = errno != EINTR; // a failed read is a journal not read, never a shorter one
        // One that grew since it was looked at is read no further than the bound either.
        withinBound = text.size() <= kMaxJournalBytes;
    }
    ::close(fd);
    if (failed)
        return Read::Failed;
    auto parsed = withinBound ? parse(text) : std::nullopt;
    if (!parsed)
        return Read::Damaged;
    journal = std::move(*parsed);
    return Read::Whole;
}

std::optional<std::string> fileOfParent(const std::string& parent, const std::string& path)
{
    if (path.find('\0') != std::string::npos)
        return std::nullopt; // the system would see a shorter name than the journal gives
    const std::string name = path.substr(path.rfind('/') + 1); // npos + 1: the whole path
    if (name.empty() || name == "." || name == "..")
        return std::nullopt;
    struct stat named {}, own {};
    if (::stat(folderOf(path).c_str(), &named) != 0 || ::stat(parent.c_str(), &own) != 0 || named.st_dev != own.st_dev
        || named.st_ino != own.st_ino)
        return std::nullopt;
    return parent + "/" + name;
}

bool writeJournal(const std::string& folder, const Journal& journal)
{
    std::string text(kHeader);
    for (const Journal::Target& t : journal.targets)
        appendField(text, t.existed ? 'K' : 'A', t.path);
    appendField(text, 'N', journal.note);
    text += "E\n";
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    // Written beside the kept files and flushed with the folder, so those are on the disk too.
    return beforeStep("write the journal")
           && writeFileAtomically(folder + "/" + std::string(kJournalName), {bytes, text.size()}) == Ok;
}

RecoveryResult recover(const std::string& parent, const std::string& folder,
                       const StagingFolder::Recovered& recovered)
{
    using Finding = StagingFolder::Finding;
    auto unrecoverable = [](Finding finding) { return RecoveryResult{Recovery::Unrecoverable, finding}; };
    Journal journal;
    switch (readJournal(folder + "/" + std::string(kJournalName), journal)) {
    case Read::Absent:
        return {Recovery::None};
    case Read::Failed:
        return {Recovery::Failed};
    case Read::Damaged:
        return unrecoverable(Finding::DamagedJournal); // without the journal nobody knows the kept files' places
    case Read::Whole:
        break;
    }
    struct stat st {};
    bool committed = false;
    if (::lstat((folder + "/" + std::string(kCommitName)).c_str(), &st) == 0) {
        if (!S_ISREG(st.st_mode))
            return unrecoverable(Finding::DamagedJournal);
        committed = true;
    } else if (errno != ENOENT) {
        return {Recovery::Failed};
    }
    // Everything the recovery would act on is looked at before anything is done: it finishes the whole set or
    // touches nothing. A parent the disk cannot show now would make every target look foreign.
    if (!readStep("look at the parent") || ::stat(parent.c_str(), &st) != 0)
        return {Recovery::Failed};
    std::vector<std::string> places;
    std::set<std::string> seen;
    for (const Journal::Target& t : journal.targets) {
        auto place = fileOfParent(parent, t.path);
        if (!place || !seen.insert(*place).second)
            return unrecoverable(Finding::ForeignTarget);
        places.push_back(std::move(*place));
    }
    // A look the disk refuses finds nothing out: the folder waits for the next time.
    if (!committed)
        for (std::size_t i = 0; i < places.size(); ++i) {
            const bool present = ::lstat(places[i].c_str(), &st) == 0;
            if (!present && errno != ENOENT)
                return {Recovery::Failed};
            if (present && !S_ISREG(st.st_mode))
                return unrecoverable(Finding::ForeignTarget);
            if (!journal.targets[i].existed)
                continue;
            if (::lstat((folder + "/" + keptName(i)).c_str(), &st) != 0)
                return errno == ENOENT ? unrecoverable(Finding::MissingKeptFile) : RecoveryResult{Recovery::Failed};
            if (!S_ISREG(st.st_mode))
                return unrecoverable(Finding::MissingKeptFile);
        }
    if (!journal.note.empty()) {
        // A note only its maker's program understands waits for that program.
        if (!recovered.readable || !recovered.apply)
            return {Recovery::Retry};
        if (!recovered.readable(journal.note))
            return unrecoverable(Finding::UnreadableNote);
    }
    // A step that fails leaves the folder whole for the next time, which takes the put-back up where it stopped.
    if (!committed) {
        bool stored = true;
        const StagingFolder::RenameStep put = atomicStep(stored);
        for (std::size_t i = places.size(); i-- > 0;)
            if (!putBack(folder, i, places[i], journal.targets[i].existed, put))
                return {Recovery::Failed};
        // The removals of new files, and every put-back, reach the disk before the journal that would redo them
        // goes.
        if (!beforeStep("flush the parent") || !syncFolder(parent) || !stored)
            return {Recovery::Failed};
    }
    if (!journal.note.empty()) {
        if (!beforeStep("hand the note on"))
            return {Recovery::Failed};
        if (!recovered.apply(journal.note, committed))
            return {Recovery::Retry};
    }
    return {Recovery::Done};
}

} // namespace vemra::files::staging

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
        if (!size || !literal("\n") || rest_.size() < *size + 1 || rest_[*size] != '\n')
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
    const int fd = openRegularFile(path, st, false);
    if (fd < 0)
        return errno == ENOENT ? Read::Absent : Read::Damaged;
    bool readWhole = std::uint64_t(st.st_size) <= kMaxJournalBytes;
    char buffer[4096];
    std::string text;
    while (readWhole) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n > 0)
            text.append(buffer, std::size_t(n));
        else if (n == 0)
            break;
        else if (errno != EINTR)
            readWhole = false; // a failed read is a journal not read, never a shorter one
        // One that grew since it was looked at is read no further than the bound either.
        readWhole = readWhole && text.size() <= kMaxJournalBytes;
    }
    ::close(fd);
    auto parsed = readWhole ? parse(text) : std::nullopt;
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
    beforeStep("write the journal");
    return writeFileAtomically(folder + "/" + std::string(kJournalName), {bytes, text.size()}) == Ok;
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
        return {Recovery::Retry};
    }
    // Everything the recovery would act on is looked at before anything is done: it finishes the whole set or
    // touches nothing.
    std::vector<std::string> places;
    std::set<std::string> seen;
    for (const Journal::Target& t : journal.targets) {
        auto place = fileOfParent(parent, t.path);
        if (!place || !seen.insert(*place).second)
            return unrecoverable(Finding::ForeignTarget);
        places.push_back(std::move(*place));
    }
    if (!committed)
        for (std::size_t i = 0; i < places.size(); ++i) {
            if (::lstat(places[i].c_str(), &st) == 0 ? !S_ISREG(st.st_mode) : errno != ENOENT)
                return unrecoverable(Finding::ForeignTarget);
            if (journal.targets[i].existed
                && (::lstat((folder + "/" + keptName(i)).c_str(), &st) != 0 || !S_ISREG(st.st_mode)))
                return unrecoverable(Finding::MissingKeptFile);
        }
    if (!journal.note.empty()) {
        // A note only its maker's program understands waits for that program.
        if (!recovered.readable || !recovered.apply)
            return {Recovery::Retry};
        if (!recovered.readable(journal.note))
            return unrecoverable(Finding::UnreadableNote);
    }
    if (!committed) {
        bool stored = true;
        const StagingFolder::RenameStep put = atomicStep(stored);
        for (std::size_t i = places.size(); i-- > 0;)
            if (!putBack(folder, i, places[i], journal.targets[i].existed, put))
                return unrecoverable(Finding::PutBackFailed);
        // The removals of new files reach the disk before the journal that would redo them goes.
        beforeStep("flush the parent");
        if (!syncFolder(parent) || !stored)
            return {Recovery::Retry};
    }
    if (!journal.note.empty()) {
        beforeStep("hand the note on");
        if (!recovered.apply(journal.note, committed))
            return {Recovery::Retry};
    }
    return {Recovery::Done};
}

} // namespace vemra::files::staging

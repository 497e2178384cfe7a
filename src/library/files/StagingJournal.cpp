// The journal of a replacement under way: its form on disk, and the finishing of one whose maker died.
#include "library/files/StagingJournal.h"

#include "library/api_common.h"
#include "library/files/FileIo.h"

#include <cerrno>
#include <charconv>
#include <fcntl.h>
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

enum class Read { Absent, Whole, Damaged };

Read readJournal(const std::string& path, Journal& journal)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY);
    if (fd < 0)
        return errno == ENOENT ? Read::Absent : Read::Damaged;
    char buffer[4096];
    std::string text;
    bool readWhole = true;
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n > 0)
            text.append(buffer, std::size_t(n));
        else if (n == 0)
            break;
        else if (errno != EINTR) {
            readWhole = false; // a failed read is a journal not read, never a shorter one
            break;
        }
    }
    ::close(fd);
    auto parsed = readWhole ? parse(text) : std::nullopt;
    if (!parsed)
        return Read::Damaged;
    journal = std::move(*parsed);
    return Read::Whole;
}

bool exists(const std::string& path, bool& present)
{
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0)
        return present = true;
    present = false;
    return errno == ENOENT;
}

// Every target its earlier file again, or absent as it was. A kept file that is missing was put back already (by
// the maker's own put-back, or by a recovery cut short), so each step may be taken again.
bool putBack(const std::string& folder, const Journal& journal)
{
    for (std::size_t i = 0; i < journal.targets.size(); ++i) {
        const Journal::Target& t = journal.targets[i];
        if (!t.existed) {
            if (::unlink(t.path.c_str()) != 0 && errno != ENOENT)
                return false;
            continue;
        }
        const std::string kept = folder + "/" + keptName(i);
        bool present = false;
        if (!exists(kept, present))
            return false;
        if (present && replaceFileAtomically(kept, t.path) != Ok)
            return false;
    }
    return true;
}

} // namespace

std::string keptName(std::size_t index) { return ".kept-" + std::to_string(index); }

bool writeJournal(const std::string& folder, const Journal& journal)
{
    std::string text(kHeader);
    for (const Journal::Target& t : journal.targets)
        appendField(text, t.existed ? 'K' : 'A', t.path);
    appendField(text, 'N', journal.note);
    text += "E\n";
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    // Written beside the kept files and flushed with the folder, so those are on the disk too.
    return writeFileAtomically(folder + "/" + std::string(kJournalName), {bytes, text.size()}) == Ok;
}

Recovery recover(const std::string& folder, const StagingFolder::Recovered& recovered)
{
    Journal journal;
    switch (readJournal(folder + "/" + std::string(kJournalName), journal)) {
    case Read::Absent:
        return Recovery::None;
    case Read::Damaged:
        return Recovery::Unfinished; // the kept files stay: without the journal nobody knows their places
    case Read::Whole:
        break;
    }
    bool committed = false;
    if (!exists(folder + "/" + std::string(kCommitName), committed))
        return Recovery::Unfinished;
    if (!committed && !putBack(folder, journal))
        return Recovery::Unfinished;
    // A note only its maker's program understands waits for that program.
    if (!journal.note.empty() && (!recovered || !recovered(journal.note, committed)))
        return Recovery::Unfinished;
    return Recovery::Done;
}

} // namespace vemra::files::staging

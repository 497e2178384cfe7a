#pragma once
// The staging folder's record of a replacement under way, so that one whose maker died part-way can be finished
// the one way or the other by whoever next cleans the parent up.
//
// Before the first target is replaced the folder gets ".journal" (written whole or not at all, and flushed): each
// target, whether it existed (then its earlier file is ".kept-<index>" in the folder) and the maker's note. Once
// every staged file is in place the folder gets ".committed". A folder of a dead maker with a journal and without
// the mark had its replacement cut short: each target gets its kept file back, or goes when it did not exist. With
// the mark, the new set is whole and stays. The journal goes first when the folder goes, so that no kill leaves a
// journal without its mark after the set was finished.
//
// A journal is data that may be damaged or foreign: the recovery acts only on plain names inside the parent, and
// only on regular files, reads no more than kMaxJournalBytes, and opens nothing in a way that could wait. No Qt.
#include "library/files/StagingFolder.h"

#include <optional>
#include <string>
#include <vector>

namespace vemra::files::staging {

inline constexpr std::string_view kJournalName = ".journal";
inline constexpr std::string_view kCommitName = ".committed";
// The mark is made under this name and then put in place like a staged file.
inline constexpr std::string_view kCommitStagedName = ".commit";
// Far above the journal of any set the program saves (a few dozen names and a note of some kilobytes).
inline constexpr std::size_t kMaxJournalBytes = std::size_t(1) << 20;

// The earlier file of target `index`, and the fresh copy of it a put-back renames into place.
std::string keptName(std::size_t index);
std::string backName(std::size_t index);

struct Journal {
    struct Target {
        std::string path;
        bool existed = false;
    };
    std::vector<Target> targets;
    std::string note;
};

// True when the journal is in the folder, whole and flushed with the folder's entries.
bool writeJournal(const std::string& folder, const Journal& journal);

enum class Read { Absent, Whole, Damaged, Failed };
// The journal at `path`: absent, or whole (then in `journal`), or damaged: not a regular file, larger than
// kMaxJournalBytes, cut short, or not in the journal's form (a length it cannot hold, bytes after its end); or
// failed: it could not be opened or read now (a disk error, no descriptor left), which says nothing of the journal.
Read readJournal(const std::string& path, Journal& journal);

// `path` as a file of `parent`: "<parent>/<name>" when the folder part of path is parent itself (the same folder,
// however named) and its last part a plain name; nothing for any other path.
std::optional<std::string> fileOfParent(const std::string& parent, const std::string& path);

enum class Recovery {
    None,          // no journal: nothing was replaced yet
    Done,          // the targets are one whole set again and the maker's note was taken
    Retry,         // the note could not be stored, or no one takes it: the folder stays, to be recovered later
    Failed,        // a step failed (the disk refused a read or a write): the folder stays, to be recovered later
    Unrecoverable  // the folder cannot be finished (see finding); no file was touched
};
struct RecoveryResult {
    Recovery recovery = Recovery::None;
    StagingFolder::Finding finding = StagingFolder::Finding::DamagedJournal; // for Unrecoverable
};
// Finishes the replacement a dead maker left in folder, a staging folder of parent (its lock held by the caller),
// and hands its note on.
RecoveryResult recover(const std::string& parent, const std::string& folder, const StagingFolder::Recovered& recovered);

} // namespace vemra::files::staging

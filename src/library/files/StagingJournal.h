#pragma once
// The staging folder's record of a replacement under way, so that one whose maker died part-way can be finished
// the one way or the other by whoever next cleans the parent up.
//
// Before the first target is replaced the folder gets ".journal" (written whole or not at all, and flushed): each
// target, whether it existed (then its earlier file is ".kept-<index>" in the folder) and the maker's note. Once
// every staged file is in place the folder gets ".committed". A folder of a dead maker with a journal and without
// the mark had its replacement cut short: each target gets its kept file back, or goes when it did not exist. With
// the mark, the new set is whole and stays. No Qt.
#include "library/files/StagingFolder.h"

#include <optional>
#include <string>
#include <vector>

namespace vemra::files::staging {

inline constexpr std::string_view kJournalName = ".journal";
inline constexpr std::string_view kCommitName = ".committed";
// The mark is made under this name and then put in place like a staged file.
inline constexpr std::string_view kCommitStagedName = ".commit";

std::string keptName(std::size_t index);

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

enum class Recovery {
    None,     // no journal: nothing was replaced yet
    Done,     // the targets are one whole set again and the maker's note was taken
    Unfinished // a target could not be put back, or the note not taken, or the journal not read: the folder stays
};
// Finishes the replacement a dead maker left in folder (its lock held by the caller), and hands its note on.
Recovery recover(const std::string& folder, const StagingFolder::Recovered& recovered);

} // namespace vemra::files::staging

#pragma once
// The file-system steps a staging folder's replacement, its put-back and its removal are made of, each taken so
// that a kill between any two of them leaves what the journal (library/files/StagingJournal.h) can finish. No Qt;
// calling thread: any.
#include "library/files/StagingFolder.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace vemra::files::staging {

// Given the name of each step that changes the file system, just before it is taken (the tests' watch, if any).
// False, with errno set, when the tests make the step fail: it is then not taken.
[[nodiscard]] bool beforeStep(std::string_view step);
// The same for a step that only reads: false, with errno set, when the tests make it fail.
[[nodiscard]] bool readStep(std::string_view step);

// A file kept under another name: a hard link where the file system has them and `mayLink` allows it (it costs
// nothing and is the very file), otherwise a copy with the file's permissions, flushed. Only a regular file is kept;
// `to` must not exist.
bool keepFile(const std::string& from, const std::string& to, bool mayLink = true);

// replaceFileAtomically as a rename step: true when the file moved; `confirmed` turns false when the disk did not
// confirm a move (and stays so).
StagingFolder::RenameStep atomicStep(bool& confirmed);

// True when `path` names the same file as `other` (both looked at without following a link at the end).
bool sameFile(const std::string& path, const std::string& other);

// Target `index` of folder's journal, the file `target`, put back as it was before the replacement: its kept file
// again when it existed (a fresh link or copy of it is renamed there through `put`, so that the kept file stays
// until the folder goes and a put-back cut short can be taken again; a copy when the kept file has a name outside
// the folder, so that no file outside becomes the target), or absent when it did not. False, with errno set, when
// it could not be done; the target is then as it was.
bool putBack(const std::string& folder, std::size_t index, const std::string& target, bool existed,
             const StagingFolder::RenameStep& put);

// Removes a staging folder, its journal first and flushed: from then on a kill leaves a folder with nothing to
// finish, whatever order the rest goes in. False when the folder (or part of it) stays, to go next time; then
// `journalStays` tells whether its journal did too.
bool retire(const std::string& folder, bool* journalStays = nullptr);

// The folder renamed to "<parent>/unfinished-save-<its six letters>" ("-2", "-3"... when taken), out of every
// clean-up's way, with everything in it. The new path; empty when it could not be moved.
std::string moveAside(const std::string& folder);

} // namespace vemra::files::staging

#pragma once
// A set of files made in a private folder and then put in place of the files of the same names beside it, all or
// none: a reader of the set never finds a file missing or half written, and a failure part-way leaves the earlier
// set whole.
//
// The folder is "<parent>/.staging-XXXXXX" (mkdtemp's six letters, owner only). While it lives its maker holds an
// exclusive flock(2) on the file ".lock" inside; the kernel drops the lock with the last descriptor, so the folder
// of a maker that was killed is one whose lock anyone can take (or, killed in the instant between the two, one
// without a lock file): that is what "stale" means. Each new staging folder first removes the stale ones of its
// parent, and never anything else.
//
// A replacement that its maker's death (a kill, a crash, a power cut) cuts short is finished by the next clean-up of
// the parent, before its folder goes: the earlier set back in place when not every staged file was, the new set
// kept when it was (library/files/StagingJournal.h). The maker's note goes with it to the program's own recovery,
// which brings what the program records of the set (its settings) to the set that stands. A folder whose
// replacement cannot be finished (its journal damaged or foreign, a kept file missing, a note the program cannot
// read) is moved aside whole, untouched, and named to the caller once. One whose recovery a failing step stopped (a
// read or write the disk refused, a folder that cannot be written) is no damage: it stays where it is, is named to
// the caller, and the next clean-up takes it up again. No Qt; calling thread: any, one object per thread.
#include <cstddef>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vemra::files {

class StagingFolder {
public:
    // The program's part in finishing a replacement a dead maker cut short: its note, which records what the
    // program keeps of the set besides the files.
    struct Recovered {
        // True when the program can read the note; asked before any file is touched, so that a note it cannot read
        // leaves every file as it is.
        std::function<bool(std::string_view note)> readable;
        // Once the files are one whole set again, the earlier one (committed false) or the new one (committed
        // true): true when what the note records is brought to that set and stored; otherwise the folder stays, to
        // be recovered the next time.
        std::function<bool(std::string_view note, bool committed)> apply;
    };

    // What a folder whose replacement cannot be finished was found to hold, or (StepFailed) why it is not finished
    // yet.
    enum class Finding {
        DamagedJournal,  // the journal is no journal: damaged, cut short, too large, or not a regular file
        ForeignTarget,   // the journal names a file outside the parent, or one that is not a regular file
        MissingKeptFile, // the kept file of an earlier file is missing or not a regular file
        UnreadableNote,  // the program cannot read the maker's note
        StepFailed       // a step of the recovery failed (the disk refused a read or a write): the folder stays in
                         // place, untouched or part-way, and the next clean-up finishes it
    };
    // Such a folder: where it is now (moved aside; in place for StepFailed, or when even the move failed) and what it
    // holds.
    struct Unrecovered {
        std::string folder;
        Finding finding;
    };

    // Removes parent's stale staging folders (see removeStale), then makes and holds a new one; ok() is false when
    // none can be made, or while a stale folder's replacement stays unfinished (its note not stored, nobody to take
    // it, or a step that failed): finished later, it would undo or overwrite what a new replacement put in place.
    explicit StagingFolder(const std::string& parent, const Recovered& recovered = {});
    // Removes the folder with whatever it still holds, unless it is left for recovery (leaveForRecovery).
    ~StagingFolder();
    StagingFolder(const StagingFolder&) = delete;
    StagingFolder& operator=(const StagingFolder&) = delete;

    bool ok() const { return lockFd_ >= 0; }
    const std::string& path() const { return path_; }
    std::string filePath(std::string_view name) const;
    // The stale folders the constructor could not finish (see removeStale).
    const std::vector<Unrecovered>& unrecovered() const { return unrecovered_; }

    // One file made in the folder and the file of the parent it replaces (which need not exist yet).
    struct Move {
        std::string staged, target;
    };
    // Puts one file in place of another in one step, true when done; rename(2)'s contract: on false both are as
    // they were. The default is replaceFileAtomically; tests give one that fails where they choose.
    using RenameStep = std::function<bool(const std::string& from, const std::string& to)>;
    struct Outcome {
        bool replaced = false;  // every target holds its staged file
        std::size_t failed = 0; // otherwise the move that failed, counted from 0; moves.size() for the folder's
                                // own records (the journal, the mark) and for a target outside the parent
        bool restored = true;   // otherwise: every target is its earlier file again, or absent as it was; when
                                // not, the folder stays with the journal and what is not put back, and the next
                                // clean-up of the parent finishes the put-back
        bool confirmed = true;  // the disk confirmed every move (see replaceFileAtomically); when not, the folder
                                // stays, and the next clean-up of the parent finishes the replacement again
    };
    // Each existing target is first kept in the folder (a hard link, or a copy where the file system has none) and
    // the journal written with `note`; then the staged files go in place one by one, and the mark that they all
    // did last (through `step` as well). When one fails, the targets already replaced get their kept files back
    // and those that did not exist before are removed, latest first, so the set is the earlier one. Every target
    // must be a file of the parent.
    Outcome replaceTargets(std::span<const Move> moves, const RenameStep& step = {}, std::string_view note = {});

    // Leaves the folder, with its journal, to the next clean-up of the parent rather than removing it: for a maker
    // that could not store what its note records (the next clean-up brings it to the set that stands).
    void leaveForRecovery() { leave_ = true; }

    // Removes parent's staging folders that no running maker holds: a folder of our own user (a link is never
    // followed) named exactly as above whose lock file can be locked or is missing. One whose maker died during
    // replaceTargets is first recovered (see Recovered); it stays while that fails for a while (the note not
    // stored, or a note but no `recovered` to take it, or a step that failed: those are returned as StepFailed),
    // and is moved aside when it cannot be done at all: those are returned too. Other failures are ignored: what
    // cannot be removed now is tried next time.
    static std::vector<Unrecovered> removeStale(const std::string& parent, const Recovered& recovered = {});

    // For tests: how a target is kept by a hard link (link(2) by default); one that fails stands for a file system
    // without hard links. Empty for link(2) again.
    using LinkFunction = std::function<int(const char* from, const char* to)>;
    static void setLinkForTests(LinkFunction link);
    // For tests: given the name of every step that changes the file system (a link, a copy, a rename, a removal, a
    // flush, the note handed on), just before it is taken; a test kills its process there. Empty for none.
    using StepWatch = std::function<void(std::string_view step)>;
    static void setStepWatchForTests(StepWatch watch);
    // For tests: asked before each of those steps (after the watch) and before a recovery opens the journal ("open
    // the journal"), reads it ("read the journal") and looks at the parent ("look at the parent"): an errno for the
    // step to fail with instead of being taken, as its system call would fail, or 0 for none. Empty for none.
    using StepFault = std::function<int(std::string_view step)>;
    static void setStepFaultForTests(StepFault fault);
    // For tests: the order in which a folder's entries are listed for removal (the file system's by default).
    using ListingOrder = std::function<void(std::vector<std::string>& names)>;
    static void setListingOrderForTests(ListingOrder order);

private:
    std::string path_;
    int lockFd_ = -1;
    bool leave_ = false;
    std::vector<Unrecovered> unrecovered_;
};

} // namespace vemra::files

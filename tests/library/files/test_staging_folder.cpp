// The staging folder: a set of files put in place all or none (also where the file system has no hard links), a
// replacement whose maker was killed at any step finished whole at the next clean-up, and the folders of makers
// that died removed while a held one, another user's, and everything that is no such folder, stays.
#include "staging_fixture.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <optional>

#include <sys/stat.h>

using namespace vemra;
using namespace stagingtest;

namespace {

// The folder a maker leaves when it dies after holding its folder: made in a child process that ends without
// removing it, so the kernel drops its lock as it would for a killed program.
std::string folderOfAMakerThatDied(const std::string& parent)
{
    int pipeFds[2];
    if (::pipe(pipeFds) != 0)
        return {};
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(pipeFds[0]);
        auto* staging = new StagingFolder(parent); // never destroyed: the process ends as a killed one would
        put(staging->filePath("made.pcm"), "half a set");
        const std::string& path = staging->path();
        const bool told = ::write(pipeFds[1], path.data(), path.size()) == ssize_t(path.size());
        ::_exit(staging->ok() && told ? 0 : 1);
    }
    ::close(pipeFds[1]);
    std::string path;
    char buffer[512];
    for (ssize_t n; (n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0;)
        path.append(buffer, std::size_t(n));
    ::close(pipeFds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? path : std::string();
}

} // namespace

// A set of three files, the middle one new: a failure at any of them leaves the earlier set byte for byte (the new
// one absent again), and says which; without one, every file is the new one. A put-back that fails is told, and
// what it did not put back stays with its kept file for the next clean-up, which puts it back.
TEST(StagingFolder, AFailureAtAnyFileOfTheSetLeavesTheEarlierSetWhole)
{
    struct Case {
        const char* name;
        std::optional<std::size_t> failAt;
        bool putBackFails;
    };
    const Case cases[] = {
        {"first", 0, false}, {"middle", 1, false}, {"last", 2, false}, {"none", std::nullopt, false},
        {"last, and the put-back of the first", 2, true},
    };
    for (const bool hardLinks : {true, false})
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const HardLinks links(hardLinks);
        SCOPED_TRACE(links.name());
        const std::string parent = freshFolder("set");
        put(parent + "/a_mls.pcm", "earlier a");
        put(parent + "/c_swp.pcm", "earlier c");
        fs::permissions(parent + "/a_mls.pcm", fs::perms(0644));
        put(parent + "/other.pcm", "not in the set");
        std::optional<StagingFolder> staging(std::in_place, parent);
        ASSERT_TRUE(staging->ok());
        const std::vector<StagingFolder::Move> moves = stage(*staging, parent);
        auto step = [&](const std::string& from, const std::string& to) {
            const bool putBack = fs::path(from).filename() != fs::path(to).filename();
            if (c.failAt && !putBack && to == moves[*c.failAt].target)
                return false;
            if (c.putBackFails && putBack && to == moves[0].target)
                return false;
            return files::replaceFileAtomically(from, to) == Ok;
        };

        const StagingFolder::Outcome outcome = staging->replaceTargets(moves, step);
        staging.reset();
        EXPECT_EQ(outcome.replaced, !c.failAt);
        EXPECT_EQ(contents(parent + "/other.pcm"), "not in the set");
        EXPECT_EQ(stagingFolders(parent).size(), c.putBackFails ? 1u : 0u);
        if (!c.failAt) {
            EXPECT_EQ(setIn(parent), "new");
            continue;
        }
        EXPECT_EQ(outcome.failed, *c.failAt);
        EXPECT_EQ(outcome.restored, !c.putBackFails);
        if (c.putBackFails) {
            EXPECT_EQ(contents(parent + "/a_mls.pcm"), "new a_mls.pcm");
            EXPECT_TRUE(StagingFolder::removeStale(parent).empty());
            EXPECT_TRUE(stagingFolders(parent).empty());
        }
        EXPECT_EQ(setIn(parent), "earlier");
        EXPECT_EQ(fs::status(parent + "/a_mls.pcm").permissions(), fs::perms(0644)) << "put back, not the same";
    }
}

// A maker killed at each step of a replacement, from before the first file goes in to after the mark that all
// did, and once while it put the earlier files back: the next clean-up leaves the earlier set whole up to the mark
// and the new one from it, and hands the maker's note on with which. A note nobody takes keeps the folder.
TEST(StagingFolder, AMakerKilledAtAnyStepLeavesAWholeSetAtTheNextCleanUp)
{
    struct Case {
        std::size_t killAt; // the step (the rename) the kill comes at
        bool afterIt;       // after the step is done, or before
        std::optional<std::size_t> failAt = std::nullopt;
    };
    std::vector<Case> cases;
    for (std::size_t k = 0; k <= kMarkStep; ++k)
        cases.push_back({k, false});
    cases.push_back({kMarkStep, true});
    cases.push_back({3, false, 2}); // the last file fails; killed putting the first one back
    for (const bool hardLinks : {true, false})
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "killed " << (c.afterIt ? "after" : "before") << " step " << c.killAt
                                        << (c.failAt ? ", putting back" : ""));
        const HardLinks links(hardLinks);
        SCOPED_TRACE(links.name());
        const std::string parent = freshFolder("killed");
        putEarlierSet(parent);
        replacementKilledAt(parent, c.killAt, c.afterIt, c.failAt);

        EXPECT_TRUE(StagingFolder::removeStale(parent).empty());
        EXPECT_EQ(stagingFolders(parent).size(), 1u) << "its note was not taken";

        std::vector<std::pair<std::string, bool>> taken;
        StagingFolder::Recovered recovered = recordKeeper(parent);
        recovered.apply = [&, apply = recovered.apply](std::string_view note, bool committed) {
            taken.emplace_back(std::string(note), committed);
            return apply(note, committed);
        };
        EXPECT_TRUE(StagingFolder::removeStale(parent, recovered).empty());
        const bool committed = c.killAt == kMarkStep && c.afterIt;
        EXPECT_EQ(taken, (std::vector<std::pair<std::string, bool>>{{kNote, committed}}));
        EXPECT_EQ(setIn(parent), committed ? "new" : "earlier");
        EXPECT_EQ(contents(parent + "/record"), committed ? "new" : "earlier");
        EXPECT_TRUE(stagingFolders(parent).empty());
    }
}

// The maker's clean-up of a finished replacement and of one whose earlier set it put back, and the recovery of a
// replacement killed before and after its mark, each killed before each of its file-system steps in turn, on a file
// system that lists the mark first and the journal last: the next clean-up leaves the set whole with the record that
// matches it, and a finished replacement's new set stays.
TEST(StagingFolder, AKillAtAnyStepOfACleanUpOrARecoveryLeavesTheSetWholeWithItsRecord)
{
    StagingFolder::setListingOrderForTests([](std::vector<std::string>& names) {
        auto rank = [](const std::string& name) { return name == ".committed" ? 0 : name == ".journal" ? 2 : 1; };
        std::stable_sort(names.begin(), names.end(),
                         [&](const std::string& x, const std::string& y) { return rank(x) < rank(y); });
    });
    struct Row {
        const char* name;
        bool finished; // the new set stands at the end
        std::function<void(const std::string& parent)> leave;
        std::function<void(const std::string& parent, bool& armed)> run; // steps count from `armed`
    };
    const Row rows[] = {
        {"the maker's clean-up of a finished replacement", true, {},
         [](const std::string& parent, bool& armed) {
             StagingFolder staging(parent);
             if (!staging.replaceTargets(stage(staging, parent), {}, kNote).replaced)
                 ::_exit(4);
             put(parent + "/record", "new"); // as the program stores it while the journal stands
             armed = true;
         }},
        {"the maker's put-back and clean-up after its last file failed", false, {},
         [](const std::string& parent, bool& armed) {
             StagingFolder staging(parent);
             const auto moves = stage(staging, parent);
             armed = true;
             staging.replaceTargets(
                 moves,
                 [&](const std::string& from, const std::string& to) {
                     return to != moves.back().target && files::replaceFileAtomically(from, to) == Ok;
                 },
                 kNote);
         }},
        {"the recovery of a replacement killed before its mark", false,
         [](const std::string& parent) { replacementKilledAt(parent, 2, false); },
         [](const std::string& parent, bool& armed) {
             armed = true;
             StagingFolder::removeStale(parent, recordKeeper(parent));
         }},
        {"the recovery of a replacement killed after its mark", true,
         [](const std::string& parent) { replacementKilledAt(parent, kMarkStep, true); },
         [](const std::string& parent, bool& armed) {
             armed = true;
             StagingFolder::removeStale(parent, recordKeeper(parent));
         }},
    };
    for (const bool hardLinks : {true, false})
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const HardLinks links(hardLinks);
        SCOPED_TRACE(links.name());
        bool ranThrough = false;
        for (std::size_t killAt = 0; !ranThrough && killAt < 100; ++killAt) {
            SCOPED_TRACE(testing::Message() << "killed before step " << killAt);
            const std::string parent = freshFolder("killed in a clean-up");
            putEarlierSet(parent);
            if (row.leave)
                row.leave(parent);
            ranThrough = !killedInChild([&] {
                bool armed = false;
                std::size_t steps = 0;
                StagingFolder::setStepWatchForTests([&](std::string_view) {
                    if (armed && steps++ == killAt)
                        ::kill(::getpid(), SIGKILL);
                });
                row.run(parent, armed);
            });

            EXPECT_TRUE(StagingFolder::removeStale(parent, recordKeeper(parent)).empty());
            const std::string set = row.finished ? "new" : "earlier";
            EXPECT_EQ(setIn(parent), set);
            EXPECT_EQ(contents(parent + "/record"), set);
            EXPECT_TRUE(stagingFolders(parent).empty());
        }
        EXPECT_TRUE(ranThrough) << "still killed after 100 steps";
    }
    StagingFolder::setListingOrderForTests({});
}

// A replacement killed before and after its mark whose note cannot be stored yet: no new replacement is made while
// it waits, since finishing it later would put its earlier files back over the new set, or its record over the new
// one; once its note is stored, a new replacement goes in and a later clean-up leaves it standing.
TEST(StagingFolder, NoReplacementIsMadeWhileADeadMakersReplacementWaitsToBeFinished)
{
    struct Row {
        const char* name;
        std::size_t killAt;
        bool afterIt;
        const char* left; // the set the waiting replacement leaves in place
    };
    const Row rows[] = {{"killed before its mark", 1, false, "earlier"}, {"killed after its mark", kMarkStep, true, "new"}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string parent = freshFolder("waiting");
        putEarlierSet(parent);
        replacementKilledAt(parent, row.killAt, row.afterIt);
        StagingFolder::Recovered notStored = recordKeeper(parent);
        notStored.apply = [](std::string_view, bool) { return false; };
        {
            const StagingFolder refused(parent, notStored);
            EXPECT_FALSE(refused.ok());
            EXPECT_TRUE(refused.unrecovered().empty());
        }
        EXPECT_EQ(stagingFolders(parent).size(), 1u) << "the waiting replacement went";
        EXPECT_EQ(setIn(parent), row.left);

        {
            StagingFolder later(parent, recordKeeper(parent));
            ASSERT_TRUE(later.ok());
            EXPECT_EQ(contents(parent + "/record"), row.left);
            put(later.filePath("b"), "latest b");
            const StagingFolder::Move move{later.filePath("b"), parent + "/b_mls.pcm"};
            EXPECT_TRUE(later.replaceTargets({&move, 1}).replaced);
        }
        EXPECT_TRUE(StagingFolder::removeStale(parent, recordKeeper(parent)).empty());
        EXPECT_EQ(contents(parent + "/b_mls.pcm"), "latest b");
        EXPECT_EQ(contents(parent + "/record"), row.left);
        EXPECT_TRUE(stagingFolders(parent).empty());
    }
}

// Folder flushes the disk fails: before the journal is stored, the replacement is refused with the earlier set
// untouched (a folder that cannot be flushed without its journal goes at the next clean-up); after it, the files go
// in but the replacement is not confirmed, and the folder stays with its journal and mark for the next clean-up,
// which finishes it with the new set and hands the note on.
TEST(StagingFolder, AReplacementTheDiskDoesNotConfirmIsFinishedByTheNextCleanUp)
{
    struct Case {
        const char* name;
        bool onlyTheParent; // the staging folder's own flushes (the journal's) work
    };
    const Case cases[] = {{"every folder flush fails", false}, {"the parent's flushes fail", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string parent = freshFolder("unconfirmed");
        putEarlierSet(parent);
        files::setFolderSyncForTests([&](int fd) {
            const std::string folder = fs::read_symlink("/proc/self/fd/" + std::to_string(fd)).string();
            if (c.onlyTheParent && folder != fs::canonical(parent).string())
                return ::fsync(fd);
            errno = EIO;
            return -1;
        });
        StagingFolder::Outcome outcome;
        {
            StagingFolder staging(parent);
            outcome = staging.replaceTargets(stage(staging, parent), {}, kNote);
        }
        files::setFolderSyncForTests({});
        EXPECT_EQ(outcome.replaced, c.onlyTheParent);
        EXPECT_EQ(outcome.confirmed, !c.onlyTheParent);
        EXPECT_EQ(setIn(parent), c.onlyTheParent ? "new" : "earlier");
        if (c.onlyTheParent) {
            EXPECT_EQ(stagingFolders(parent).size(), 1u) << "the journal went with the folder";
        }

        EXPECT_TRUE(StagingFolder::removeStale(parent, recordKeeper(parent)).empty());
        EXPECT_EQ(setIn(parent), c.onlyTheParent ? "new" : "earlier");
        EXPECT_EQ(contents(parent + "/record"), c.onlyTheParent ? "new" : "earlier");
        EXPECT_TRUE(stagingFolders(parent).empty());
    }
}

// Each new staging folder removes the folders of makers that died, with or without their lock file, and nothing
// else: a folder still held, a name that is not exactly a staging folder's, a file, and a link (nor what it points
// at) all stay.
TEST(StagingFolder, FoldersOfMakersThatDiedGoAndEverythingElseStays)
{
    const std::string parent = freshFolder("stale");
    const std::string elsewhere = freshFolder("elsewhere");
    put(elsewhere + "/precious", "keep");

    const std::string died = folderOfAMakerThatDied(parent);
    ASSERT_FALSE(died.empty());
    ASSERT_TRUE(fs::exists(died + "/made.pcm"));
    const std::string diedUnheld = parent + "/.staging-Ab12Cd"; // died before it held its folder
    fs::create_directories(diedUnheld);
    put(diedUnheld + "/made.pcm", "half");

    auto held = std::make_unique<StagingFolder>(parent);
    ASSERT_TRUE(held->ok());
    put(held->filePath("made.pcm"), "in the making");
    const std::string heldPath = held->path();

    const std::vector<std::string> others = {parent + "/.staging-abc", parent + "/staging-ABCDEF",
                                             parent + "/.staging-ABCDEFG"};
    for (const std::string& f : others) {
        fs::create_directories(f);
        put(f + "/inside", "keep");
    }
    put(parent + "/.staging-QWERTY", "a file of that name");
    fs::create_directory_symlink(elsewhere, parent + "/.staging-Zz9Zz9");

    StagingFolder next(parent);
    ASSERT_TRUE(next.ok());
    EXPECT_FALSE(fs::exists(died)) << "its maker died holding it";
    EXPECT_FALSE(fs::exists(diedUnheld)) << "its maker died before holding it";
    EXPECT_EQ(contents(heldPath + "/made.pcm"), "in the making");
    for (const std::string& f : others)
        EXPECT_EQ(contents(f + "/inside"), "keep") << f;
    EXPECT_EQ(contents(parent + "/.staging-QWERTY"), "a file of that name");
    EXPECT_TRUE(fs::is_symlink(parent + "/.staging-Zz9Zz9"));
    EXPECT_EQ(contents(elsewhere + "/precious"), "keep");

    held.reset();
    EXPECT_FALSE(fs::exists(heldPath)) << "a maker removes its own folder";
    EXPECT_TRUE(fs::exists(next.path()));
}

// A stale-looking folder of another user (on a shared data folder) is theirs to clean up: it stays, lock or none.
TEST(StagingFolder, AnotherUsersStaleFolderStays)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "making another user's folder takes root";
    const std::string parent = freshFolder("other user");
    const std::string theirs = parent + "/.staging-Xy12Zw";
    fs::create_directories(theirs);
    put(theirs + "/made.pcm", "theirs");
    ASSERT_EQ(::chown(theirs.c_str(), 54321, 54321), 0);
    ASSERT_EQ(::chown((theirs + "/made.pcm").c_str(), 54321, 54321), 0);

    StagingFolder::removeStale(parent);
    EXPECT_EQ(contents(theirs + "/made.pcm"), "theirs");
    EXPECT_FALSE(fs::exists(theirs + "/.lock")) << "nothing made in another user's folder";
}

namespace {

// The folders the clean-ups moved aside.
std::vector<std::string> asideFolders(const std::string& parent)
{
    std::vector<std::string> found;
    for (const auto& e : fs::directory_iterator(parent))
        if (e.path().filename().string().rfind("unfinished-save-", 0) == 0)
            found.push_back(e.path().string());
    return found;
}

// While one lives, step `failAt` of the staging steps (counted from 0, the reads of the journal included) fails
// with `error` and every other step works; how many there were.
class FailingStep {
public:
    FailingStep(std::size_t failAt, int error)
    {
        StagingFolder::setStepFaultForTests([this, failAt, error](std::string_view step) {
            if (steps_++ != failAt)
                return 0;
            failed_ = step;
            return error;
        });
    }
    ~FailingStep() { StagingFolder::setStepFaultForTests({}); }
    FailingStep(const FailingStep&) = delete;
    FailingStep& operator=(const FailingStep&) = delete;
    std::size_t steps() const { return steps_; }
    const std::string& failed() const { return failed_; }

private:
    std::size_t steps_ = 0;
    std::string failed_;
};

} // namespace

// The recovery of a replacement killed before and after its mark, one of its steps failing (a disk error, a full
// disk) in turn, from the journal's opening to the folder's removal: nothing is taken for damage, no folder is moved
// aside, and a folder whose journal stays waits in place (named as one whose recovery a step stopped, and no new
// replacement made meanwhile) until the next clean-up, which leaves the set whole with the record that matches it.
// So does a put-back the disk did not confirm.
TEST(StagingFolder, ARecoveryStepThatFailsLeavesTheFolderToTheNextCleanUpWhichMakesTheSetWhole)
{
    struct Leftover {
        const char* name;
        std::size_t killAt;
        bool afterIt;
        const char* set;
    };
    const Leftover leftovers[] = {{"killed before its mark", 2, false, "earlier"},
                                  {"killed after its mark", kMarkStep, true, "new"}};
    // After the failing clean-up: every folder it names is one a step stopped, still in place; none moved aside.
    auto expectWaitingInPlace = [](const std::string& parent, const std::vector<StagingFolder::Unrecovered>& named) {
        EXPECT_LE(named.size(), 1u);
        for (const StagingFolder::Unrecovered& u : named) {
            EXPECT_EQ(int(u.finding), int(StagingFolder::Finding::StepFailed));
            EXPECT_TRUE(fs::is_directory(u.folder)) << u.folder;
            EXPECT_EQ(fs::path(u.folder).parent_path(), fs::path(parent));
        }
        EXPECT_TRUE(asideFolders(parent).empty());
    };
    auto expectWholeAfterTheNextCleanUp = [](const std::string& parent, const std::string& set) {
        EXPECT_TRUE(StagingFolder::removeStale(parent, recordKeeper(parent)).empty());
        EXPECT_EQ(setIn(parent), set);
        EXPECT_EQ(contents(parent + "/record"), set);
        EXPECT_TRUE(stagingFolders(parent).empty());
        EXPECT_TRUE(asideFolders(parent).empty());
    };
    for (const bool hardLinks : {true, false})
    for (const Leftover& leftover : leftovers)
    for (const int error : {EIO, ENOSPC}) {
        const HardLinks links(hardLinks);
        SCOPED_TRACE(links.name());
        SCOPED_TRACE(leftover.name);
        SCOPED_TRACE(std::strerror(error));
        bool ranThrough = false;
        for (std::size_t failAt = 0; !ranThrough && failAt < 100; ++failAt) {
            const std::string parent = freshFolder("a step fails");
            putEarlierSet(parent);
            replacementKilledAt(parent, leftover.killAt, leftover.afterIt);
            std::vector<StagingFolder::Unrecovered> named;
            std::string failed;
            bool made = false;
            {
                // The clean-up of a new staging folder: none is made while a folder waits, since finishing that later
                // would put its files or its record back over whatever the new one put in place.
                const FailingStep fault(failAt, error);
                {
                    const StagingFolder next(parent, recordKeeper(parent));
                    named = next.unrecovered();
                    made = next.ok();
                }
                ranThrough = fault.steps() <= failAt;
                failed = fault.failed();
            }
            SCOPED_TRACE(testing::Message() << "step " << failAt << " failed: " << failed);
            expectWaitingInPlace(parent, named);
            EXPECT_EQ(made, named.empty());
            expectWholeAfterTheNextCleanUp(parent, leftover.set);
        }
        EXPECT_TRUE(ranThrough) << "still a step to fail after 100";
    }

    // The disk does not confirm the first put-back (the parent's first flush fails): that put-back may be lost to a
    // power cut, so the folder keeps the journal and the kept files for the next clean-up.
    const std::string parent = freshFolder("a put-back not confirmed");
    putEarlierSet(parent);
    replacementKilledAt(parent, 2, false);
    const std::string waiting = stagingFolders(parent).front();
    int parentFlushes = 0;
    files::setFolderSyncForTests([&](int fd) {
        if (fs::read_symlink("/proc/self/fd/" + std::to_string(fd)) == fs::canonical(parent) && parentFlushes++ == 0) {
            errno = EIO;
            return -1;
        }
        return ::fsync(fd);
    });
    const auto named = StagingFolder::removeStale(parent, recordKeeper(parent));
    files::setFolderSyncForTests({});
    expectWaitingInPlace(parent, named);
    EXPECT_EQ(named.size(), 1u);
    EXPECT_TRUE(fs::exists(waiting + "/.journal"));
    EXPECT_TRUE(fs::exists(waiting + "/.kept-0"));
    EXPECT_EQ(contents(parent + "/record"), "earlier");
    expectWholeAfterTheNextCleanUp(parent, "earlier");
}

// An earlier file kept by a hard link that has a name outside the folder too (made so, or the earlier file had
// links of its own): the put-back gives the target a copy, so the file outside never becomes the target and stays
// as it was.
TEST(StagingFolder, AKeptFileLinkedOutsideIsPutBackAsACopy)
{
    const std::string parent = freshFolder("kept linked");
    const std::string outside = freshFolder("kept linked outside");
    put(outside + "/victim", "earlier a");
    putEarlierSet(parent);
    replacementKilledAt(parent, 2, false); // a and b new, c still earlier
    const std::string folder = stagingFolders(parent).front();
    fs::remove(folder + "/.kept-0");
    fs::create_hard_link(outside + "/victim", folder + "/.kept-0");

    EXPECT_TRUE(StagingFolder::removeStale(parent, recordKeeper(parent)).empty());
    EXPECT_EQ(setIn(parent), "earlier");
    EXPECT_EQ(contents(parent + "/record"), "earlier");
    struct stat target {}, victim {};
    ASSERT_EQ(::lstat((parent + "/a_mls.pcm").c_str(), &target), 0);
    ASSERT_EQ(::lstat((outside + "/victim").c_str(), &victim), 0);
    EXPECT_FALSE(target.st_dev == victim.st_dev && target.st_ino == victim.st_ino) << "linked into the parent";
    EXPECT_EQ(victim.st_nlink, 1u);
    EXPECT_EQ(contents(outside + "/victim"), "earlier a");
}

// A target that is a link (to a file outside) or a FIFO cannot be kept as its earlier file: the replacement is
// refused before anything is replaced, the link still points where it did, what it points at and every other
// target are as they were, and no folder stays behind.
TEST(StagingFolder, ATargetThatIsALinkOrAFifoIsRefusedWithNothingTouched)
{
    struct Row {
        const char* name;
        const char* target; // which of the set it takes the place of
        std::size_t index;
        std::function<void(const std::string& path, const std::string& outside)> make;
        const char* kind;
    };
    const Row rows[] = {
        {"a link where an earlier file is", "a_mls.pcm", 0,
         [](const std::string& path, const std::string& outside) {
             fs::remove(path);
             fs::create_symlink(outside + "/victim", path);
         },
         "link"},
        {"a link where a new file goes", "b_mls.pcm", 1,
         [](const std::string& path, const std::string& outside) { fs::create_symlink(outside + "/victim", path); },
         "link"},
        {"a FIFO where an earlier file is", "c_swp.pcm", 2,
         [](const std::string& path, const std::string&) {
             fs::remove(path);
             ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
         },
         "FIFO"},
    };
    for (const bool hardLinks : {true, false})
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const HardLinks links(hardLinks);
        SCOPED_TRACE(links.name());
        const std::string parent = freshFolder("special target");
        const std::string outside = freshFolder("special target outside");
        put(outside + "/victim", "not the program's");
        putEarlierSet(parent);
        const std::string special = parent + "/" + row.target;
        row.make(special, outside);
        StagingFolder::Outcome outcome;
        {
            StagingFolder staging(parent);
            ASSERT_TRUE(staging.ok());
            outcome = staging.replaceTargets(stage(staging, parent), {}, kNote);
        }
        EXPECT_FALSE(outcome.replaced);
        EXPECT_EQ(outcome.failed, row.index);
        EXPECT_TRUE(outcome.restored);
        const auto kind = fs::symlink_status(special).type();
        if (std::string(row.kind) == "link") {
            ASSERT_EQ(kind, fs::file_type::symlink);
            EXPECT_EQ(fs::read_symlink(special), fs::path(outside + "/victim"));
        } else {
            EXPECT_EQ(kind, fs::file_type::fifo);
        }
        EXPECT_EQ(contents(outside + "/victim"), "not the program's");
        // The others as the earlier set has them (the special one is never read: a FIFO would wait).
        const std::string target = row.target;
        if (target != "a_mls.pcm") {
            EXPECT_EQ(contents(parent + "/a_mls.pcm"), "earlier a");
        }
        if (target != "b_mls.pcm") {
            EXPECT_FALSE(fs::exists(parent + "/b_mls.pcm"));
        }
        if (target != "c_swp.pcm") {
            EXPECT_EQ(contents(parent + "/c_swp.pcm"), "earlier c");
        }
        EXPECT_TRUE(stagingFolders(parent).empty());
    }
}

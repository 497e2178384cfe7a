// The start after a calibration save that was cut short: a save killed at any of its steps, its clean-up included,
// and the start's own recovery killed at any of its steps, are finished at the next start with the files one whole
// set and the record matching them; a record the settings file could not take is written then; and leftovers the
// start cannot finish keep every file and the record as they are, and are told once, naming where they are kept.
#include "CorrectionFixture.h"

#include "audio/SoundSysNames.h"
#include "core/MessageTexts.h"
#include "library/Messages.h"
#include "library/files/StagingJournal.h"
#include "support/root_obeys_file_modes.h"
#include "support/settings_faults.h"

#include <algorithm>
#include <optional>
#include <sstream>
#include <utility>

using namespace caltest;

namespace {

// A file system that lists a staging folder's mark first and its journal last.
void markFirstJournalLast(std::vector<std::string>& names)
{
    auto rank = [](const std::string& name) { return name == ".committed" ? 0 : name == ".journal" ? 2 : 1; };
    std::stable_sort(names.begin(), names.end(),
                     [&](const std::string& x, const std::string& y) { return rank(x) < rank(y); });
}

QStringList asideFolders()
{
    return QDir(CalibrationFolder()).entryList({QStringLiteral("unfinished-save-*")}, QDir::Dirs);
}

} // namespace

// A save killed while it puts its files in place (before the first, in the middle, before and after the mark that
// all are in) is finished when the program starts again: the earlier files with the earlier record up to the mark,
// the new files with the new record from it, whatever of the record reached the settings file. A save that runs
// whole leaves no inverse filter of the card beside the stimuli (outside debug mode), an earlier one's neither.
TEST_F(CorrectionSave, ASaveKilledAtAnyRenameIsFinishedAtTheNextStartWithTheRecordMatchingTheFiles)
{
    frmCalCard* w = wizardAfterARun();
    ASSERT_TRUE(w);
    const QString prefix = QFileInfo(CorrectionPrefix(Mixer->FingerPrint(), Player->PlayFreq())).fileName();
    for (const QString& f : correctionSet()) {
        QFile earlierFilter(QString(f).replace(QStringLiteral(".pcm"), QStringLiteral(".wav")).replace(
            QStringLiteral("_mls."), QStringLiteral(".mls_flt.")).replace(QStringLiteral("_swp."), QStringLiteral(".swp_flt.")));
        ASSERT_TRUE(earlierFilter.open(QIODevice::WriteOnly)) << earlierFilter.fileName().toStdString();
    }

    const TwoCalibrations two = savedOnce(w);
    EXPECT_TRUE(QDir(CalibrationFolder()).entryList({prefix + QStringLiteral("*_flt.wav")}, QDir::Files).isEmpty())
        << "an inverse filter stayed outside debug mode";
    const std::size_t mark = two.set.size(); // the rename after the last file's puts the mark in place
    for (const std::size_t killAt : {std::size_t(0), mark / 2, mark}) {
        for (const bool afterIt : {false, true}) {
            SCOPED_TRACE(testing::Message() << "killed " << (afterIt ? "after" : "before") << " rename " << killAt);
            two.putEarlier();
            saveKilledAtRename(w, killAt, afterIt);
            nextStart();
            EXPECT_EQ(two.standing(), killAt == mark && afterIt ? "new" : "earlier");
            EXPECT_TRUE(stagingFolders().isEmpty());
        }
    }
}

// The save's clean-up, once its set is in place and its record stored, killed before each of its file-system steps
// in turn on a file system that lists the mark first and the journal last: the next start keeps the new set with
// its record, and says nothing. One save stands still at its clean-up's first step, and each kill is taken from
// there by a process of its own; the start after it runs in that save's process, which reports each outcome.
TEST_F(CorrectionSave, AKillAtAnyStepOfTheSavesCleanUpKeepsItsSetAndRecordAtTheNextStart)
{
    frmCalCard* w = wizardAfterARun();
    ASSERT_TRUE(w);
    const TwoCalibrations two = savedOnce(w);
    two.putEarlier();
    files::StagingFolder::setListingOrderForTests(markFirstJournalLast);
    int report[2];
    ASSERT_EQ(::pipe(report), 0);
    const bool killed = killedInChild(w, [&] {
        std::optional<std::size_t> killAt; // in a process that goes on with the clean-up
        std::size_t steps = 0;
        bool stoodStill = false;           // the starts run from here have clean-ups of their own
        files::StagingFolder::setStepWatchForTests([&](std::string_view step) {
            if (killAt) {
                if (++steps == *killAt)
                    ::kill(::getpid(), SIGKILL);
                return;
            }
            if (step != "remove the journal" || std::exchange(stoodStill, true))
                return;
            // Never destroyed: the processes that go on from here must not remove it. Put back at once, so that the
            // folder's lock file is one that this process, which holds the one it made, does not hold: as after a kill.
            const auto* paused = new FolderSnapshot(CalibrationFolder());
            paused->restore();
            const QByteArray settings = test::FileBytes(SettingsFilePath());
            std::string outcomes;
            for (std::size_t k = 0; k < 200; ++k) {
                const pid_t cleanUp = ::fork();
                if (cleanUp == 0) {
                    if (k == 0)
                        ::kill(::getpid(), SIGKILL);
                    killAt = k;
                    return;
                }
                int status = 0;
                ::waitpid(cleanUp, &status, 0);
                scripted().clear();
                nextStart();
                outcomes += std::to_string(k) + ' ' + two.standing() + ", " + std::to_string(scripted().messages.size())
                            + " messages, " + std::to_string(stagingFolders().size()) + " staging folders\n";
                if (!WIFSIGNALED(status))
                    break;
                paused->restore();
                test::WriteSettingsFile(settings);
            }
            const bool told = ::write(report[1], outcomes.data(), outcomes.size()) == ssize_t(outcomes.size());
            ::_exit(told ? 0 : 7);
        });
        w->SaveCalibration();
    });
    ::close(report[1]);
    EXPECT_FALSE(killed);
    std::string outcomes;
    char buffer[4096];
    for (ssize_t n; (n = ::read(report[0], buffer, sizeof buffer)) > 0;)
        outcomes.append(buffer, std::size_t(n));
    ::close(report[0]);
    std::istringstream lines(outcomes);
    std::size_t taken = 0;
    for (std::string line; std::getline(lines, line); ++taken)
        EXPECT_EQ(line.substr(line.find(' ') + 1), "new, 0 messages, 0 staging folders") << "killed before step " << line;
    EXPECT_GE(taken, 4u) << outcomes;
    EXPECT_LT(taken, 200u) << "still killed after 200 steps";
}

// The start's recovery of a save killed before and after its mark, killed before each of its file-system steps in
// turn on a file system that lists the mark first and the journal last: the next start leaves the set whole with
// the record that matches it, and says nothing.
TEST_F(CorrectionSave, AKillAtAnyStepOfTheStartsRecoveryLeavesTheSetWholeWithItsRecordAtTheNextStart)
{
    frmCalCard* w = wizardAfterARun();
    ASSERT_TRUE(w);
    const TwoCalibrations two = savedOnce(w);
    const std::size_t mark = two.set.size();
    files::StagingFolder::setListingOrderForTests(markFirstJournalLast);
    struct Row {
        const char* name;
        std::size_t killedAtRename;
        bool afterIt;
        const char* standing;
    };
    const Row rows[] = {
        {"a save killed before its mark", mark / 2, false, "earlier"},
        {"a save killed after its mark", mark, true, "new"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The killed save's leftovers, made once and put back before each start.
        two.putEarlier();
        saveKilledAtRename(w, row.killedAtRename, row.afterIt);
        const FolderSnapshot leftovers(CalibrationFolder());
        bool ranThrough = false;
        for (std::size_t killAt = 0; !ranThrough && killAt < 200; ++killAt) {
            SCOPED_TRACE(testing::Message() << "killed before step " << killAt);
            leftovers.restore();
            two.putEarlierRecord();
            ranThrough = !killedInChild(w, [&] {
                std::size_t steps = 0;
                files::StagingFolder::setStepWatchForTests([&](std::string_view) {
                    if (steps++ == killAt)
                        ::kill(::getpid(), SIGKILL);
                });
                nextStart();
            });
            scripted().clear();
            nextStart();
            EXPECT_EQ(two.standing(), row.standing);
            EXPECT_TRUE(scripted().messages.empty()) << runReport();
            EXPECT_TRUE(stagingFolders().isEmpty());
        }
        EXPECT_TRUE(ranThrough) << "still killed after 200 steps";
    }
}

// The settings file cannot take the record once the files are in place: the save says so and is not saved, and
// the journal stays, so that the next start (after a kill that lost the record held for this run) writes the
// record of the files that stand.
TEST_F(CorrectionSave, ARecordTheSettingsFileCannotTakeIsWrittenAtTheNextStart)
{
    frmCalCard* w = wizardAfterARun();
    ASSERT_TRUE(w);
    const TwoCalibrations two = savedOnce(w);
    two.putEarlier();
    const bool killed = killedInChild(w, [&] {
        const test::SettingsNotSavedMessage told;
        const test::UnwritableSettings fault(test::SettingsFault::FullDisk);
        scripted().clear();
        const bool saved = w->SaveCalibration();
        const bool toldOnce = test::SettingsNotSavedMessages(scripted().messages) == 1;
        const bool journalKept = stagingFolders().size() == 1;
        if (saved || !toldOnce || !journalKept)
            ::_exit(10 + 4 * saved + 2 * !toldOnce + !journalKept);
        ::kill(::getpid(), SIGKILL); // before anything flushes again
    });
    ASSERT_TRUE(killed) << "the save was told as saved (+4), not told once (+2), or its journal went (+1)";
    nextStart();
    EXPECT_EQ(two.standing(), "new");
    EXPECT_TRUE(stagingFolders().isEmpty());
}

// The disk fails to store the calibration folder's entries once the files are renamed into it: the user is told,
// naming the folder, and the save's journal stays, so that the next start finishes it (here the files stand and
// it keeps them with their record).
TEST_F(CorrectionSave, FilesTheDiskDoesNotConfirmAreToldAndFinishedAtTheNextStart)
{
    frmCalCard* w = wizardAfterARun();
    ASSERT_TRUE(w);
    const TwoCalibrations two = savedOnce(w);
    two.putEarlier();
    const std::string folder = std::filesystem::canonical(NativePath(CalibrationFolder())).string();
    files::setFolderSyncForTests([&](int fd) {
        if (std::filesystem::read_symlink("/proc/self/fd/" + std::to_string(fd)).string() != folder)
            return ::fsync(fd);
        errno = EIO;
        return -1;
    });
    scripted().clear();
    w->SaveCalibration();
    files::setFolderSyncForTests({});
    ASSERT_EQ(shownErrors(), std::vector<int>{msg::WrittenUnconfirmed}) << runReport();
    EXPECT_TRUE(scripted().messages.front().text.startsWith(MessageText(msg::WrittenUnconfirmed) + QLatin1Char('\n')
                                                            + QDir::toNativeSeparators(CalibrationFolder())));
    EXPECT_EQ(stagingFolders().size(), 1);
    EXPECT_EQ(two.standing(), "new");
    scripted().clear();
    nextStart();
    EXPECT_TRUE(scripted().messages.empty()) << runReport();
    EXPECT_EQ(two.standing(), "new");
    EXPECT_TRUE(stagingFolders().isEmpty());
}

// Leftovers of a save killed half-way that the start cannot finish (a damaged journal, one naming a file outside the
// calibration folder, kept files missing, a record the program cannot read or one naming other settings): the start changes no file (the set
// stays as the kill left it, the file outside as it was) and not the record, keeps the leftovers in a folder it
// names in one message with what it found, and says nothing of them at the next start.
TEST_F(CorrectionSave, LeftoversTheStartCannotFinishKeepEveryFileAndTheRecordAndAreToldOnce)
{
    const QString kForeignSection = QStringLiteral("Options"), kForeignKey = QStringLiteral("SetByAForeignJournal");
    frmCalCard* w = wizardAfterARun();
    ASSERT_TRUE(w);
    const TwoCalibrations two = savedOnce(w);
    const QString outside = CalibrationFolder() + QStringLiteral("/../outside.pcm");
    struct Row {
        const char* name;
        std::function<void(const std::string& folder)> damage;
        const char* found;
    };
    auto rewrite = [](const std::string& folder, const std::function<void(files::staging::Journal&)>& change) {
        files::staging::Journal journal;
        ASSERT_EQ(files::staging::readJournal(folder + "/.journal", journal), files::staging::Read::Whole);
        change(journal);
        QFile::remove(PathFromNative(folder + "/.journal"));
        ASSERT_TRUE(files::staging::writeJournal(folder, journal));
    };
    // A record of one setting, which did not exist before.
    auto noteOf = [&](const QString& section, const QString& key) {
        return [&rewrite, section, key](const std::string& folder) {
            rewrite(folder, [&](files::staging::Journal& j) {
                j.note = EncodeCalSettingChanges(
                    CalSettingChanges{CalSettingChange{section, key, std::nullopt, QStringLiteral("1")}});
            });
        };
    };
    const Row rows[] = {
        {"a journal cut short",
         [](const std::string& folder) {
             QFile journal(PathFromNative(folder + "/.journal"));
             ASSERT_TRUE(journal.resize(journal.size() / 2));
         },
         "is damaged"},
        {"a journal naming a file outside",
         [&](const std::string& folder) {
             rewrite(folder, [&](files::staging::Journal& j) { j.targets[1].path = NativePath(outside); });
         },
         "outside the calibration folder"},
        {"kept files missing",
         [](const std::string& folder) {
             for (const int i : {1, 3, 5})
                 ASSERT_TRUE(QFile::remove(PathFromNative(folder + "/" + files::staging::keptName(std::size_t(i)))));
         },
         "are missing"},
        {"a record the program cannot read",
         [&](const std::string& folder) {
             rewrite(folder, [](files::staging::Journal& j) { j.note = "no record of this program"; });
         },
         "cannot be read"},
        {"a record naming a setting that no calibration save changes", noteOf(kForeignSection, kForeignKey),
         "cannot be read"},
        // To the store an empty key is the whole section: taken back as "did not exist", every card's record would go.
        {"a record with an empty key", noteOf(kSoundSysSection, QString()), "cannot be read"},
        {"a record with a group as its key", noteOf(kSoundSysSection, QStringLiteral("Card/Gain")), "cannot be read"},
        {"a record with a path as its key", noteOf(kSoundSysSection, QStringLiteral("..\\Options\\Gain")),
         "cannot be read"},
        {"a record in a section that only begins as the index's",
         noteOf(kSoundSysSection + QStringLiteral("Extra"), kForeignKey), "cannot be read"},
        {"a record in a group of a card's section", noteOf(two.section + QStringLiteral("\\Sub"), kForeignKey),
         "cannot be read"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        {
            QFile victim(outside);
            ASSERT_TRUE(victim.open(QIODevice::WriteOnly | QIODevice::Truncate));
            victim.write("not the calibration's");
        }
        two.putEarlier();
        saveKilledAtRename(w, two.set.size() / 2, false);
        ASSERT_EQ(stagingFolders().size(), 1);
        const std::string folder = NativePath(CalibrationFolder() + QLatin1Char('/') + stagingFolders().front());
        row.damage(folder);
        const auto filesLeft = bytesOfAll(two.set);
        ASSERT_NE(filesLeft, two.earlierFiles);
        ASSERT_NE(filesLeft, two.newFiles);

        scripted().clear();
        nextStart();
        ASSERT_EQ(shownErrors(), std::vector<int>{msg::CalibrationSaveUnfinished}) << runReport();
        const MessageRequest& box = scripted().messages.front();
        EXPECT_EQ(box.helpContext, msg::CalibrationSaveUnfinished);
        ASSERT_EQ(asideFolders().size(), 1);
        const QString aside = CalibrationFolder() + QLatin1Char('/') + asideFolders().front();
        EXPECT_TRUE(box.text.startsWith(MessageText(msg::CalibrationSaveUnfinished) + QLatin1Char('\n')
                                        + QDir::toNativeSeparators(aside)))
            << box.text.toStdString();
        EXPECT_TRUE(box.text.contains(QLatin1String(row.found))) << box.text.toStdString();
        EXPECT_TRUE(bytesOfAll(two.set) == filesLeft) << "a file was changed";
        EXPECT_EQ(recordIn(two.section), two.earlierRecord) << "the record was changed";
        EXPECT_EQ(bytesOf(outside), QByteArray("not the calibration's"));
        EXPECT_TRUE(stagingFolders().isEmpty());
        EXPECT_TRUE(QFileInfo::exists(aside + QStringLiteral("/.journal")));

        scripted().clear();
        nextStart();
        EXPECT_TRUE(scripted().messages.empty()) << runReport();
        EXPECT_TRUE(bytesOfAll(two.set) == filesLeft);
        EXPECT_EQ(asideFolders().size(), 1);
        QDir(aside).removeRecursively();
    }
    EXPECT_FALSE(HasSetting(kForeignSection, kForeignKey));
}

// A start that cannot read or write what a killed save left (a read-only calibration folder; a disk error as it
// opens the save's journal): it leaves the set and the record as the killed save left them and its leftovers where
// they are, and says that the folder cannot be written, once however often it meets them; it is no damage, so
// nothing is moved aside and no journal is told damaged. The next start that can finishes the save without a word.
TEST_F(CorrectionSave, AStartThatCannotReadOrWriteTheLeftoversSaysSoOnceAndTheNextStartFinishesTheSave)
{
    frmCalCard* w = wizardAfterARun();
    ASSERT_TRUE(w);
    const TwoCalibrations two = savedOnce(w);
    const QString folder = CalibrationFolder();
    struct Row {
        const char* name;
        std::function<void(bool on)> fault;
    };
    const auto writable = QFile::permissions(folder);
    std::optional<test::RootObeysFileModes> obeys;
    const Row rows[] = {
        {"a read-only calibration folder",
         [&](bool on) {
             ASSERT_TRUE(QFile::setPermissions(folder, on ? QFileDevice::ReadOwner | QFileDevice::ExeOwner : writable));
             if (on)
                 obeys.emplace();
             else
                 obeys.reset();
         }},
        {"a disk error opening the journal",
         [](bool on) {
             files::StagingFolder::setStepFaultForTests(
                 on ? [](std::string_view step) { return step == "open the journal" ? EIO : 0; }
                    : files::StagingFolder::StepFault());
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        two.putEarlier();
        saveKilledAtRename(w, two.set.size() / 2, false);
        const auto filesLeft = bytesOfAll(two.set);
        ASSERT_NE(filesLeft, two.earlierFiles);
        scripted().clear();
        row.fault(true);
        nextStart();
        frmCalCard::RecoverInterruptedSave(); // as a save does before it starts
        row.fault(false);
        ASSERT_EQ(shownErrors(), std::vector<int>{msg::CalibrationFolderNotWritable}) << runReport();
        EXPECT_TRUE(scripted().messages.front().text.startsWith(MessageText(msg::CalibrationFolderNotWritable)
                                                                + QLatin1Char('\n') + QDir::toNativeSeparators(folder)));
        EXPECT_TRUE(bytesOfAll(two.set) == filesLeft) << "a file was changed";
        EXPECT_EQ(recordIn(two.section), two.earlierRecord);
        EXPECT_EQ(stagingFolders().size(), 1);
        EXPECT_TRUE(asideFolders().isEmpty());

        scripted().clear();
        nextStart();
        EXPECT_TRUE(scripted().messages.empty()) << runReport();
        EXPECT_EQ(two.standing(), "earlier");
        EXPECT_TRUE(stagingFolders().isEmpty());
        EXPECT_TRUE(asideFolders().isEmpty());
    }
}

// The settings file cannot take the record the start's recovery brings it to (a save killed once its new files all
// stood): the leftovers stay, so that the next start, which can write it, stores the record of the files that
// stand.
TEST_F(CorrectionSave, ARecordTheStartsRecoveryCannotStoreIsStoredAtTheNextStart)
{
    frmCalCard* w = wizardAfterARun();
    ASSERT_TRUE(w);
    const TwoCalibrations two = savedOnce(w);
    two.putEarlier();
    saveKilledAtRename(w, two.set.size(), true);
    {
        const test::UnwritableSettings fault(test::SettingsFault::FullDisk);
        nextStart();
        EXPECT_EQ(stagingFolders().size(), 1) << "the leftovers went without their record stored";
    }
    scripted().clear();
    nextStart();
    EXPECT_EQ(two.standing(), "new");
    EXPECT_TRUE(stagingFolders().isEmpty());
}

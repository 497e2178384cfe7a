// The correction files at the end of a calibration: the set is put in place all or none, a failure at any file of
// it keeps the card's earlier set and says so, a filter cut short is refused by name, the staging folders of saves
// that were killed go while one still held stays, and a save killed at any step is finished at the next start with
// the record matching the files.
#include "CalFixture.h"

#include "audio/clsMixer.h"
#include "audio/clsPlayer.h"
#include "core/MessageTexts.h"
#include "core/NativePath.h"
#include "core/Settings.h"
#include "library/Messages.h"
#include "library/files/FileIo.h"
#include "library/files/StagingFolder.h"
#include "library/sound/CorrectionFile.h"

#include <QFileInfo>

#include <csignal>
#include <functional>
#include <map>
#include <optional>

#include <sys/wait.h>
#include <unistd.h>

using namespace caltest;

namespace {

class CorrectionSave : public CalTest {
protected:
    void TearDown() override
    {
        frmCalCard::setRenameStep({});
        CalTest::TearDown();
    }
};

QByteArray bytesOf(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QStringList stagingFolders()
{
    return QDir(CalibrationFolder()).entryList({QStringLiteral(".staging-*")}, QDir::Dirs | QDir::Hidden);
}

// The save's rename step, failing where `fails` says for a file going in (putBack false) or going back to its
// place (putBack true; the staged copy keeps another name), and putting every other file in place.
files::StagingFolder::RenameStep failingWhere(std::function<bool(bool putBack, const QString& target)> fails)
{
    return [fails = std::move(fails)](const std::string& from, const std::string& to) {
        const bool putBack = QFileInfo(PathFromNative(from)).fileName() != QFileInfo(PathFromNative(to)).fileName();
        if (fails(putBack, PathFromNative(to)))
            return false;
        return files::replaceFileAtomically(from, to) == Ok;
    };
}

// The card's correction files (the stimuli the player takes), in the order the save makes them.
std::vector<QString> correctionSet()
{
    const QString fingerPrint = Mixer->FingerPrint();
    const std::int32_t rate = Player->PlayFreq();
    std::vector<QString> set;
    for (int n = Player->MinLength(); n <= Player->MaxLength(); ++n)
        for (const char* ending : {"_mls.pcm", "_swp.pcm"})
            set.push_back(CorrectionFileName(fingerPrint, rate, n, QLatin1String(ending)));
    return set;
}

std::map<QString, QByteArray> bytesOfAll(const std::vector<QString>& files)
{
    std::map<QString, QByteArray> bytes;
    for (const QString& f : files)
        bytes[f] = bytesOf(f);
    return bytes;
}

std::map<QString, QString> recordIn(const QString& section)
{
    std::map<QString, QString> record;
    for (const QString& key : SettingKeys(section))
        record[key] = GetSetting(section, key);
    return record;
}

} // namespace

TEST_F(CorrectionSave, AFailureAtAnyFileKeepsTheEarlierSetAndSaysSoAndASaveThatWorksReplacesThemAll)
{
    frmCalCard* w = openWizard();
    w->cmdNext_Click();
    w->cmdNext_Click();
    ASSERT_TRUE(w->Success()) << runReport();

    // The card's earlier set: bytes of its own under every name the save makes, in the order it makes them.
    const QString fingerPrint = Mixer->FingerPrint();
    const std::int32_t rate = Player->PlayFreq();
    const int minOrder = Player->MinLength(), maxOrder = Player->MaxLength();
    std::vector<QString> set;
    for (int n = minOrder; n <= maxOrder; ++n)
        for (const char* ending : {"_mls.pcm", "_swp.pcm"})
            set.push_back(CorrectionFileName(fingerPrint, rate, n, QLatin1String(ending)));
    ASSERT_GE(set.size(), 3u);
    std::map<QString, QByteArray> earlier;
    for (const QString& f : set) {
        QFile out(f);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        earlier[f] = "earlier correction " + f.toUtf8();
        out.write(earlier[f]);
    }
    // A staging folder a running save holds, and one whose save was killed before it held it.
    std::optional<files::StagingFolder> held(std::in_place, NativePath(CalibrationFolder()));
    ASSERT_TRUE(held->ok());
    const QString killed = CalibrationFolder() + QStringLiteral("/.staging-Ab12Cd");
    QDir().mkpath(killed);

    const std::size_t positions[] = {0, set.size() / 2, set.size() - 1};
    for (const std::size_t failAt : positions) {
        SCOPED_TRACE(failAt);
        frmCalCard::setRenameStep(
            failingWhere([&](bool putBack, const QString& target) { return !putBack && target == set[failAt]; }));
        scripted().clear();
        EXPECT_FALSE(w->SaveCalibration());
        ASSERT_EQ(shownErrors(), std::vector<int>{msg::CannotCreateFile}) << runReport();
        const QString text = scripted().messages.front().text;
        EXPECT_TRUE(text.startsWith(MessageText(msg::CannotCreateFile))) << text.toStdString();
        EXPECT_TRUE(text.contains(QDir::toNativeSeparators(set[failAt]))) << text.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("earlier correction files are kept as they were")))
            << text.toStdString();
        for (const QString& f : set)
            EXPECT_TRUE(bytesOf(f) == earlier[f]) << "not the earlier file: " << f.toStdString();
        EXPECT_FALSE(QFileInfo::exists(killed)) << "a killed save's folder goes";
        EXPECT_EQ(stagingFolders(), QStringList{QFileInfo(PathFromNative(held->path())).fileName()});
    }

    // The last file fails and so does putting the first one back: the user is told the earlier set is not whole.
    // Every name still holds a whole file, the first the new one, the others the earlier ones.
    frmCalCard::setRenameStep(failingWhere(
        [&](bool putBack, const QString& target) { return target == (putBack ? set.front() : set.back()); }));
    scripted().clear();
    EXPECT_FALSE(w->SaveCalibration());
    ASSERT_EQ(shownErrors(), std::vector<int>{msg::CannotCreateFile}) << runReport();
    EXPECT_TRUE(scripted().messages.front().text.contains(QStringLiteral("could not all be put back")))
        << scripted().messages.front().text.toStdString();
    EXPECT_FALSE(bytesOf(set.front()).isEmpty());
    EXPECT_NE(bytesOf(set.front()), earlier[set.front()]);
    for (std::size_t i = 1; i < set.size(); ++i)
        EXPECT_TRUE(bytesOf(set[i]) == earlier[set[i]]) << "not the earlier file: " << set[i].toStdString();

    frmCalCard::setRenameStep({});
    scripted().clear();
    EXPECT_TRUE(w->SaveCalibration()) << runReport();
    EXPECT_TRUE(shownErrors().empty()) << runReport();
    for (int n = minOrder; n <= maxOrder; ++n) {
        SCOPED_TRACE(n);
        sound::CorrectedStimulus made;
        EXPECT_EQ(sound::readCorrectedStimulus(NativePath(CorrectionFileName(fingerPrint, rate, n, QStringLiteral("_mls.pcm"))),
                                               sound::StimulusKind::Mls, n, rate, made), Ok);
        EXPECT_EQ(sound::readCorrectedStimulus(NativePath(CorrectionFileName(fingerPrint, rate, n, QStringLiteral("_swp.pcm"))),
                                               sound::StimulusKind::Sweep, n, rate, made), Ok);
    }
    held.reset();
    EXPECT_TRUE(stagingFolders().isEmpty());

    // One of the run's filters cut short: refused by its name, and the set just saved stays as it is.
    std::map<QString, QByteArray> saved;
    for (const QString& f : set)
        saved[f] = bytesOf(f);
    const QString filter = w->SweepFilterFile(minOrder + 1);
    const QByteArray whole = bytesOf(filter);
    ASSERT_FALSE(whole.isEmpty());
    {
        QFile cut(filter);
        ASSERT_TRUE(cut.open(QIODevice::WriteOnly | QIODevice::Truncate));
        cut.write(whole.left(whole.size() / 2));
    }
    scripted().clear();
    EXPECT_FALSE(w->SaveCalibration());
    ASSERT_EQ(shownErrors(), std::vector<int>{msg::CannotRead}) << runReport();
    EXPECT_TRUE(scripted().messages.front().text.contains(QDir::toNativeSeparators(filter)));
    for (const QString& f : set)
        EXPECT_TRUE(bytesOf(f) == saved[f]) << "not the file saved: " << f.toStdString();
    EXPECT_TRUE(stagingFolders().isEmpty());
}

// A save killed while it puts its files in place (before the first, in the middle, before and after the mark that
// all are in; the staging folder's own test kills at every step) is finished when the program starts again: the earlier files with the earlier record up to the mark, the
// new files with the new record from it, whatever of the record reached the settings file. A save that runs whole
// leaves no inverse filter of the card beside the stimuli (outside debug mode), an earlier one's neither.
TEST_F(CorrectionSave, ASaveKilledAtAnyStepIsFinishedAtTheNextStartWithTheRecordMatchingTheFiles)
{
    frmCalCard* w = openWizard();
    w->cmdNext_Click();
    w->cmdNext_Click();
    ASSERT_TRUE(w->Success()) << runReport();
    const std::vector<QString> set = correctionSet();
    const QString prefix = QFileInfo(CorrectionPrefix(Mixer->FingerPrint(), Player->PlayFreq())).fileName();
    for (const QString& f : set) {
        QFile earlierFilter(QString(f).replace(QStringLiteral(".pcm"), QStringLiteral(".wav")).replace(
            QStringLiteral("_mls."), QStringLiteral(".mls_flt.")).replace(QStringLiteral("_swp."), QStringLiteral(".swp_flt.")));
        ASSERT_TRUE(earlierFilter.open(QIODevice::WriteOnly)) << earlierFilter.fileName().toStdString();
    }

    ASSERT_TRUE(w->SaveCalibration()) << runReport();
    EXPECT_TRUE(QDir(CalibrationFolder()).entryList({prefix + QStringLiteral("*_flt.wav")}, QDir::Files).isEmpty())
        << "an inverse filter stayed outside debug mode";
    const std::map<QString, QByteArray> newFiles = bytesOfAll(set);
    const QString section
        = CalibrationSection(Mixer->FingerPrint().trimmed() + QStringLiteral(" - ") + QString::number(Player->PlayFreq()));
    const std::map<QString, QString> newRecord = recordIn(section);
    ASSERT_GE(newRecord.size(), 10u);

    std::map<QString, QByteArray> earlierFiles;
    std::map<QString, QString> earlierRecord;
    for (const QString& f : set)
        earlierFiles[f] = "earlier correction " + f.toUtf8();
    for (const auto& [key, value] : newRecord)
        earlierRecord[key] = QStringLiteral("earlier ") + key;
    const std::size_t mark = set.size(); // the step after the last file puts the mark in place
    for (const std::size_t killAt : {std::size_t(0), mark / 2, mark, mark + 1}) {
        SCOPED_TRACE(killAt);
        for (const QString& f : set) {
            QFile out(f);
            ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
            out.write(earlierFiles[f]);
        }
        for (const auto& [key, value] : earlierRecord)
            SaveSetting(section, key, value);
        ASSERT_TRUE(FlushSettings());

        const pid_t child = ::fork();
        if (child == 0) {
            // Only this thread lives on in the child: nothing may be painted (the painter shares its work out
            // to threads).
            w->hide();
            auto calls = std::make_shared<std::size_t>(0);
            frmCalCard::setRenameStep([calls, killAt, mark](const std::string& from, const std::string& to) {
                const std::size_t call = (*calls)++;
                if (call == killAt)
                    ::kill(::getpid(), SIGKILL);
                const bool done = files::replaceFileAtomically(from, to) == Ok;
                if (call + 1 == killAt && killAt > mark)
                    ::kill(::getpid(), SIGKILL); // just after the mark went in
                return done;
            });
            w->SaveCalibration();
            ::_exit(3);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the save ran to its end: " << WEXITSTATUS(status);

        // The next start: the settings as the file holds them, then the recovery.
        ReloadSettings();
        frmCalCard::RecoverInterruptedSave();
        ReloadSettings();
        const bool committed = killAt > mark;
        EXPECT_TRUE(bytesOfAll(set) == (committed ? newFiles : earlierFiles)) << "not one whole set";
        EXPECT_EQ(recordIn(section), committed ? newRecord : earlierRecord) << "the record does not match the files";
        EXPECT_TRUE(stagingFolders().isEmpty());
    }
}

#pragma once
// The correction files' save and its recovery at the next start: the card's correction set and its record, an
// earlier set and record made up beside them, a save killed in a child process, and the start's recovery.
#include "CalFixture.h"

#include "audio/clsMixer.h"
#include "audio/clsPlayer.h"
#include "core/NativePath.h"
#include "core/Settings.h"
#include "library/files/FileIo.h"
#include "library/files/StagingFolder.h"
#include "support/child_process.h"

#include <QFileInfo>
#include <QTemporaryDir>

#include <csignal>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace caltest {

class CorrectionSave : public CalTest {
protected:
    void TearDown() override
    {
        frmCalCard::setRenameStep({});
        files::StagingFolder::setStepWatchForTests({});
        files::StagingFolder::setStepFaultForTests({});
        files::StagingFolder::setListingOrderForTests({});
        files::setFolderSyncForTests({});
        CalTest::TearDown();
    }
    // The wizard after a whole run, ready to save; nullptr when the run failed.
    frmCalCard* wizardAfterARun()
    {
        frmCalCard* w = openWizard();
        w->cmdNext_Click();
        w->cmdNext_Click();
        EXPECT_TRUE(w->Success()) << runReport();
        return w->Success() ? w : nullptr;
    }
};

inline QByteArray bytesOf(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

inline QStringList stagingFolders()
{
    return QDir(CalibrationFolder()).entryList({QStringLiteral(".staging-*")}, QDir::Dirs | QDir::Hidden);
}

// The save's rename step, failing where `fails` says for a file going in (putBack false) or going back to its
// place (putBack true; the staged copy keeps another name), and putting every other file in place.
inline files::StagingFolder::RenameStep failingWhere(std::function<bool(bool putBack, const QString& target)> fails)
{
    return [fails = std::move(fails)](const std::string& from, const std::string& to) {
        const bool putBack = QFileInfo(PathFromNative(from)).fileName() != QFileInfo(PathFromNative(to)).fileName();
        if (fails(putBack, PathFromNative(to)))
            return false;
        return files::replaceFileAtomically(from, to) == Ok;
    };
}

// The card's correction files (the stimuli the player takes), in the order the save makes them.
inline std::vector<QString> correctionSet()
{
    const QString fingerPrint = Mixer->FingerPrint();
    const std::int32_t rate = Player->PlayFreq();
    std::vector<QString> set;
    for (int n = Player->MinLength(); n <= Player->MaxLength(); ++n)
        for (const char* ending : {"_mls.pcm", "_swp.pcm"})
            set.push_back(CorrectionFileName(fingerPrint, rate, n, QLatin1String(ending)));
    return set;
}

inline std::map<QString, QByteArray> bytesOfAll(const std::vector<QString>& files)
{
    std::map<QString, QByteArray> bytes;
    for (const QString& f : files)
        bytes[f] = bytesOf(f);
    return bytes;
}

inline std::map<QString, QString> recordIn(const QString& section)
{
    std::map<QString, QString> record;
    for (const QString& key : SettingKeys(section))
        record[key] = GetSetting(section, key);
    return record;
}

// The card's set and record as a save that ran whole left them, and an earlier set and record made up beside them
// (bytes and values of their own under every name and key).
struct TwoCalibrations {
    std::vector<QString> set;
    QString section;
    std::map<QString, QByteArray> newFiles, earlierFiles;
    std::map<QString, QString> newRecord, earlierRecord;

    // The earlier set in place and its record in the settings file.
    void putEarlier() const
    {
        for (const QString& f : set) {
            QFile out(f);
            ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
            out.write(earlierFiles.at(f));
        }
        putEarlierRecord();
    }
    void putEarlierRecord() const
    {
        for (const auto& [key, value] : earlierRecord)
            SaveSetting(section, key, value);
        ASSERT_TRUE(FlushSettings());
    }
    // Which of the two the folder and the settings hold now: "earlier", "new", or what is wrong.
    std::string standing() const
    {
        const auto files = bytesOfAll(set);
        const auto record = recordIn(section);
        const bool earlier = files == earlierFiles, isNew = files == newFiles;
        if (!earlier && !isNew)
            return "not one whole set";
        if (record != (earlier ? earlierRecord : newRecord))
            return "the record does not match the files";
        return earlier ? "earlier" : "new";
    }
};

// Saves the wizard's calibration once (it must work) and makes up an earlier one beside it.
inline TwoCalibrations savedOnce(frmCalCard* w)
{
    TwoCalibrations two;
    EXPECT_TRUE(w->SaveCalibration());
    two.set = correctionSet();
    two.section
        = CalibrationSection(Mixer->FingerPrint().trimmed() + QStringLiteral(" - ") + QString::number(Player->PlayFreq()));
    two.newFiles = bytesOfAll(two.set);
    two.newRecord = recordIn(two.section);
    EXPECT_GE(two.newRecord.size(), 10u);
    for (const QString& f : two.set)
        two.earlierFiles[f] = "earlier correction " + f.toUtf8();
    for (const auto& [key, value] : two.newRecord)
        two.earlierRecord[key] = QStringLiteral("earlier ") + key;
    return two;
}

// A folder as it stands, kept aside and put back whole: its files' bytes and permissions, and which of its names are
// links to one file. So the leftovers of one killed save serve many starts.
class FolderSnapshot {
public:
    explicit FolderSnapshot(const QString& folder) : folder_(NativePath(folder)), copy_(NativePath(kept_.path()))
    {
        copyTree(folder_, copy_);
    }
    void restore() const
    {
        std::filesystem::remove_all(folder_);
        copyTree(copy_, folder_);
    }

private:
    static void copyTree(const std::filesystem::path& from, const std::filesystem::path& to)
    {
        namespace fs = std::filesystem;
        std::map<std::pair<dev_t, ino_t>, fs::path> copied;
        fs::create_directories(to);
        for (const auto& e : fs::recursive_directory_iterator(from)) {
            const fs::path dest = to / fs::relative(e.path(), from);
            struct stat st {};
            ASSERT_EQ(::lstat(e.path().c_str(), &st), 0);
            if (S_ISDIR(st.st_mode)) {
                fs::create_directory(dest);
            } else if (const auto it = copied.find({st.st_dev, st.st_ino}); it != copied.end()) {
                fs::create_hard_link(it->second, dest);
            } else {
                fs::copy_file(e.path(), dest);
                fs::permissions(dest, fs::status(e.path()).permissions());
                copied[{st.st_dev, st.st_ino}] = dest;
            }
        }
    }

    QTemporaryDir kept_;
    std::string folder_, copy_;
};

// Runs `body` in a child process with the window hidden (only this thread lives on in the child, and the painter
// shares its work out to threads); see test::killedInChild.
template <class Body>
bool killedInChild(frmCalCard* w, Body body)
{
    return test::killedInChild([&] {
        w->hide();
        body();
    });
}

// A save killed at its rename `killAt` (the files' renames, then the mark's), just before it or (afterIt) just after.
inline void saveKilledAtRename(frmCalCard* w, std::size_t killAt, bool afterIt)
{
    const bool killed = killedInChild(w, [&] {
        auto calls = std::make_shared<std::size_t>(0);
        frmCalCard::setRenameStep([calls, killAt, afterIt](const std::string& from, const std::string& to) {
            const std::size_t call = (*calls)++;
            if (call == killAt && !afterIt)
                ::kill(::getpid(), SIGKILL);
            const bool done = files::replaceFileAtomically(from, to) == Ok;
            if (call == killAt)
                ::kill(::getpid(), SIGKILL);
            return done;
        });
        w->SaveCalibration();
    });
    ASSERT_TRUE(killed) << "the save ran to its end";
}

// The next start: the settings as the file holds them, then the recovery the program runs before anything reads a
// calibration, then the settings as that left the file.
inline void nextStart()
{
    ForgetFolderNotWritableToldForTests();
    ReloadSettings();
    frmCalCard::RecoverInterruptedSave();
    ReloadSettings();
}

} // namespace caltest

// Texts in failure messages as text, not as bytes.
inline void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }

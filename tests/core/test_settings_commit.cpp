// The copy a settings writer killed inside Qt's commit leaves beside the file ("<file>.XXXXXX", a whole copy of what
// it wrote) is removed by the next save, by the note its writer left; no living writer's copy and no copy of a
// person's goes.
#include "core/NativePath.h"
#include "core/Settings.h"
#include "core/SettingsCommit.h"
#include "library/files/FileIo.h"
#include "support/settings_faults.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace vemra;
using namespace vemra::test;

namespace {

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

QByteArray noteOf(const QByteArray& text)
{
    return QCryptographicHash::hash(text, QCryptographicHash::Sha256).toHex() + '\n';
}

} // namespace

TEST(SettingsCommit, TheNextSaveRemovesADeadWritersCopyAndNothingElse)
{
    SaveSetting(QStringLiteral("StoreTest"), QStringLiteral("commit"), QStringLiteral("0"));
    ASSERT_TRUE(FlushSettings());
    const QString path = SettingsFilePath();
    const QString folder = QFileInfo(path).absolutePath() + QLatin1Char('/');
    const QString name = QFileInfo(path).fileName();
    const QByteArray dead = "[StoreTest]\ncommit=dead\n", live = "[StoreTest]\ncommit=live\n";
    // The writer killed between the link and the rename: its note and its copy.
    writeFile(folder + QLatin1Char('.') + name + QStringLiteral(".committing-aB3dE5"), noteOf(dead));
    writeFile(folder + name + QStringLiteral(".QwErTy"), dead);
    // A writer that lives: its note is locked.
    const QString liveNote = folder + QLatin1Char('.') + name + QStringLiteral(".committing-Zz9Yy8");
    writeFile(liveNote, noteOf(live));
    writeFile(folder + name + QStringLiteral(".AsDfGh"), live);
    const int liveFd = ::open(NativePath(liveNote).c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(liveFd, 0);
    ASSERT_EQ(::flock(liveFd, LOCK_EX | LOCK_NB), 0);
    // A writer that saved and exited leaves its note behind, naming the file as it is now.
    writeFile(folder + QLatin1Char('.') + name + QStringLiteral(".committing-Pq7Rs6"), noteOf(FileBytes(path)));
    // A person's copies: of the file as it is (under a name of six letters, as a commit's copy has), of something
    // else, and of the dead writer's text under a name of no commit.
    const struct {
        const char* ending;
        QByteArray bytes;
    } persons[] = {{".backup", FileBytes(path)}, {".MyCopy", "mine"}, {".copy-1", dead}, {".QwErT", dead}};
    for (const auto& copy : persons)
        writeFile(folder + name + QLatin1String(copy.ending), copy.bytes);

    SaveSetting(QStringLiteral("StoreTest"), QStringLiteral("commit"), QStringLiteral("1"));
    ASSERT_TRUE(FlushSettings());
    EXPECT_FALSE(QFileInfo::exists(folder + name + QStringLiteral(".QwErTy"))) << "the dead writer's copy stays";
    const QStringList notes =
        QDir(folder).entryList({QLatin1Char('.') + name + QStringLiteral(".committing-*")}, QDir::Files | QDir::Hidden);
    EXPECT_EQ(notes, QStringList{QFileInfo(liveNote).fileName()}) << "the dead writer's note or this save's stays";
    EXPECT_EQ(FileBytes(folder + name + QStringLiteral(".AsDfGh")), live);
    for (const auto& copy : persons) {
        SCOPED_TRACE(copy.ending);
        EXPECT_EQ(FileBytes(folder + name + QLatin1String(copy.ending)), copy.bytes);
    }

    // Once that writer is gone, its copy goes with the next save.
    ::close(liveFd);
    SaveSetting(QStringLiteral("StoreTest"), QStringLiteral("commit"), QStringLiteral("2"));
    ASSERT_TRUE(FlushSettings());
    EXPECT_FALSE(QFileInfo::exists(folder + name + QStringLiteral(".AsDfGh")));
    EXPECT_FALSE(QFileInfo::exists(liveNote));
    for (const auto& copy : persons)
        QFile::remove(folder + name + QLatin1String(copy.ending));
    DeleteSetting(QStringLiteral("StoreTest"));
    FlushSettings();
}

// The note is made once the text is written, before Qt links and renames it, names that very text, and goes when the
// commit is over.
TEST(SettingsCommit, ASaveNotesTheTextItCommitsWhileItCommitsIt)
{
    const QString path = SettingsFilePath();
    const QString folder = QFileInfo(path).absolutePath();
    const QString notes = QLatin1Char('.') + QFileInfo(path).fileName() + QStringLiteral(".committing-??????");
    auto notesBeside = [&] { return QDir(folder).entryList({notes}, QDir::Files | QDir::Hidden); };
    struct Write {
        QByteArray bytes;
        QStringList notes; // beside the file as it was written
    };
    std::vector<Write> writes;
    files::setFileWriteForTests([&](int fd, const void* data, std::size_t size) -> ssize_t {
        writes.push_back({QByteArray(static_cast<const char*>(data), qsizetype(size)), notesBeside()});
        return ::write(fd, data, size);
    });
    SaveSetting(QStringLiteral("StoreTest"), QStringLiteral("noted"), QStringLiteral("1"));
    const bool saved = FlushSettings();
    files::setFileWriteForTests({});
    ASSERT_TRUE(saved);
    const QByteArray text = FileBytes(path);
    ASSERT_EQ(writes.size(), 2u);
    EXPECT_EQ(writes[0].bytes, text);
    EXPECT_TRUE(writes[0].notes.isEmpty());
    EXPECT_EQ(writes[1].bytes, noteOf(text));
    EXPECT_EQ(writes[1].notes.size(), 1);
    EXPECT_TRUE(notesBeside().isEmpty()) << "the note outlives the commit";
    DeleteSetting(QStringLiteral("StoreTest"));
    FlushSettings();
}

// A FIFO put in the settings file's place: the save reads what the file holds now only from a file, and never waits
// on the FIFO for a writer that does not come; the dead writer's copy still goes.
TEST(SettingsCommit, AFifoInTheFilesPlaceIsNotWaitedOn)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("Vemra.ini"));
    ASSERT_EQ(::mkfifo(NativePath(path).c_str(), 0600), 0);
    const QByteArray dead = "[StoreTest]\ncommit=dead\n";
    writeFile(dir.filePath(QStringLiteral(".Vemra.ini.committing-aB3dE5")), noteOf(dead));
    writeFile(dir.filePath(QStringLiteral("Vemra.ini.QwErTy")), dead);
    auto noting = std::async(std::launch::async, [&] { SettingsCommitNote note(path, "[StoreTest]\ncommit=1\n"); });
    const bool done = noting.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
    if (!done) { // let the blocked open return, so that the test ends
        const int writer = ::open(NativePath(path).c_str(), O_WRONLY | O_CLOEXEC);
        if (writer >= 0)
            ::close(writer);
    }
    noting.wait();
    EXPECT_TRUE(done) << "the save waited on the FIFO";
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("Vemra.ini.QwErTy"))));
}

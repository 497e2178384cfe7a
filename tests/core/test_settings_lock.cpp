// The lock file beside the settings file that no writer will ever free: one left empty (or unreadable) by a writer
// killed before it wrote its name into it goes at once, and no other lock.
#include "core/NativePath.h"
#include "core/Settings.h"
#include "core/SettingsLock.h"
#include "support/settings_faults.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <future>
#include <string>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace vemra;
using namespace vemra::test;

namespace {

void writeLock(const QString& path, const QByteArray& bytes, std::time_t ageSeconds)
{
    QFile::remove(path);
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    f.close();
    const timespec then{std::time(nullptr) - ageSeconds, 0};
    const timespec times[2] = {then, then};
    ASSERT_EQ(::utimensat(AT_FDCWD, NativePath(path).c_str(), times, 0), 0);
}

} // namespace

TEST(SettingsLock, AnOwnerlessLockNoWriterHoldsGoesAndNoOtherLock)
{
    const QString folder = QDir::tempPath() + QStringLiteral("/settings lock");
    QDir().mkpath(folder);
    const QString lock = folder + QStringLiteral("/Vemra.ini.lock");
    // Older than the moment a writer needs between making its lock and locking it, and younger than Qt's 30 s.
    constexpr std::time_t kOld = 10;
    const struct {
        const char* name;
        QByteArray text;
        std::time_t age;
        bool held; // a living writer holds its flock
        bool removed;
    } rows[] = {
        {"empty: its writer was killed before it wrote its name", "", kOld, false, true},
        {"unreadable", QByteArray("\x01\x7f garbage\n", 11), kOld, false, true},
        {"a process id cut off before its line end", "4242", kOld, false, true},
        {"with a time ahead of the clock", "", -kOld, false, true},
        {"empty, held by a living writer", "", kOld, true, false},
        {"empty, made this instant", "", 0, false, false},
        {"naming its owner, for Qt to judge", "4242\nVemra\nhost\n", kOld, false, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        writeLock(lock, row.text, row.age);
        const int writer = ::open(NativePath(lock).c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(writer, 0);
        if (row.held) {
            ASSERT_EQ(::flock(writer, LOCK_EX | LOCK_NB), 0);
        }
        RemoveOwnerlessSettingsLock(lock);
        ::close(writer);
        EXPECT_EQ(!QFileInfo::exists(lock), row.removed);
        if (!row.removed) {
            EXPECT_EQ(FileBytes(lock), row.text);
        }
    }

    // A link in the lock's place is no lock file of a writer: neither it nor what it points at goes.
    const QString target = folder + QStringLiteral("/target");
    writeLock(target, "", kOld);
    QFile::remove(lock);
    ASSERT_TRUE(QFile::link(target, lock));
    RemoveOwnerlessSettingsLock(lock);
    EXPECT_TRUE(QFileInfo(lock).isSymLink());
    EXPECT_TRUE(QFileInfo::exists(target));
    QFile::remove(lock);
}

// A save finds such a lock beside the settings file and writes the file at once; the lock goes. Its age alone would
// make it stale for Qt too, but Qt removes a stale lock only while it holds "<lock>.rmlock", and here another remover
// holds that: only the store's own judgement lets the save go on.
TEST(SettingsLock, ASaveTakesThePlaceOfAKilledWritersEmptyLock)
{
    SaveSetting(QStringLiteral("StoreTest"), QStringLiteral("lock"), QStringLiteral("before"));
    ASSERT_TRUE(FlushSettings());
    const QString lock = SettingsFilePath() + QStringLiteral(".lock");
    writeLock(lock, "", 3600);
    QLockFile remover(lock + QStringLiteral(".rmlock"));
    ASSERT_TRUE(remover.tryLock());
    SaveSetting(QStringLiteral("StoreTest"), QStringLiteral("lock"), QStringLiteral("after"));
    auto saving = std::async(std::launch::async, [] { return FlushSettings(); });
    if (saving.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
        ADD_FAILURE() << "the save waits for the lock";
        QFile::remove(lock);
    }
    EXPECT_TRUE(saving.get());
    remover.unlock();
    EXPECT_FALSE(QFileInfo::exists(lock));
    EXPECT_TRUE(FileBytes(SettingsFilePath()).contains("lock=after\n"));
    DeleteSetting(QStringLiteral("StoreTest"));
    FlushSettings();
}

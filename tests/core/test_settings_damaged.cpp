// A settings file the program cannot read, or cannot read whole: the reader tells a damaged file from one a person
// edited, the store keeps a damaged file aside before anything replaces it, leaves an unreadable one as it is, and
// the user hears of each once, naming the file.
#include "core/MessageTexts.h"
#include "core/NativePath.h"
#include "core/Settings.h"
#include "core/SettingsIni.h"
#include "core/UiServices.h"
#include "library/Messages.h"
#include "support/root_obeys_file_modes.h"
#include "support/settings_faults.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <random>
#include <utility>
#include <vector>


using namespace vemra;
using namespace vemra::test;

namespace {

QByteArray randomBytes(qsizetype size, unsigned seed)
{
    std::mt19937 random(seed);
    QByteArray bytes(size, Qt::Uninitialized);
    for (char& b : bytes)
        b = char(random() & 0xFF);
    return bytes;
}

// A text literal with the NULs it holds.
template <std::size_t N>
QByteArray withNuls(const char (&text)[N])
{
    return QByteArray(text, qsizetype(N - 1));
}

struct ReadResult {
    QStringList keys;
    bool whole = false;
};

ReadResult readIni(const QByteArray& file)
{
    ReadResult r;
    r.keys = ReadIniText(file, &r.whole).keys();
    return r;
}

} // namespace

// What a person may write reads whole; what no writer of settings writes does not, and the entries on its lines
// are not read, so that the file written from what did read reads whole.
TEST(SettingsIni, AFileReadsWholeWhenEveryLineIsSettings)
{
    const struct {
        const char* name;
        QByteArray file;
        bool whole;
        QStringList keys;
    } rows[] = {
        {"comments, blank lines, a comment after a value", "; mine\n\n[a]\n  ; indented\nk=1 ; note\n\n \t\n", true,
         {"a/k"}},
        {"escaped keys and sections", "[a%2Fb]\n%41=1\nx\\y=2\n[%General]\nk=3\n", true,
         {"General/k", "a/b/A", "a/b/x/y"}},
        {"bytes that are not UTF-8 (a name in Latin-1)", "[Dir]\nd=/data/r\xE4ume\nR\xE4ume=1\n", true,
         {PathFromNative("Dir/R\xE4ume"), "Dir/d"}},
        {"a byte-order mark and CR LF", "\xEF\xBB\xBF[a]\r\nk=1\r\n", true, {"a/k"}},
        {"a value over two lines", "[a]\nk=\"one\ntwo\"\nc=first \\\n second\n", true, {"a/c", "a/k"}},
        {"a section without its ']'", "[a\nk=1\n", true, {"a/k"}},
        {"tabs around key and value", "[a]\n\tk\t=\tv\t\n", true, {"a/k"}},
        {"nothing", "", true, {}},
        {"a line that is no entry", "[a]\nk=1\njust words\n", false, {"a/k"}},
        {"an entry without a key", "[a]\n=1\nk=2\n", false, {"a/k"}},
        {"a NUL in a value", withNuls("[a]\nk=1\0x\nm=2\n"), false, {"a/m"}},
        {"a control character in a comment", "; \x01\n[a]\nk=1\n", false, {"a/k"}},
        {"a section header with a control character", "[a\x02]\nk=1\n[b]\nm=2\n", false, {"b/m"}},
        {"a form feed in a key", "[a]\nk\x0Cx=1\n", false, {}},
        {"settings followed by the zeros of a crash", QByteArray("[a]\nk=1\n") + QByteArray(512, '\0'), false,
         {"a/k"}},
        {"UTF-16", withNuls("[\0a\0]\0\n\0k\0=\0""1\0\n\0"), false, {}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const ReadResult read = readIni(row.file);
        EXPECT_EQ(read.whole, row.whole);
        EXPECT_EQ(read.keys, row.keys);
        EXPECT_TRUE(readIni(IniFileText(ReadIniText(row.file))).whole);
    }
    for (unsigned seed = 1; seed <= 8; ++seed) {
        SCOPED_TRACE(seed);
        const QByteArray noise = randomBytes(64 * 1024, seed);
        EXPECT_FALSE(readIni(noise).whole);
        const QByteArray rewritten = IniFileText(ReadIniText(noise));
        EXPECT_TRUE(readIni(rewritten).whole);
        EXPECT_LT(rewritten.size(), 1024) << "the lines of noise are not carried on";
    }
}

namespace {

ScriptedUiServices& scripted() { return static_cast<ScriptedUiServices&>(UiServices::get()); }

// Every box the store's messages showed: its message id and the file its second line names.
std::vector<std::pair<int, QString>> told()
{
    std::vector<std::pair<int, QString>> out;
    for (const MessageRequest& box : scripted().messages) {
        const int id = box.helpContext;
        const QStringList lines = box.text.split(QLatin1Char('\n'));
        EXPECT_EQ(box.title, QStringLiteral("Vemra - error (%1)").arg(id));
        EXPECT_EQ(lines.size(), 2) << box.text.toStdString();
        EXPECT_EQ(lines.value(0), MessageText(id));
        out.emplace_back(id, QDir::fromNativeSeparators(lines.value(1)));
    }
    scripted().messages.clear();
    return out;
}

using Told = std::vector<std::pair<int, QString>>;

class DamagedSettings : public ::testing::Test {
protected:
    void SetUp() override
    {
        path = SettingsFilePath();
        folder = QFileInfo(path).absolutePath();
        scripted().clear();
        removeCopies();
    }
    void TearDown() override
    {
        SimulateSettingsDiskSpace(std::nullopt);
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        QDir(path).removeRecursively();
        WriteSettingsFile("");
        CheckSettingsFile();
        removeCopies();
        scripted().clear();
    }
    // The copies kept aside, by name.
    QStringList copies() const
    {
        return QDir(folder).entryList({QFileInfo(path).fileName() + QStringLiteral(".unreadable*")}, QDir::Files,
                                      QDir::Name);
    }
    void removeCopies() const
    {
        for (const QString& copy : copies())
            QFile::remove(folder + QLatin1Char('/') + copy);
    }
    // One thing the user saves.
    static void save(const QString& value)
    {
        const SettingsSaveEvent event;
        SaveSetting(QStringLiteral("StoreTest"), QStringLiteral("saved"), value);
        FlushSettings();
    }

    const SettingsNotSavedMessage messages; // the program's own messages, as Main installs them
    QString path, folder;
};

} // namespace

// The random bytes and the crash's zeros are kept byte for byte under a name that says so before the first save
// replaces the file; the user hears it at the start, once, also when the same file is read at the next start; a
// later damaged file gets a copy of its own, and its own word.
TEST_F(DamagedSettings, AFileThatDoesNotReadWholeIsKeptAsideBeforeItIsReplaced)
{
    const struct {
        const char* name;
        QByteArray file;
    } rows[] = {
        {"64 KiB of random bytes", randomBytes(64 * 1024, 7)},
        {"settings followed by zeros", QByteArray("[StoreTest]\nkept=yes\n") + QByteArray(4096, '\0')},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        WriteSettingsFile(row.file);
        CheckSettingsFile();
        const QString copy = path + QStringLiteral(".unreadable");
        EXPECT_EQ(told(), (Told{{msg::SettingsKeptAside, copy}}));
        EXPECT_EQ(FileBytes(copy), row.file);
        EXPECT_EQ(FileBytes(path), row.file) << "nothing replaced it yet";
        // Read again (the next start, when this one changed nothing): the copy it has is its copy, told of already.
        WriteSettingsFile(row.file);
        CheckSettingsFile();
        EXPECT_TRUE(told().empty()) << "told once for the file";
        EXPECT_EQ(copies().size(), 1);

        save(QStringLiteral("1"));
        CheckSettingsFile();
        EXPECT_TRUE(told().empty()) << "told once";
        bool whole = false;
        ReadIniText(FileBytes(path), &whole);
        EXPECT_TRUE(whole) << "the file the store wrote";
        EXPECT_EQ(GetSetting(QStringLiteral("StoreTest"), QStringLiteral("kept"), QStringLiteral("no")),
                  QLatin1String(row.name[0] == 's' ? "yes" : "no"));

        // Another damaged file later: a copy of its own, the first one as it was.
        const QByteArray later = row.file + "\nwords\n";
        WriteSettingsFile(later);
        save(QStringLiteral("2"));
        EXPECT_EQ(told(), (Told{{msg::SettingsKeptAside, copy + QStringLiteral("-2")}})) << "told at the save";
        EXPECT_EQ(FileBytes(copy), row.file);
        EXPECT_EQ(FileBytes(copy + QStringLiteral("-2")), later);
        removeCopies();
    }
}

// A file people edit gives no word and no copy.
TEST_F(DamagedSettings, AFileAPersonEditedIsNoDamage)
{
    WriteSettingsFile("; my settings\n\n[Setup]\nTemperature = 21 ; measured\n[Dir]\nDataDirectory=/r\xE4ume\n");
    CheckSettingsFile();
    save(QStringLiteral("1"));
    EXPECT_TRUE(told().empty());
    EXPECT_TRUE(copies().isEmpty());
}

// With no room for the copy (though room for the smaller file the store would write), the damaged file is not
// replaced: the user hears that it could not be read, and that the save failed.
TEST_F(DamagedSettings, ADamagedFileThatCannotBeKeptAsideStaysAsItIs)
{
    const QByteArray damaged = randomBytes(4096, 3);
    SimulateSettingsDiskSpace(1024);
    WriteSettingsFile(damaged);
    CheckSettingsFile();
    EXPECT_EQ(told(), (Told{{msg::SettingsNotRead, path}}));
    save(QStringLiteral("1"));
    EXPECT_EQ(told(), (Told{{msg::SettingsNotSaved, path}}));
    EXPECT_EQ(FileBytes(path), damaged);
    EXPECT_TRUE(copies().isEmpty()) << "no copy cut short";
}

// A file that is there and cannot be read gives the defaults, is said to be unreadable at the start, and stays.
// Whoever runs the tests: as root, whom a file's mode does not stop, the mode-000 row runs with root's overrides off.
TEST_F(DamagedSettings, AFileThatCannotBeReadGivesTheDefaultsAndStays)
{
    enum class Fault { Folder, NoPermission };
    for (const Fault fault : {Fault::Folder, Fault::NoPermission}) {
        SCOPED_TRACE(fault == Fault::Folder ? "a folder in its place" : "mode 000");
        WriteSettingsFile("[StoreTest]\nsaved=before\n");
        ReloadSettings();
        if (fault == Fault::Folder) {
            ASSERT_TRUE(QFile::remove(path));
            ASSERT_TRUE(QDir().mkpath(path + QStringLiteral("/inside")));
        } else {
            ASSERT_TRUE(QFile::setPermissions(path, {}));
        }
        {
            const RootObeysFileModes obeyed;
            ASSERT_TRUE(obeyed.holds()) << "root's overrides of file modes could not be turned off";
            CheckSettingsFile();
            EXPECT_EQ(told(), (Told{{msg::SettingsNotRead, path}}));
            EXPECT_EQ(GetSetting(QStringLiteral("StoreTest"), QStringLiteral("saved"), QStringLiteral("default")),
                      QStringLiteral("default"));
            save(QStringLiteral("after"));
            EXPECT_EQ(told(), (Told{{msg::SettingsNotSaved, path}}));
        }
        if (fault == Fault::Folder) {
            EXPECT_TRUE(QFileInfo(path + QStringLiteral("/inside")).isDir());
            ASSERT_TRUE(QDir(path).removeRecursively());
        } else {
            ASSERT_TRUE(QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
            EXPECT_EQ(FileBytes(path), QByteArray("[StoreTest]\nsaved=before\n"));
        }
        EXPECT_TRUE(copies().isEmpty());
    }
}

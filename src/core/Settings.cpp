#include "core/Settings.h"

#include "core/NativePath.h"
#include "core/SettingsCommit.h"
#include "core/SettingsIni.h"
#include "core/SettingsLock.h"
#include "library/Messages.h"
#include "library/files/FileIo.h"

#include <QFile>
#include <QFileInfo>
#include <QIODevice>
#include <QLocale>
#include <QSettings>
#include <QtGlobal>
#include <algorithm>
#include <cmath>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <unistd.h>

namespace vemra {
namespace {

std::optional<std::int64_t>& simulatedDiskSpace()
{
    static std::optional<std::int64_t> bytes;
    return bytes;
}

// What the store has to tell of its file: the message and the file it names, in the order met.
struct Notices {
    std::vector<std::pair<int, QString>> pending;
    // The file as it was read last did not read whole and could not be kept aside: it is not to be replaced.
    bool keepFile = false;
};

Notices& notices()
{
    static Notices n;
    return n;
}

void addNotice(int message, const QString& file)
{
    auto& pending = notices().pending;
    const std::pair<int, QString> notice{message, file};
    if (std::find(pending.begin(), pending.end(), notice) == pending.end())
        pending.push_back(notice);
}

bool holds(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.size() == bytes.size() && file.open(QIODevice::ReadOnly) && file.readAll() == bytes;
}

// A free name beside the file that says what it holds: "<file>.unreadable", then "<file>.unreadable-2", ...
// (made with NewOnly, so that no earlier copy is ever overwritten). A copy that holds these very bytes already (made
// when this run or an earlier one read the same file, which nothing has replaced since) is the copy: a damaged file
// read at each start gets no copy more each time, and `keptBefore` says that the user heard of it then.
bool writeAside(const QString& file, const QByteArray& bytes, QString& aside, bool& keptBefore)
{
    keptBefore = false;
    for (int n = 1; n <= 1000; ++n) {
        aside = file + QStringLiteral(".unreadable") + (n > 1 ? QStringLiteral("-%1").arg(n) : QString());
        if (holds(aside, bytes)) {
            keptBefore = true;
            return true;
        }
        QFile copy(aside);
        if (!copy.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            if (QFileInfo::exists(aside) || QFileInfo(aside).isSymLink())
                continue;
            return false;
        }
        copy.setPermissions(QFileInfo(file).permissions());
        const auto& space = simulatedDiskSpace();
        const bool written = (!space || bytes.size() <= *space) && copy.write(bytes) == bytes.size() &&
                             copy.flush() && ::fsync(copy.handle()) == 0;
        copy.close();
        if (written && copy.error() == QFileDevice::NoError)
            return true;
        copy.remove();
        return false;
    }
    return false;
}

// The file did not read whole: the next write would replace it with what did read. A copy of it as it is comes
// first, under a name that says so; where none can be made, the file stays as it is (writes fail) and the user
// hears that it could not be read. The user hears of a copy once: not again when the same file is read again at
// a later start (it was not replaced: the program ended without a save, or the damaged file was put back).
void keepAside(const QString& file, const QByteArray& bytes)
{
    Notices& n = notices();
    QString aside;
    bool keptBefore = false;
    n.keepFile = !writeAside(file, bytes, aside, keptBefore);
    if (n.keepFile) {
        qWarning("Vemra: the settings file %s does not read whole and no copy of it could be made; it is left as "
                 "it is.",
                 qPrintable(file));
        addNotice(msg::SettingsNotRead, file);
        return;
    }
    qWarning("Vemra: the settings file %s does not read whole; it is kept as %s.", qPrintable(file),
             qPrintable(aside));
    if (!keptBefore)
        addNotice(msg::SettingsKeptAside, aside);
}

// Called by QSettings (under its own lock, so it calls nothing of the store) whenever it reads the file: at the
// first access and when another program changed the file before a write.
bool readFile(QIODevice& device, QSettings::SettingsMap& map)
{
    const QByteArray bytes = device.readAll();
    bool whole = true;
    map = ReadIniText(bytes, &whole);
    notices().keepFile = false;
    if (!whole) {
        const auto* file = qobject_cast<const QFileDevice*>(&device);
        if (file)
            keepAside(file->fileName(), bytes);
        else
            notices().keepFile = true; // no name to keep a copy under
    }
    return true; // a line that does not read is skipped; the rest of the file counts
}

// The commit QSettings makes of the text writeFile gave it, noted until it is over. Never destroyed: QSettings may
// write once more as the program's statics go, and the note of that write is left for the next save to remove.
std::optional<SettingsCommitNote>& commitNote()
{
    static auto* note = new std::optional<SettingsCommitNote>;
    return *note;
}

// The text goes into the temporary file by the one write loop and is flushed to the disk before QSettings renames
// it over the settings file: its buffered device counts bytes as written when it takes them, and its commit renames
// the file whatever the last flush met. After a false QSettings renames nothing, and the earlier file stays.
bool writeFile(QIODevice& device, const QSettings::SettingsMap& map)
{
    commitNote().reset();
    auto* file = qobject_cast<QFileDevice*>(&device);
    if (notices().keepFile) {
        // QSettings hands an empty or missing file to no reader: then the damaged one is gone, and nothing to keep.
        if (!file || QFileInfo(file->fileName()).size() > 0)
            return false;
        notices().keepFile = false;
    }
    if (!file || file->handle() < 0)
        return false;
    const QByteArray text = IniFileText(map);
    const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(text.constData()),
                                              std::size_t(text.size()));
    if (const auto& space = simulatedDiskSpace(); space && text.size() > *space) {
        files::writeAll(file->handle(), bytes.first(std::size_t(std::max<std::int64_t>(0, *space))));
        return false;
    }
    if (!files::writeAll(file->handle(), bytes) || ::fsync(file->handle()) != 0)
        return false;
    commitNote().emplace(file->fileName(), text);
    return true;
}

// Qt's INI format with a reader and writer that keep every byte (core/SettingsIni.h), under the same file name.
QSettings::Format iniFormat()
{
    static const QSettings::Format format =
        QSettings::registerFormat(QStringLiteral("ini"), &readFile, &writeFile, Qt::CaseSensitive);
    return format;
}

std::unique_ptr<QSettings> openStore()
{
    return std::make_unique<QSettings>(iniFormat(), QSettings::UserScope, QStringLiteral("Vemra"),
                                       QStringLiteral("Vemra"));
}

std::unique_ptr<QSettings>& storage()
{
    static std::unique_ptr<QSettings> s;
    return s;
}

// A file that is there but cannot be read (no permission, a folder of its name) gives the defaults; QSettings
// leaves it as it is (it writes no file it could not read), and the user hears why nothing is as set before.
void noteUnreadableFile(const QString& path)
{
    const QFileInfo info(path);
    if (!info.exists())
        return;
    QFile file(path);
    if (info.isDir() || !file.open(QIODevice::ReadOnly)) {
        qWarning("Vemra: the settings file %s cannot be read; the program starts with its default settings.",
                 qPrintable(path));
        addNotice(msg::SettingsNotRead, path);
    }
}

QSettings& store()
{
    auto& s = storage();
    if (!s) {
        notices().keepFile = false; // until the reading finds a file to keep
        s = openStore();
        noteUnreadableFile(s->fileName());
    }
    return *s;
}

// QSettings reads '/' (and '\') as group separators; '%' is escaped too so that the escape can be undone.
QString escapeName(const QString& name)
{
    QString out;
    out.reserve(name.size());
    for (QChar c : name) {
        if (c == QLatin1Char('%'))
            out += QStringLiteral("%25");
        else if (c == QLatin1Char('/'))
            out += QStringLiteral("%2F");
        else if (c == QLatin1Char('\\'))
            out += QStringLiteral("%5C");
        else
            out += c;
    }
    return out;
}

QString unescapeName(const QString& name)
{
    QString out;
    out.reserve(name.size());
    for (qsizetype i = 0; i < name.size(); ++i) {
        if (name[i] == QLatin1Char('%') && i + 2 < name.size()) {
            const QStringView code = QStringView(name).mid(i + 1, 2);
            if (code.compare(QLatin1String("25"), Qt::CaseInsensitive) == 0) {
                out += QLatin1Char('%');
                i += 2;
                continue;
            }
            if (code.compare(QLatin1String("2F"), Qt::CaseInsensitive) == 0) {
                out += QLatin1Char('/');
                i += 2;
                continue;
            }
            if (code.compare(QLatin1String("5C"), Qt::CaseInsensitive) == 0) {
                out += QLatin1Char('\\');
                i += 2;
                continue;
            }
        }
        out += name[i];
    }
    return out;
}

// "SoundSys\Card A" -> "SoundSys/Card A": each part of the section becomes a nested group.
QString groupPath(const QString& section)
{
    QStringList parts = section.split(QLatin1Char('\\'), Qt::SkipEmptyParts);
    for (QString& p : parts)
        p = escapeName(p);
    return parts.join(QLatin1Char('/'));
}

QString entryPath(const QString& section, const QString& key)
{
    const QString group = groupPath(section);
    return group.isEmpty() ? escapeName(key) : group + QLatin1Char('/') + escapeName(key);
}

// An entry as the program reads it (no value when it is missing).
QVariant stored(const QString& path) { return IniValue(store().value(path)); }

QString valueText(const QVariant& v)
{
    // A hand-edited entry with unquoted commas comes back as a list: keep it as the text it was.
    if (v.metaType().id() == QMetaType::QStringList)
        return v.toStringList().join(QStringLiteral(", "));
    // Earlier files held names that are not UTF-8 as "@ByteArray(...)".
    if (v.metaType().id() == QMetaType::QByteArray) {
        const QByteArray bytes = v.toByteArray();
        return PathFromNative(std::string_view(bytes.constData(), std::size_t(bytes.size())));
    }
    return v.toString();
}

// Writing the value an entry holds leaves the entry as the file has it.
void put(const QString& path, const QString& text)
{
    const QVariant now = stored(path);
    if (now.isValid() && valueText(now) == text)
        return;
    store().setValue(path, text);
}

struct Reporting {
    int openEvents = 0;
    bool failedInEvent = false;
    SettingsFileReport report;
};

Reporting& reporting()
{
    static Reporting r;
    return r;
}

void logNotSaved()
{
    qWarning("Vemra: the settings file %s cannot be written; changed settings last only for this run.",
             qPrintable(SettingsFilePath()));
}

void tell(int message, const QString& file)
{
    if (reporting().report)
        reporting().report(message, file);
}

// What the file held when it was read, told once. Taken from the list before the first is told: a report shows a
// message, whose event loop may read the settings again.
void tellNotices()
{
    const auto pending = std::exchange(notices().pending, {});
    for (const auto& [message, file] : pending)
        tell(message, file);
}

// True when the pending changes are in the file. A QSettings object keeps the first error it ever met, so its
// status cannot tell of this write; a fresh object on the same file shares the pending changes and tells of
// this write alone.
bool writePending()
{
    RemoveOwnerlessSettingsLock(store().fileName() + QStringLiteral(".lock"));
    const std::unique_ptr<QSettings> probe = openStore();
    probe->sync();
    commitNote().reset();
    return probe->status() != QSettings::AccessError;
}

} // namespace

QString GetSetting(const QString& section, const QString& key, const QString& defaultValue)
{
    const QVariant v = stored(entryPath(section, key));
    return v.isValid() ? valueText(v) : defaultValue;
}

void SaveSetting(const QString& section, const QString& key, const QString& value)
{
    put(entryPath(section, key), value);
}

bool HasSetting(const QString& section, const QString& key) { return store().contains(entryPath(section, key)); }

void DeleteSetting(const QString& section, const QString& key)
{
    store().remove(key.isEmpty() ? groupPath(section) : entryPath(section, key));
}

QStringList SettingKeys(const QString& section)
{
    QSettings& s = store();
    s.beginGroup(groupPath(section));
    QStringList keys = s.childKeys();
    s.endGroup();
    for (QString& k : keys)
        k = unescapeName(k);
    return keys;
}

QStringList SettingSections(const QString& section)
{
    QSettings& s = store();
    s.beginGroup(groupPath(section));
    QStringList groups = s.childGroups();
    s.endGroup();
    for (QString& g : groups)
        g = unescapeName(g);
    return groups;
}

std::optional<bool> ParseBool(const QString& text)
{
    const QString t = text.trimmed();
    if (t.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0)
        return true;
    if (t.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0)
        return false;
    if (const auto v = ParseNumber(t))
        return *v != 0;
    return std::nullopt;
}

std::optional<QString> ReadText(const QString& section, const QString& key)
{
    const QVariant v = stored(entryPath(section, key));
    if (!v.isValid())
        return std::nullopt;
    return valueText(v);
}

std::optional<QString> ReadPath(const QString& section, const QString& key) { return ReadText(section, key); }

void SavePath(const QString& section, const QString& key, const QString& path)
{
    // The escaped bytes of a name that is not UTF-8 are written as those bytes.
    SaveSetting(section, key, path);
}

std::optional<double> ReadNumber(const QString& section, const QString& key)
{
    const auto t = ReadText(section, key);
    return t ? ParseNumber(*t) : std::nullopt;
}

std::optional<double> ReadNumber(const QString& section, const QString& key, double minimum, double maximum)
{
    const auto t = ReadText(section, key);
    return t ? ParseNumber(*t, minimum, maximum) : std::nullopt;
}

std::optional<std::int64_t> ReadInteger(const QString& section, const QString& key, std::int64_t minimum,
                                        std::int64_t maximum)
{
    const auto t = ReadText(section, key);
    return t ? ParseInteger(*t, minimum, maximum) : std::nullopt;
}

std::optional<bool> ReadBool(const QString& section, const QString& key)
{
    const auto t = ReadText(section, key);
    return t ? ParseBool(*t) : std::nullopt;
}

QString FloatText(float value) { return QLocale::c().toString(double(value), 'g', 7); }

void WriteFloat(const QString& section, const QString& key, float value)
{
    SaveSetting(section, key, FloatText(value));
}

void WriteDouble(const QString& section, const QString& key, double value)
{
    SaveSetting(section, key, QLocale::c().toString(value, 'g', 15));
}

void WriteInteger(const QString& section, const QString& key, std::int64_t value)
{
    SaveSetting(section, key, QString::number(value));
}

void WriteBool(const QString& section, const QString& key, bool value)
{
    SaveSetting(section, key, value ? QStringLiteral("True") : QStringLiteral("False"));
}

bool FlushSettings()
{
    if (writePending())
        return true;
    Reporting& r = reporting();
    if (r.openEvents > 0)
        r.failedInEvent = true;
    else
        logNotSaved();
    return false;
}

QString SettingsFilePath() { return store().fileName(); }

void ReloadSettings()
{
    auto& s = storage();
    if (s)
        s->sync();
    s.reset();
    commitNote().reset();
}

SettingsSaveEvent::SettingsSaveEvent() { ++reporting().openEvents; }

SettingsSaveEvent::~SettingsSaveEvent()
{
    Reporting& r = reporting();
    if (--r.openEvents > 0)
        return;
    const bool failed = std::exchange(r.failedInEvent, false);
    // The report shows a message; nothing it meets may escape a destructor, and the log has each notice already.
    try {
        tellNotices();
        if (failed) {
            logNotSaved();
            tell(msg::SettingsNotSaved, SettingsFilePath());
        }
    } catch (...) {
    }
}

void CheckSettingsFile()
{
    store();
    tellNotices();
}

void SetSettingsFileReport(SettingsFileReport report) { reporting().report = std::move(report); }

void SimulateSettingsDiskSpace(std::optional<std::int64_t> bytes) { simulatedDiskSpace() = bytes; }

} // namespace vemra

// The settings part of a calibration save cut short, and the recovery that runs when the program starts.
#include "calibration/CalCardRecovery.h"
#include "calibration/frmCalCard.h"

#include "audio/SoundSysNames.h"
#include "core/Errors.h"
#include "core/NativePath.h"
#include "core/Settings.h"
#include "core/UiServices.h"
#include "library/Messages.h"

#include <QByteArray>
#include <QDataStream>
#include <QIODevice>

#include <utility>

namespace vemra {

namespace {

constexpr quint32 kNoteVersion = 1;

// A name the program gives a card's section or a setting: never empty (an empty key is the whole section to the
// store) and never holding a separator (it would name a group or a path).
bool isPlainName(const QString& name)
{
    return !name.isEmpty() && !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\'));
}

// A calibration save changes the sound systems' index ("SoundSys") and the cards' calibration sections
// ("SoundSys\<card>"), each entry by a plain name, and nothing else: a note that names any other setting (a
// section that only begins alike included) is no record of such a save (damaged, or another program's), and is
// not applied.
bool isCalibrationSetting(const QString& section, const QString& key)
{
    const QString cards = kSoundSysSection + QLatin1Char('\\');
    return isPlainName(key)
           && (section == kSoundSysSection || (section.startsWith(cards) && isPlainName(section.mid(cards.size()))));
}

// Whether the user was told in this run that a save waits for the calibration folder to be written: once is enough.
bool& toldFolderNotWritable()
{
    static bool told = false;
    return told;
}

std::optional<CalSettingChanges> decode(std::string_view note)
{
    const QByteArray bytes = QByteArray::fromRawData(note.data(), qsizetype(note.size()));
    QDataStream in(bytes);
    quint32 version = 0, count = 0;
    in >> version >> count;
    if (in.status() != QDataStream::Ok || version != kNoteVersion)
        return std::nullopt;
    CalSettingChanges changes;
    for (quint32 i = 0; i < count && in.status() == QDataStream::Ok; ++i) {
        CalSettingChange c;
        bool existed = false;
        QString before;
        in >> c.section >> c.key >> existed >> before >> c.after;
        if (existed)
            c.before = before;
        if (!isCalibrationSetting(c.section, c.key))
            return std::nullopt;
        changes.push_back(std::move(c));
    }
    if (in.status() != QDataStream::Ok || !in.atEnd())
        return std::nullopt;
    return changes;
}

} // namespace

CalSettingChange CalSettingChangeTo(const QString& section, const QString& key, const QString& after)
{
    CalSettingChange c{section, key, std::nullopt, after};
    if (HasSetting(section, key))
        c.before = GetSetting(section, key);
    return c;
}

void ApplyCalSettingChange(const CalSettingChange& change, bool forward)
{
    if (forward)
        SaveSetting(change.section, change.key, change.after);
    else if (change.before)
        SaveSetting(change.section, change.key, *change.before);
    else
        DeleteSetting(change.section, change.key);
}

std::string EncodeCalSettingChanges(const CalSettingChanges& changes)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out << kNoteVersion << quint32(changes.size());
    for (const CalSettingChange& c : changes)
        out << c.section << c.key << c.before.has_value() << c.before.value_or(QString()) << c.after;
    return bytes.toStdString();
}

files::StagingFolder::Recovered CalSettingsRecovery()
{
    files::StagingFolder::Recovered recovered;
    recovered.readable = [](std::string_view note) { return decode(note).has_value(); };
    recovered.apply = [](std::string_view note, bool committed) {
        const auto changes = decode(note);
        if (!changes)
            return false;
        for (const CalSettingChange& c : *changes)
            ApplyCalSettingChange(c, committed);
        return FlushSettings();
    };
    return recovered;
}

void TellUnfinishedSaves(const std::vector<files::StagingFolder::Unrecovered>& folders)
{
    using Finding = files::StagingFolder::Finding;
    for (const files::StagingFolder::Unrecovered& u : folders) {
        if (u.finding == Finding::StepFailed) {
            // Nothing is damaged, and the folder stays for the next start: told once, however often it is met.
            if (std::exchange(toldFolderNotWritable(), true))
                continue;
            MessageRequest box = ErrorBox(msg::CalibrationFolderNotWritable, PathFromNative(u.folder));
            box.text += QStringLiteral("\n\nVemra finishes the save when it next starts and can write the folder. "
                                       "Until then no calibration can be saved, and the card's correction files may "
                                       "be a mix of two calibrations: do not measure with the card's correction.");
            UiServices::get().messageBox(box);
            continue;
        }
        MessageRequest box = ErrorBox(msg::CalibrationSaveUnfinished, PathFromNative(u.folder));
        QString found;
        switch (u.finding) {
        case Finding::DamagedJournal:
            found = QStringLiteral("Its journal, which lists where each file belongs, is damaged or is no journal.");
            break;
        case Finding::ForeignTarget:
            found = QStringLiteral("Its journal names a file outside the calibration folder, or one that is not a "
                                   "regular file.");
            break;
        case Finding::MissingKeptFile:
            found = QStringLiteral("Some of the earlier correction files it kept are missing.");
            break;
        case Finding::UnreadableNote:
            found = QStringLiteral("Its record of the calibration's settings cannot be read.");
            break;
        case Finding::StepFailed: // told above as a folder that cannot be written now
            break;
        }
        box.text += QStringLiteral("\n\n") + found
                    + QStringLiteral(" The card's correction files may be a mix of two calibrations: calibrate the card "
                                     "again before measuring with its correction.");
        UiServices::get().messageBox(box);
    }
}

void ForgetFolderNotWritableToldForTests() { toldFolderNotWritable() = false; }

void frmCalCard::RecoverInterruptedSave()
{
    TellUnfinishedSaves(files::StagingFolder::removeStale(NativePath(CalibrationFolder()), CalSettingsRecovery()));
}

} // namespace vemra

#pragma once
// What a calibration's save changes in the settings besides its correction files (the index entry and the record),
// each entry as it was and as the save makes it. It goes with the files into the staging folder's journal, so that
// a save killed while it replaces them is finished with the record matching the files: the earlier entries back
// with the earlier files, the new ones with the new files.
#include "library/files/StagingFolder.h"

#include <QString>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vemra {

struct CalSettingChange {
    QString section, key;
    std::optional<QString> before; // nothing: the entry did not exist
    QString after;
};
using CalSettingChanges = std::vector<CalSettingChange>;

// The change of one entry to `after`, from what the settings hold now.
CalSettingChange CalSettingChangeTo(const QString& section, const QString& key, const QString& after);

// Writes the entry as the save makes it (forward) or as it was.
void ApplyCalSettingChange(const CalSettingChange& change, bool forward);

std::string EncodeCalSettingChanges(const CalSettingChanges& changes);

// The staging folder's Recovered for the calibration folder: reads a killed save's note, and brings the settings to
// the files the save left (committed: the new ones) and writes them to the file.
files::StagingFolder::Recovered CalSettingsRecovery();

// Tells the user of each staging folder of the calibration folder that could not be finished what it holds and
// where its files are kept, one message each (msg::CalibrationSaveUnfinished); such a folder is out of every later
// clean-up's way, so never told again. One that a failing read or write stopped waits in place for the next start:
// that the folder cannot be written is told once in a run (msg::CalibrationFolderNotWritable), however many such
// folders there are and however often they are met. Through the UI-services seam.
void TellUnfinishedSaves(const std::vector<files::StagingFolder::Unrecovered>& folders);
// For tests: a new run, which has told nothing yet.
void ForgetFolderNotWritableToldForTests();

} // namespace vemra

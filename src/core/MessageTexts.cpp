/*
 * Maps message ids to their English texts through a constant table kept in ascending id order. A
 * compile-time check enforces that order, and find relies on it for a binary search. HasMessage
 * and MessageText share find: the first only reports whether an id is known, while the second
 * returns its text or throws VemraError::resourceNotFound for an unknown id. MessageIds copies
 * every id once, in table order, so the list it returns is strictly ascending.
 */
#include "core/MessageTexts.h"

#include "core/VemraError.h"
#include "library/Messages.h"

#include <algorithm>
#include <utility>

namespace vemra {
namespace {

// One table entry: an id paired with a pointer to a UTF-8 string literal, which lives for the
// whole program, so the table can hold the pointer without owning or copying the text.
struct Message {
    int id;
    const char* text;
};

// Ascending by id (MessageIds and the binary search rely on it).
constexpr Message kMessages[] = {
    {msg::NotEnoughMemory, "Not enough memory"},
    {msg::TooFewWaveDevices, "Less than 1 wave device available"},
    {msg::NoUsableWaveDevice, "No usable wave device"},
    {msg::UnsupportedSampleRate, "Unsupported sample frequency"},
    {msg::CannotOpenOutput, "Cannot open output device"},
    {msg::CannotOpenInput, "Cannot open input device"},
    {msg::CannotStartInput, "Cannot start wave input"},
    {msg::CannotAddInputBuffer, "Cannot add inputbuffer"},
    {msg::CannotPrepareInputBuffer, "Cannot prepare inputbuffer"},
    {msg::CannotGetRecording, "Cannot get recording"},
    {msg::CannotPlayWave, "Cannot play wavefile"},
    {msg::NoCalibrationSignal, "Cannot detect a calibration signal"},
    {msg::SoundDeviceTimeout, "Sounddevice timeout"},
    {msg::CloseDeviceTimeout, "Timeout closing sounddevice"},
    {msg::CannotStartRecording, "Cannot start recording (thread)"},
    {msg::SilentInput, "No signal at the input"},
    {msg::NoSignalReturned, "No signal came back from the output: check the output volume, the mute switches and the cables"},
    {msg::CannotCreateFile, "Cannot create wave file"},
    {msg::CannotCreateChunk, "Cannot create wave chunk"},
    {msg::CannotCreateFormatChunk, "Cannot create format chunk"},
    {msg::CannotWrite, "Cannot write to wave file"},
    {msg::CannotAscendChunk, "Cannot ascend out of chunk"},
    {msg::CannotCreateDataChunk, "Cannot create data chunk"},
    {msg::DiskFull, "Disk full"},
    {msg::CannotRead, "Cannot read file"},
    {msg::BadWave, "Bad Wave format"},
    {msg::BadRiff, "Bad Riff format"},
    {msg::UnsupportedWave, "Unsupported wave format"},
    {msg::BadFormat, "Bad format in wave file"},
    {msg::NoWaveData, "No Wave data"},
    {msg::BadDataChunk, "Failure to read data chunk"},
    {msg::BadTim, "Bad TIM format (not a TIM file)"},
    {msg::TimNotSyncCorrelation, "Bad TIM format (not sync. correlation)"},
    {msg::TimSingleChannel, "TIM format only allows a single channel"},
    {msg::TimCannotSave, "Saving TIM format files is not possible"},
    {msg::BadTxt, "Bad TXT format"},
    {msg::PathTooLong, "The path of the file is too long"},
    {msg::WrittenUnconfirmed, "The file was written, but the disk reported an error while storing it"},
    {msg::BadChannelCount, "Too many or too few channels"},
    {msg::TooFewSamples, "Too few samples in file"},
    {msg::BadArgument, "Invalid stimulus (SW error)"},
    {msg::BadBitsPerSample, "Invalid value for bits per sample"},
    {msg::RatesDiffer, "The sample rates of the selected files are not all equal"},
    {msg::LengthsDiffer, "The lengths of the selected files are not all equal"},
    {msg::NoImpulse, "The impuls response could not be found"},
    {msg::WrongReceiver, "Invalid file format (the receiver used to measure this file is not valid for this operation)"},
    {msg::CannotCreateSettingsKey, "Error creating registry key"},
    {msg::CannotOpenSettingsKey, "Error opening registry key"},
    {msg::DecimalSymbolConflict, "Conflicting values for decimal symbol in regional settings"},
    {msg::ClipboardFormat, "Invalid format on clipboard"},
    {msg::ClipboardUnavailable, "Cannot open clipboard"},
    {msg::SettingsNotSaved, "Cannot write settings file"},
    {msg::SettingsNotRead, "Cannot read settings file"},
    {msg::SettingsKeptAside, "Part of the settings file could not be read; it is kept unchanged as a copy"},
    {msg::BusyPlaying, "Busy playing"},
    {msg::Only16Bit, "Only 16 bit data allowed"},
    {msg::FileTooLong, "File is too long"},
    {msg::FileTooShort, "File is too short"},
    {msg::Recalibrate, "Re-calibrate your soundcard"},
    {msg::CalibrationFilesDiffer, "Calibration files do not match"},
    {msg::CalibrationNoData, "Unable to extract useful data from calibration file"},
    {msg::CalibrationBadRevTime, "Invalid reverberation time in calibration file"},
    {msg::NoBrowserHome, "Unable to start your default browser and to connect to the Internet"},
    {msg::NoBrowserSupport, "Unable to start your default browser and to connect to the Internet"},
    {msg::CalibrationBadRevTime63, "Warning: Invalid reverberation time in calibration file at 63 Hz"},
    {msg::CalibrationNoData63, "Warning: Unable to extract useful data from calibration file at 63 Hz"},
    {msg::CloseMeasurementFirst, "Close measurement window first"},
    {msg::CalibrationTooLittleSignal, "Not enough signal for soundcard calibration. Abort calibration procedure? "},
    {msg::NoPrinter, "There is no printer. Press OK to choose a printer, or a PDF file to print to."},
    {msg::CalibrationSaveUnfinished, "A sound-card calibration save that was cut short could not be finished; its files "
                                     "are kept in the folder named below"},
    {msg::CalibrationFolderNotWritable, "The calibration folder cannot be written now, so a sound-card calibration "
                                        "save that was cut short waits to be finished in the folder named below"},
    {msg::ConfirmExit, "Close all windows and exit?"},
    {msg::SwitchTo8, "Switch to 8 and press OK, or press 'Cancel' to abort"},
    {msg::ErrorInProcedure, "The following error has occurred in procedure"},
    {msg::PleaseReport, "Please report this problem and the circumstances"},
    {msg::LeadingToIt, "leading to it to your local ZX representative."},
    {msg::RateChangeRecalibrate, "When you change the sampling frequency, you will have to recalibrate your soundcard, and redo your "
           "system calibrations!"},
    {msg::AlreadyRunning, "Vemra is already running!"},
    {msg::EnterPlanId, "Enter plan ID:"},
    {msg::ConnectLineInOut, "Connect line-in to line-out and press 'Continue' to start the calibration procedure."},
    {msg::CalibrationInProgress, "Automatic calibration procedure in progress..."},
    {msg::CalibrationCompleted, "Calibration procedure completed. Press OK to save the results."},
    {msg::CalibrationInvalidates, "Note that calibrating your soundcard will invalidate previous system calibrations. The calibration "
           "procedure will take approximately 30 minutes to complete"},
    {msg::CalStep1, "Step 1 of 11: Finding gain settings for minimum THD+N"},
    {msg::CalStep(2), "Step 2 of 11: Setup for gain calibrations"},
    {msg::CalStep(3), "Step 3 of 11: Calibrate secondary playback gain control"},
    {msg::CalStep(4), "Step 4 of 11: Calibrate master playback gain control"},
    {msg::CalStep(5), "Step 5 of 11: Calibrate master recording gain control"},
    {msg::CalStep(6), "Step 6 of 11: Calibrate secondary recording gain control"},
    {msg::CalStep(7), "Step 7 of 11: Check distortion with MLS signal"},
    {msg::CalStep(8), "Step 8 of 11: Measure soundcard MLS response"},
    {msg::CalStep(9), "Step 9 of 11: Measure soundcard sweep response"},
    {msg::CalStep(10), "Step 10 of 11: Adjust volume for filtered MLS signal"},
    {msg::CalStep11, "Step 11 of 11: Adjust volume for filtered sweep signal"},
    {msg::CalibrationFailed, "Automatic calibration failed."},
    {msg::SavingCalibration, "Saving calibration results"},
    {msg::InvalidReceiver, "Invalid receiver type"},
};

// Runs at compile time through the static_assert below. It demands strictly increasing ids, so a
// repeated id fails as well as one out of order: ids 7 then 7 give 7 >= 7, and the build stops.
constexpr bool ascending()
{
    // Each entry is compared with the one before it, so the loop starts at the second entry; a
    // table of one entry would pass without any comparison.
    for (std::size_t i = 1; i < std::size(kMessages); ++i)
        if (kMessages[i - 1].id >= kMessages[i].id)
            return false;
    return true;
}
// A new message placed out of order or given an id already in use stops the build here, rather
// than letting lower_bound silently miss entries at run time.
static_assert(ascending(), "the message table must be ascending by id");

// Returns the entry with exactly this id, or nullptr when the table has none; it never throws.
const Message* find(int id)
{
    const auto* end = std::end(kMessages);
    // The comparator takes the table element first and the searched id second, as lower_bound
    // requires. The result is the first entry whose id is not less than the wanted one. With ids
    // 10, 20, 30: a search for 20 lands on 20; a search for 25 lands on 30; a search for 35 lands
    // on end.
    const auto* it = std::lower_bound(std::begin(kMessages), end, id,
                                      [](const Message& m, int value) { return m.id < value; });
    // The end check must come first, because end cannot be dereferenced. The id check then rejects
    // the case where the search stopped at a larger id, such as 30 for a search for 25.
    return (it != end && it->id == id) ? it : nullptr;
}

} // namespace

// Lets a caller test an id before calling MessageText, which throws for an unknown id instead of
// returning an empty string.
bool HasMessage(int id) { return find(id) != nullptr; }

QString MessageText(int id)
{
    // Converts the literal afresh on each call, so every caller gets its own QString made from the
    // UTF-8 bytes.
    if (const Message* m = find(id))
        return QString::fromUtf8(m->text);
    // The number a missing string resource has always had, so reports stay recognisable.
    throw VemraError::resourceNotFound(id);
}

// All message ids in ascending order; the list has exactly one element per table entry.
const std::vector<int>& MessageIds()
{
    // A function-local static is initialised once, on the first call, and the language makes that
    // initialisation thread-safe. Later calls return the same vector without building it again.
    static const std::vector<int> ids = [] {
        std::vector<int> v;
        // Walks the table in order, so the vector inherits the ascending, duplicate-free order
        // that the static_assert guarantees.
        for (const Message& m : kMessages)
            v.push_back(m.id);
        return v;
    }();
    return ids;
}

} // namespace vemra

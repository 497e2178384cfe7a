// The measurement sequence through the window: Start with internal stimuli, the two-pass receiver, Cancel at every
// step, closing and exiting during a wait, documents dying meanwhile, the reuse of result windows, and Test.
#include "MeasureFixture.h"

#include "audio/SoundSysNames.h"
#include "audio/frmSetup.h"
#include "core/MessageTexts.h"
#include "core/ProgramHooks.h"

#include <QDir>
#include <QCheckBox>
#include <QFile>

using namespace audiotest;

namespace {

// Each test starts with a measurement window open in `w`; tests that close or unload it reopen it
// through `open()` before measuring again.
class Sequence : public MeasureTest {
protected:
    frmMeasure* w = nullptr;

    // The window is opened only after the base fixture's setup, so it finds the sound card and
    // options that setup provides.
    void SetUp() override
    {
        MeasureTest::SetUp();
        w = open();
    }
    void TearDown() override
    {
        // Several tests point the hook at lambdas that capture their own locals by reference;
        // clearing it here keeps a later exit from calling into a finished test.
        ExitProgramHook = nullptr;
        MeasureTest::TearDown();
    }

    // Internal stimulus (1 MLS, 5 sweep) of this order and pre-average count.
    void choose(int stimulus, int order, int averages)
    {
        // Selecting Internal first means the stimulus check below reads 1 or 5 as an internal MLS
        // or sweep.
        w->optInternal()->setChecked(true);
        (stimulus == 5 ? w->optSweep() : w->optMLS())->setChecked(true);
        ASSERT_EQ(w->stimulus(), stimulus);
        // findData gives -1 when the window offers no item for this order, so the assert stops a
        // test from silently measuring with whatever length was selected before.
        const int item = w->lstLength()->findData(order);
        ASSERT_GE(item, 0);
        w->lstLength()->setCurrentIndex(item);
        w->txtAvg()->setText(QString::number(averages));
        // The player and recorder must already reflect the choices, without any Start, for the
        // measurement to use them.
        ASSERT_EQ(Player->Length(), order);
        ASSERT_EQ(Recorder->PreAvgCnt(), averages);
    }
    void chooseReceiver(int receiver)
    {
        // Clicking the receiver's button must switch the window's receiver; the assert catches a
        // button that is disabled or wired to another receiver.
        w->cmdType(receiver)->click();
        ASSERT_EQ(w->receiver(), receiver);
    }
    // Cancels through the status bar's panel once the status shows `text`.
    void cancelDuring(const QString& text)
    {
        // This replaces any earlier idle hook; it keeps checking on every idle call, and the
        // enabled test keeps it from clicking Cancel once the panel has been disabled by the end
        // of the sequence.
        time.onIdle = [this, text] {
            if (w && w->statusPanel()->text() == text && w->cancelPanel()->isEnabled())
                w->cancelPanel()->click();
        };
    }
    void expectIdle()
    {
        // Idle means Start and Close usable again, nothing playing or capturing, status back to
        // Ready, Cancel off and progress at 0.
        EXPECT_TRUE(w->cmdRecord()->isEnabled());
        EXPECT_TRUE(w->cmdClose()->isEnabled());
        EXPECT_FALSE(w->busy());
        EXPECT_FALSE(Player->Playing());
        EXPECT_FALSE(sound::Engine::instance().captureRunning());
        EXPECT_EQ(w->statusPanel()->text(), QStringLiteral("Ready"));
        EXPECT_FALSE(w->cancelPanel()->isEnabled());
        EXPECT_EQ(w->prgProgress()->value(), 0);
    }
};

TEST_F(Sequence, AnInternalStimulusGivesADocumentOfTheRoomInTheStimulusTime)
{
    // MLS (1) and sweep (5) run in one test, so the second round also checks that a new result
    // replaces the first round's document.
    for (int stimulus : {1, 5}) {
        SCOPED_TRACE(stimulus);
        choose(stimulus, 16, 4);
        const auto filesBefore = tempFiles();
        // Starting from the opposite ends means the first idle sample sets both, and the checks
        // then bound every progress value seen.
        int lowest = 100, highest = -1;
        QStringList statuses;
        time.onIdle = [&] {
            lowest = std::min(lowest, w->prgProgress()->value());
            highest = std::max(highest, w->prgProgress()->value());
            // Only changes are appended, so the list is the order of distinct statuses shown
            // during the measurement.
            if (statuses.isEmpty() || statuses.back() != w->statusPanel()->text())
                statuses << w->statusPanel()->text();
        };
        const int documents = WaveCount();
        const double start = time.t;
        w->cmdRecord()->click();
        // Order 16 gives 65535 frames per MLS period and 65536 per sweep; at 48000 Hz five periods
        // are about 6.827 s.
        const double period = (stimulus == 1 ? 65535.0 : 65536.0) / 48000.0;
        // Build-up and recording: five periods, ended on time.
        EXPECT_GE(time.t - start, 5 * 65536 / 48000.0 - 0.01);
        EXPECT_LE(time.t - start, 5 * period + 0.1);
        EXPECT_EQ(statuses, (QStringList{"Soundfield buildup...", "Recording..."}));
        EXPECT_GE(lowest, 0);
        EXPECT_LE(highest, 100);
        EXPECT_GE(highest, 90);
        expectIdle();
        // First round: 0 documents before, 1 after; second round: 1 before, still 1 after, because
        // the result took the last one's place.
        ASSERT_EQ(WaveCount(), documents + 1 - (documents > 0 ? 1 : 0)) << "the result replaces the last one";
        clsWave* wave = lastDocument();
        ASSERT_TRUE(wave->Valid());
        EXPECT_TRUE(wave->NewRecording());
        EXPECT_TRUE(wave->Changed());
        EXPECT_EQ(wave->Stimulus(), stimulus);
        EXPECT_EQ(wave->AvgCount(), 4);
        EXPECT_LT(roomError_dB(stimulus, responseOf(*wave)), -45.0);
        // The temporary recording must not remain as a separate file next to the document.
        EXPECT_EQ(tempFiles(), filesBefore) << "the document took the file over";
        EXPECT_EQ(LastRecordingKey, wave->Key());
    }
}

TEST_F(Sequence, ReceiverOneMeasuresTwoPassesIntoOneTwoChannelDocument)
{
    choose(1, 14, 1);
    chooseReceiver(1);
    const auto filesBefore = tempFiles();
    // Receiver 1 stops between its two passes with the message checked below; OK lets the second
    // pass run.
    scripted().messageAnswers.push_back(MsgResult::OK);
    w->cmdRecord()->click();
    ASSERT_EQ(scripted().messages.size(), 1u);
    EXPECT_EQ(scripted().messages[0].text, MessageText(msg::SwitchTo8));
    EXPECT_EQ(scripted().messages[0].title, QStringLiteral("Measure"));
    ASSERT_EQ(WaveCount(), 1);
    clsWave* wave = lastDocument();
    EXPECT_EQ(wave->Channels(), 2);
    EXPECT_EQ(wave->Receiver(), 1);
    for (int c = 0; c < 2; ++c)
        EXPECT_LT(roomError_dB(1, responseOf(*wave, c)), -45.0) << c;
    EXPECT_EQ(tempFiles(), filesBefore) << "no pass is left behind";
    expectIdle();
}

TEST_F(Sequence, CancelAtAnyStepLeavesNoFileAndNoDocument)
{
    choose(1, 14, 2);
    const auto filesBefore = tempFiles();
    const struct {
        const char* name;
        int receiver;
        // An empty string means no Cancel click; the last row cancels at the prompt instead.
        const char* cancelAt;      // status during which Cancel is clicked ("" none)
        std::vector<MsgResult> answers;
        std::size_t prompts;
    } rows[] = {
        {"during the build-up", 0, "Soundfield buildup...", {}, 0},
        {"during the recording", 0, "Recording...", {}, 0},
        {"in the first of two passes", 1, "Recording...", {}, 0},
        {"at the prompt between the passes", 1, "", {MsgResult::Cancel}, 1},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        chooseReceiver(row.receiver);
        // Clearing the scripted services per row makes the message count below belong to this row
        // only, and drops answers a cancelled row left unused.
        scripted().clear();
        for (MsgResult a : row.answers)
            scripted().messageAnswers.push_back(a);
        // Tests the first character, so an empty cancelAt installs no hook.
        if (*row.cancelAt)
            cancelDuring(QLatin1String(row.cancelAt));
        w->cmdRecord()->click();
        // The hook from this row must not keep clicking Cancel during the next row's measurement.
        time.onIdle = nullptr;
        EXPECT_EQ(scripted().messages.size(), row.prompts);
        // No row may leave a document, not even the first pass of receiver 1 cancelled at the
        // prompt.
        EXPECT_EQ(WaveCount(), 0);
        EXPECT_EQ(tempFiles(), filesBefore);
        expectIdle();
    }
}

TEST_F(Sequence, ACancelledSecondPassRemovesTheFirst)
{
    choose(5, 14, 1);
    chooseReceiver(1);
    const auto filesBefore = tempFiles();
    scripted().messageAnswers.push_back(MsgResult::OK);
    // A pass is counted on each switch into build-up, so the second pass is recognised by the
    // second build-up; Cancel goes in through the status bar's click handler during that pass's
    // recording.
    int passes = 0;
    QString last;
    time.onIdle = [&] {
        const QString now = w->statusPanel()->text();
        if (now != last && now == QStringLiteral("Soundfield buildup..."))
            ++passes;
        last = now;
        if (passes == 2 && now == QStringLiteral("Recording..."))
            w->stStatus_PanelClick(QStringLiteral("Cancel"));
    };
    w->cmdRecord()->click();
    // Only the prompt between the passes was shown, so the cancel raised no further box and the
    // first pass's file and document were discarded.
    EXPECT_EQ(scripted().messages.size(), 1u);
    EXPECT_EQ(WaveCount(), 0);
    EXPECT_EQ(tempFiles(), filesBefore);
}

TEST_F(Sequence, ClosingTheWindowDuringAWaitCancelsFirst)
{
    choose(1, 14, 2);
    int exits = 0;
    // Counting instead of exiting lets the test observe that the close would end the program.
    ExitProgramHook = [&] { ++exits; };
    // The QPointer turns null when the window is destroyed, which is what isNull checks after the
    // events have settled.
    const QPointer<frmMeasure> window(w);
    time.onIdle = [&] {
        if (window && window->statusPanel()->text() == QStringLiteral("Recording..."))
            window->close();
    };
    const double start = time.t;
    w->cmdRecord()->click();
    // Closing during the recording must end the wait within half a second of the test clock, well
    // before the stimulus periods would have run out.
    EXPECT_LT(time.t - start, 0.5) << "the wait ended at the close";
    settle();
    EXPECT_TRUE(window.isNull());
    EXPECT_FALSE(frmMeasure::loaded());
    EXPECT_EQ(WaveCount(), 0);
    EXPECT_EQ(exits, 1) << "no document is open: closing the window ends the program";
    EXPECT_FALSE(Player->Busy());
    EXPECT_FALSE(Recorder->Busy());
    // The MLS choice made by choose is in the settings after the window has gone.
    EXPECT_EQ(GetSetting(QStringLiteral("Measurement"), QStringLiteral("Stimulus")), QStringLiteral("1"));
}

TEST_F(Sequence, UnloadingOrExitingDuringAWaitEndsTheMeasurement)
{
    // The first round unloads the window, so the second round opens a new one before choosing its
    // stimulus.
    for (bool exiting : {false, true}) {
        SCOPED_TRACE(exiting);
        if (!frmMeasure::loaded())
            w = open();
        choose(5, 14, 1);
        const QPointer<frmMeasure> window(w);
        int exits = 0;
        ExitProgramHook = [&] { ++exits; };
        time.onIdle = [&] {
            if (window && window->statusPanel()->text() == QStringLiteral("Soundfield buildup...")) {
                // Releasing the mixer leaves Mixer null, which the check below expects only in the
                // exiting round.
                if (exiting)
                    ReleaseMixer(); // as the program's exit does after closing the documents
                else
                    frmMeasure::Unload();
            }
        };
        w->cmdRecord()->click();
        time.onIdle = nullptr;
        settle();
        EXPECT_TRUE(window.isNull());
        EXPECT_EQ(WaveCount(), 0);
        EXPECT_EQ(exits, 0) << "closed by code, not by the user";
        EXPECT_EQ(Mixer == nullptr, exiting);
        EXPECT_FALSE(sound::Engine::instance().stimulusPlaying());
    }
}

// Options OK during a wait, with the calibration switched on (a window that waits for no answer lets the user reach
// the options): the measurement, made with gains no longer in force, is cancelled; the window stays, and once the
// measurement has unwound it measures calibrated, at the calibration's rate. A test stimulus that plays stops too.
TEST_F(Sequence, OptionsOkDuringAMeasurementCancelsItAndTheWindowStartsAgainFromThem)
{
    // The calibration is stored at 44100 Hz, so switching it on must move the window to that rate,
    // as the length text checked later shows.
    storeCalibration(QStringLiteral("Card A"), 44100);
    Options->setCalibration(QStringLiteral("Card A"));
    const QPointer<frmMeasure> window(w);
    ASSERT_EQ(w->windowTitle(), QStringLiteral("Vemra - Measurement (not calibrated)"));
    // Each call flips the option: the first switches the calibration on during the recording, the
    // second switches it off after the test stimulus starts.
    const auto optionsOk = [] {
        frmSetup dialog;
        dialog.chkUseCal()->setChecked(!Options->UseCal());
        dialog.cmdOK()->click();
    };
    choose(1, 14, 2);
    bool changed = false;
    time.onIdle = [&] {
        // The flag makes the options run once, although the idle hook keeps firing while the
        // measurement unwinds.
        if (!changed && window && window->statusPanel()->text() == QStringLiteral("Recording...")) {
            changed = true;
            optionsOk();
            // Right after OK the sequence is still running; the window starts again only once it
            // has unwound.
            EXPECT_TRUE(window && window->sequenceRunning()) << "it unwinds first";
        }
    };
    w->cmdRecord()->click();
    time.onIdle = nullptr;
    settle();
    ASSERT_TRUE(changed);
    ASSERT_TRUE(window) << "the measurement window was closed";
    EXPECT_TRUE(frmMeasure::loaded());
    EXPECT_EQ(WaveCount(), 0) << "the measurement was cancelled";
    expectIdle();
    EXPECT_TRUE(Options->UseCal());
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Vemra - Measurement"));
    // The first length item is rebuilt from the player's shortest length at the calibration's
    // 44100 Hz.
    EXPECT_EQ(w->lstLength()->itemText(0), frmMeasure::LengthText(Player->MinLength(), 44100));
    EXPECT_TRUE(Recorder->Busy()) << "its input runs again";

    // The test stimulus, and the calibration switched off again.
    w->cmdTest()->click();
    ASSERT_TRUE(Player->Playing());
    optionsOk();
    EXPECT_FALSE(Player->Playing());
    EXPECT_FALSE(w->busy());
    EXPECT_EQ(w->cmdTest()->text(), QStringLiteral("&Test"));
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Vemra - Measurement (not calibrated)"));
    w->cmdRecord()->click();
    EXPECT_EQ(WaveCount(), 1) << "it measures again";
}

// Options OK with another rate during each wait of a measurement (Start, then Options, 44100 Hz, OK): no box; the
// measurement is cancelled, and once it has unwound the window measures at the new rate. While it unwound, the
// window's steps asked the sound card for the new rate while the old one still ran, and the card's refusal (152)
// came up in a box.
TEST_F(Sequence, ANewRateDuringAMeasurementStartsTheWindowAgainAtItWithoutABox)
{
    const QPointer<frmMeasure> window(w);
    for (const QString& wait : {QStringLiteral("Soundfield buildup..."), QStringLiteral("Recording...")}) {
        SCOPED_TRACE(wait.toStdString());
        // The rate alternates per row: from 48000 it goes to 44100 with option index 1, then back
        // to 48000 with index 2, as the assert checks against kSampleRates.
        const std::int32_t rate = Options->SampleFrequency() == 44100 ? 48000 : 44100;
        const int index = rate == 44100 ? 1 : 2;
        ASSERT_EQ(clsOptions::kSampleRates[std::size_t(index)], rate);
        // The previous row's result must go so that this row's cancelled measurement can be
        // checked as leaving zero documents.
        for (clsWave* wave : WavesSnapshot()) // the result of the row before
            wave->Die();
        settle();
        choose(1, 14, 2);
        scripted().clear();
        bool changed = false;
        time.onIdle = [&] {
            if (!changed && window && window->statusPanel()->text() == wait) {
                changed = true;
                frmSetup dialog;
                dialog.optFs(index)->setChecked(true);
                dialog.cmdOK()->click();
            }
        };
        w->cmdRecord()->click();
        time.onIdle = nullptr;
        settle();
        ASSERT_TRUE(changed);
        // Any box at all, including the card's refusal of the rate, fails the row.
        for (const MessageRequest& m : scripted().messages)
            ADD_FAILURE() << "a box: " << m.title.toStdString() << ": " << m.text.toStdString();
        ASSERT_TRUE(window) << "the measurement window was closed";
        EXPECT_EQ(WaveCount(), 0) << "the measurement was cancelled";
        expectIdle();
        EXPECT_EQ(Player->PlayFreq(), rate);
        EXPECT_EQ(w->lstLength()->itemText(0), frmMeasure::LengthText(Player->MinLength(), rate));
        EXPECT_TRUE(Recorder->Busy()) << "its input runs again";
        w->cmdRecord()->click();
        EXPECT_EQ(WaveCount(), 1) << "it measures again, at the new rate";
        EXPECT_TRUE(scripted().messages.empty());
    }
}

TEST_F(Sequence, AResultReplacesTheLastOneEvenWhenThatDiedMeanwhile)
{
    Options->setReuseWindows(true);
    choose(1, 14, 1);
    w->cmdRecord()->click();
    ASSERT_EQ(WaveCount(), 1);
    const QString first = LastRecordingKey;

    // Replaced: the old document goes, the new one takes its place.
    w->cmdRecord()->click();
    EXPECT_EQ(WaveCount(), 1);
    EXPECT_EQ(FindWaveByKey(first), 0);
    const QString second = LastRecordingKey;

    // The last result dies during the next wait: the document activated last is replaced instead.
    const QString other = NewWave();
    ActiveWaveKey = other;
    time.onIdle = [&] {
        // The last result is killed once, while the recording is under way; the result then takes
        // the place of `other`, so its key is no longer found.
        if (clsWave* wave = WaveByKey(second); wave && w->statusPanel()->text() == QStringLiteral("Recording..."))
            wave->Die();
    };
    w->cmdRecord()->click();
    time.onIdle = nullptr;
    EXPECT_EQ(FindWaveByKey(other), 0);
    EXPECT_EQ(WaveCount(), 1);
    EXPECT_TRUE(lastDocument()->Valid());

    // Without reuse every result gets a window of its own.
    Options->setReuseWindows(false);
    w->cmdRecord()->click();
    EXPECT_EQ(WaveCount(), 2);
}

TEST_F(Sequence, TestPlaysUntilStoppedAndLocksTheChoices)
{
    choose(1, 14, 1);
    chooseReceiver(2);
    w->cmdTest()->click();
    EXPECT_EQ(w->cmdTest()->text(), QStringLiteral("S&top"));
    EXPECT_TRUE(w->cmdTest()->isEnabled());
    EXPECT_TRUE(Player->Playing());
    EXPECT_EQ(Player->Channels(), 2);
    EXPECT_TRUE(w->busy());
    // Of the six receiver buttons, only the one for the receiver in use stays enabled while the
    // test stimulus plays.
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(w->cmdType(i)->isEnabled(), i == 2) << i;
    EXPECT_FALSE(w->lstLength()->isEnabled());
    EXPECT_FALSE(w->optSweep()->isEnabled());
    EXPECT_FALSE(w->cmdImport()->isEnabled());

    // Start stops the test first and plays the measurement's own stimulus.
    w->cmdRecord()->click();
    EXPECT_EQ(w->cmdTest()->text(), QStringLiteral("&Test"));
    EXPECT_TRUE(w->cmdTest()->isEnabled());
    EXPECT_FALSE(Player->Playing());
    EXPECT_EQ(WaveCount(), 1);
    EXPECT_TRUE(w->lstLength()->isEnabled());

    w->cmdTest()->click();
    // Switching to an external source must stop the test stimulus and leave the window idle.
    w->optExternal()->setChecked(true); // choosing an external source stops the test
    EXPECT_FALSE(Player->Playing());
    EXPECT_FALSE(w->busy());
}

TEST_F(Sequence, ImportIsNotOfferedWhileMeasuring)
{
    w->optExternal()->setChecked(true);
    w->optMLS()->setChecked(true);
    ASSERT_TRUE(w->cmdImport()->isVisible());
    ASSERT_TRUE(w->cmdImport()->isEnabled());
    bool offered = false;
    // The flag latches: Import enabled at any idle moment during the measurement fails the test.
    time.onIdle = [&] { offered = offered || w->cmdImport()->isEnabled(); };
    w->cmdRecord()->click();
    EXPECT_FALSE(offered);
    EXPECT_TRUE(w->cmdImport()->isEnabled());
}

// A step that feeds the measurement and fails (the correction file, the input, the recording) ends it with that
// step's one message: nothing is recorded from it and no document is made.
class FailedStep : public MeasureTest {};

TEST_F(FailedStep, EachFailureIsToldOnceAndMakesNoDocument)
{
    sound::VirtualCardConfig silent = cardConfig();
    // A response of a single zero sample passes nothing, and with both noise levels at 0 the input
    // is fully silent.
    silent.response.assign(1, 0.0); // no cable: nothing at all reaches the input
    silent.noiseRms = silent.adcNoiseRms = 0;
    sound::VirtualCardConfig noInput = cardConfig();
    noInput.inputs = 0;
    sound::VirtualCardConfig cableOut = cardConfig();
    // Only the response is zeroed, so the room's noise still reaches the input while the stimulus
    // does not.
    cableOut.response.assign(1, 0.0); // the room's noise comes in, the stimulus does not
    const struct {
        const char* name;
        sound::VirtualCardConfig card;
        bool corruptCorrection;
        int stimulus;
        int message;
        bool outputMuted = false; // the playback master at 0 in the mixer
    } rows[] = {
        {"damaged correction file", cardConfig(), true, StimulusInternalMls, msg::CannotRead},
        {"silent input", silent, false, StimulusInternalMls, msg::SilentInput},
        {"silent input, sweep", silent, false, StimulusInternalSweep, msg::SilentInput},
        {"no input device", noInput, false, StimulusExternalMls, msg::CannotOpenInput},
        {"output muted", cardConfig(), false, StimulusInternalMls, msg::NoSignalReturned, true},
        {"output muted, sweep", cardConfig(), false, StimulusInternalSweep, msg::NoSignalReturned, true},
        {"cable out", cableOut, false, StimulusInternalMls, msg::NoSignalReturned},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        installCard(row.card);
        // Only this row switches the calibration on, so only here does the measurement read the
        // correction file written below.
        if (row.corruptCorrection)
            useCalibration(QStringLiteral("Virtual"));
        frmMeasure* w = open();
        (isInternalStimulus(row.stimulus) ? w->optInternal() : w->optExternal())->setChecked(true);
        (row.stimulus == StimulusInternalSweep ? w->optSweep() : w->optMLS())->setChecked(true);
        ASSERT_EQ(w->stimulus(), row.stimulus);
        w->lstLength()->setCurrentIndex(w->lstLength()->findData(14));
        w->txtAvg()->setText(QStringLiteral("1"));
        // The spy sets the mixer's Master control to 0, as the user would in the mixer.
        if (row.outputMuted) // by the user, in the sound system's mixer
            spy->setVolume(0, virtualControl("Master"), 2, 0, 0);
        QString file;
        if (row.corruptCorrection) {
            file = CorrectionFileName(Mixer->FingerPrint(), 48000, 14, QStringLiteral("_mls.pcm"));
            QDir().mkpath(CalibrationFolder());
            QFile f(file);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            // The file starts like a stimulus but does not hold one, so reading it must fail.
            f.write("VMRASTIM but then nothing that belongs to a stimulus");
        }
        scripted().clear();
        const auto filesBefore = tempFiles();
        w->cmdRecord()->click();
        // Exactly one error, the row's own, must be shown.
        EXPECT_EQ(shownErrors(), std::vector<int>{row.message});
        if (!file.isEmpty() && !scripted().messages.empty()) {
            // The read error ends with the damaged file's path, in the platform's native
            // separators.
            EXPECT_TRUE(scripted().messages.back().text.endsWith(QDir::toNativeSeparators(file)))
                << scripted().messages.back().text.toStdString();
        }
        EXPECT_EQ(WaveCount(), 0);
        EXPECT_EQ(tempFiles(), filesBefore);
        EXPECT_TRUE(w->cmdRecord()->isEnabled());
        EXPECT_FALSE(Player->Playing());
        EXPECT_FALSE(sound::Engine::instance().captureRunning());

        // Each row cleans up fully so the next row's card is installed with no window, document,
        // mixer, calibration or correction file left over.
        frmMeasure::Unload();
        for (clsWave* wave : WavesSnapshot())
            wave->Die();
        settle();
        ReleaseMixer();
        Options->setUseCal(false);
        if (!file.isEmpty())
            QFile::remove(file);
    }
}

} // namespace

// The measurement window's set-up: what it opens with, the choices and the rules that enable the controls, the
// pre-average entry, the length list, the level meters, and its reaction to a new sample rate.
#include "MeasureFixture.h"

#include "audio/frmSetup.h"
#include "support/gui_mnemonics.h"

using namespace audiotest;

namespace {

class Window : public MeasureTest {};

TEST_F(Window, OpensWithTheStoredChoicesOrTheirDefaults)
{
    // Receiver, stimulus and filter are stored as text under Measurement. A null pointer means the
    // key is not written at all, which is not the same as the empty string in the last row. A
    // value that is missing, outside the choices or not a number must give the defaults 0, 1 and
    // 0: for example Receiver 9, Stimulus 7 and Filter 5 all fall back.
    const struct {
        const char* name;
        const char* receiver;
        const char* stimulus;
        const char* filter;
        int expectReceiver, expectStimulus, expectFilter;
    } rows[] = {
        {"nothing stored", nullptr, nullptr, nullptr, 0, 1, 0},
        {"external impulse, dual omni, male", "2", "4", "3", 2, 4, 3},
        {"sweep", "0", "5", "0", 0, 5, 0},
        {"out of range", "9", "7", "5", 0, 1, 0},
        {"not numbers", "x", "", "one", 0, 1, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // The whole section is deleted so that a key left by the previous row cannot leak into a
        // row that stores nothing.
        DeleteSetting(QStringLiteral("Measurement"));
        const auto store = [](const char* key, const char* value) {
            if (value)
                SaveSetting(QStringLiteral("Measurement"), QLatin1String(key), QLatin1String(value));
        };
        store("Receiver", row.receiver);
        store("Stimulus", row.stimulus);
        store("Filter", row.filter);
        // The message record is emptied so that the check below sees only what this row's open()
        // shows.
        scripted().clear();
        frmMeasure* w = open();
        EXPECT_TRUE(scripted().messages.empty()) << "a bad stored value is no error";
        EXPECT_EQ(w->receiver(), row.expectReceiver);
        // The receiver shows both as an index and as a checked button, and the two must agree.
        EXPECT_TRUE(w->cmdType(row.expectReceiver)->isChecked());
        EXPECT_EQ(w->stimulus(), row.expectStimulus);
        EXPECT_EQ(w->cmbFilter()->currentIndex(), row.expectFilter);
        EXPECT_EQ(w->windowTitle(), QStringLiteral("Vemra - Measurement (not calibrated)"));
        EXPECT_TRUE(Recorder->Busy()) << "the continuous input runs while the window is open";
        // The window is unloaded, settled and the mixer released inside the loop, so each row's
        // open() works from the settings just stored and not from the previous row's window.
        frmMeasure::Unload();
        settle();
        ReleaseMixer();
    }
}

TEST_F(Window, TheControlsFollowTheStimulusAndTheReceiver)
{
    frmMeasure* w = open();
    // Each row presses a source, then a signal (null leaves checked the one from the row before),
    // then a receiver. All rows run in order on one window, so each starts from the state the row
    // before left. The expected numbers in the rows are: internal MLS 1, external MLS 2, noise 3,
    // impulse 4 and internal sweep 5.
    const struct {
        const char* name;
        QRadioButton* (frmMeasure::*source)() const;
        QRadioButton* (frmMeasure::*signal)() const;
        int receiver;
        int stimulus;
        bool test, import, averages, secondMeter;
        int channels;
        const char* playFrame;
    } rows[] = {
        {"internal MLS", &frmMeasure::optInternal, &frmMeasure::optMLS, 0, 1, true, false, true, false, 1, "MLS"},
        {"internal sweep, two omnis", &frmMeasure::optInternal, &frmMeasure::optSweep, 2, 5, true, false, true, true, 2, "Sweep"},
        {"external MLS, head", &frmMeasure::optExternal, &frmMeasure::optMLS, 4, 2, false, true, true, true, 2, "Capture"},
        {"external noise", &frmMeasure::optExternal, &frmMeasure::optNoise, 3, 3, false, true, false, true, 2, "Capture"},
        {"external impulse", &frmMeasure::optExternal, &frmMeasure::optImpuls, 1, 4, false, true, false, false, 1, "Capture"},
        {"internal after noise", &frmMeasure::optInternal, nullptr, 0, 1, true, false, true, false, 1, "MLS"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        (w->*row.source)()->setChecked(true);
        if (row.signal)
            (w->*row.signal)()->setChecked(true);
        // click(), unlike setChecked(), emits clicked as a user's press would.
        w->cmdType(row.receiver)->click();
        EXPECT_EQ(w->stimulus(), row.stimulus);
        // Noise takes the second input for the source: the receiver falls back to one microphone.
        EXPECT_EQ(w->receiver(), row.stimulus == 3 ? 0 : row.receiver);
        EXPECT_EQ(w->cmdTest()->isVisible(), row.test);
        EXPECT_EQ(w->cmdImport()->isVisible(), row.import);
        EXPECT_EQ(w->txtAvg()->isVisible(), row.averages);
        EXPECT_EQ(w->fraVU(1)->isVisible(), row.secondMeter);
        // Two channels are expected for receivers 2 and 4 and for noise, which takes the second
        // input. Receivers 0 and 1 with MLS, sweep or impulse record one channel.
        EXPECT_EQ(Recorder->Channels(), row.channels);
        EXPECT_EQ(w->fraPlay()->title(), QLatin1String(row.playFrame));
        // Receivers 2 to 5 are expected disabled exactly while noise is the stimulus; receivers 0
        // and 1 are not checked here.
        for (int i = 2; i < 6; ++i)
            EXPECT_EQ(w->cmdType(i)->isEnabled(), row.stimulus != 3) << i;
        // Noise can be picked only with the external source. So the last row, with the internal
        // source, expects stimulus 1.
        EXPECT_EQ(w->optNoise()->isEnabled(), w->optExternal()->isChecked());
        // With the averages box hidden, no count typed earlier may stay in force: the recorder is
        // expected back at 1.
        if (!row.averages) {
            EXPECT_EQ(Recorder->PreAvgCnt(), 1);
        }
        EXPECT_TRUE(Recorder->VUEnabled());
        EXPECT_FALSE(w->sldCh(0)->isEnabled()) << "no calibration: no gain sliders";
    }
}

// Only 44100 Hz is offered while the options ask for 48000 Hz, so the internal source is off. A
// stored internal stimulus then moves to its external counterpart: stored 1 (internal MLS) gives
// 2, and stored 5 (internal sweep) gives 6.
TEST_F(Window, ACardWithoutFullDuplexOffersOnlyExternalSources)
{
    auto config = cardConfig();
    config.rates = {44100}; // not the options' 48000 Hz
    installCard(config);
    for (const char* stored : {"1", "5"}) {
        SCOPED_TRACE(stored);
        SaveSetting(QStringLiteral("Measurement"), QStringLiteral("Stimulus"), QLatin1String(stored));
        frmMeasure* w = open();
        EXPECT_TRUE(w->optExternal()->isChecked());
        EXPECT_FALSE(w->optInternal()->isEnabled());
        EXPECT_TRUE(w->optNoise()->isEnabled());
        EXPECT_EQ(w->stimulus(), QLatin1String(stored) == QLatin1String("1") ? 2 : 6);
        frmMeasure::Unload();
        settle();
        ReleaseMixer();
    }
}

// With no inputs the recorder cannot start. open() shows CannotOpenInput once, and the choice
// changes that follow must add no second message.
TEST_F(Window, AnInputThatCannotStartIsToldOnce)
{
    auto config = cardConfig();
    config.inputs = 0;
    installCard(config);
    frmMeasure* w = open();
    EXPECT_EQ(shownErrors(), std::vector<int>{msg::CannotOpenInput});
    w->optSweep()->setChecked(true);
    w->optNoise()->setChecked(true);
    w->cmdType(1)->click();
    EXPECT_EQ(shownErrors().size(), 1u) << "the choices do not tell it again";
}

TEST_F(Window, ThePreAverageEntryTakesOnlyCountsItCanUse)
{
    frmMeasure* w = open();
    // A valid count is set and asserted first, so the rows below start from a recorder that
    // follows the box.
    w->txtAvg()->setText(QStringLiteral("7"));
    ASSERT_EQ(Recorder->PreAvgCnt(), 7);
    const struct {
        const char* typed;
        int count;
    } rows[] = {{"0", 1}, {"12", 12}, {"5000", 12}, {"abc", 12}, {"-4", 1}, {"3.4", 3}, {"1000", 1000}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.typed);
        w->txtAvg()->setText(QLatin1String(row.typed));
        EXPECT_EQ(Recorder->PreAvgCnt(), row.count);
        EXPECT_EQ(w->txtAvg()->text(), QString::number(row.count));
    }
    // At 1000, the top of the 1..1000 range, the up button changes nothing. The down button then
    // gives 999 in both the box and the recorder.
    w->udPreAvg()->upButton()->click();
    EXPECT_EQ(w->txtAvg()->text(), QStringLiteral("1000")) << "the up-down stays within 1..1000";
    w->udPreAvg()->downButton()->click();
    EXPECT_EQ(Recorder->PreAvgCnt(), 999);
}

TEST_F(Window, TheLengthListShowsEachOrdersDuration)
{
    // There are seven entries at each rate, each roughly twice the one before. The texts at 22050
    // Hz differ from those at 48000 Hz, so the list depends on the rate in use.
    const struct {
        std::int32_t rate;
        std::vector<const char*> texts;
    } rows[] = {
        {48000, {"   0.34", "   0.68", "   1.37", "   2.73", "   5.46", "  10.9", "  21.8"}},
        {22050, {"   0.37", "   0.74", "   1.49", "   2.97", "   5.94", "  11.9", "  23.8"}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.rate);
        Options->setSampleFrequency(row.rate);
        // 21 is a stored value that is not in the list, so the first entry and the player's
        // minimum length are expected.
        SaveSetting(QStringLiteral("Measurement"), QStringLiteral("PRNLength"), QStringLiteral("21"));
        frmMeasure* w = open();
        ASSERT_EQ(w->lstLength()->count(), int(row.texts.size()));
        for (int i = 0; i < w->lstLength()->count(); ++i)
            EXPECT_EQ(w->lstLength()->itemText(i), QLatin1String(row.texts[std::size_t(i)])) << i;
        EXPECT_EQ(w->lstLength()->currentIndex(), 0) << "a stored order outside the list selects the first";
        EXPECT_EQ(Player->Length(), Player->MinLength());
        frmMeasure::Unload();
        settle();
        ReleaseMixer();
    }
}

// A new rate from elsewhere (the calibration in force changed): the window starts again at it, in place.
TEST_F(Window, ANewSampleRateStartsTheWindowAgainAtIt)
{
    frmMeasure* w = open();
    w->optSweep()->click();
    Options->setTemperature(25); // another option: nothing starts again
    // The expected text comes from the same LengthText formatter, at the 48000 Hz in force before
    // the change.
    EXPECT_EQ(w->lstLength()->itemText(0), frmMeasure::LengthText(Player->MinLength(), 48000));
    Options->setSampleFrequency(44100);
    settle();
    // The window must not have closed, since the checks that follow read through the same pointer
    // w.
    ASSERT_TRUE(frmMeasure::loaded());
    EXPECT_EQ(w->lstLength()->itemText(0), frmMeasure::LengthText(Player->MinLength(), 44100));
    EXPECT_TRUE(Recorder->Busy()) << "its continuous input runs again";
    EXPECT_EQ(w->stimulus(), StimulusInternalSweep) << "the choices made stay";
}

TEST_F(Window, GainLabelsShowHalfDecibels)
{
    const struct {
        float level;
        const char* text;
    } rows[] = {{-11.25f, "-11.0"}, {-11.3f, "-11.5"}, {-11.75f, "-12.0"}, {0.0f, "0.0"}, {-0.2f, "0.0"}, {3.0f, "3.0"}};
    for (const auto& row : rows)
        EXPECT_EQ(frmMeasure::GainText(row.level), QLatin1String(row.text)) << row.level;
}

// --- the level meters ---

TEST(VUMeterTest, TheBarFollowsTheLevelAndHoldsItsPeak)
{
    // The meter has sixteen segments, 0 to 15. update(-1) comes first so the rise to 15 starts
    // from a dark bar.
    VUMeter m;
    m.update(-1);
    m.update(15);
    for (int i = 0; i < 16; ++i)
        EXPECT_TRUE(m.lit(i)) << i;
    // Lit segments up to 11 are green and from 12 up red. A rise sets the held peak and a hold
    // count of 24.
    EXPECT_EQ(m.colour(11), QColor(0x00, 0xFF, 0x00));
    EXPECT_EQ(m.colour(12), QColor(0xFF, 0x00, 0x00));
    EXPECT_EQ(m.peak(), 15);
    EXPECT_EQ(m.hold(), 24);

    m.update(3); // falls: 4..15 dark, the held peak lit again
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(m.lit(i), i <= 3 || i == 15) << i;
    // Each update counts the hold down by one: 23 after the first fall, and 0 after 23 more. The
    // peak stays lit until the next update clears it and sets peak to -1.
    for (int k = 0; k < 23; ++k)
        m.update(3);
    EXPECT_TRUE(m.lit(15)) << "held for 25 updates after its rise";
    EXPECT_EQ(m.hold(), 0);
    m.update(3);
    EXPECT_FALSE(m.lit(15));
    EXPECT_EQ(m.peak(), -1);
    // An unlit top segment has its own darker red.
    EXPECT_EQ(m.colour(15), QColor(0x80, 0x00, 0x00));

    // A level staying at its peak renews the hold every time, and costs no repaint.
    m.update(9);
    // writes() counts repaints. Forty updates at the peak renew the hold to 24 each time and add
    // none.
    const long writes = m.writes();
    for (int k = 0; k < 40; ++k)
        m.update(9);
    EXPECT_EQ(m.hold(), 24);
    EXPECT_EQ(m.writes(), writes);

    m.update(-1); // the bar goes dark, the peak stays for its hold
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(m.lit(i), i == 9) << i;

    m.update(40); // out of the library's range: the top segment
    // Levels are clamped into -1..15 before being remembered: 40 gives 15 and -7 gives -1.
    EXPECT_EQ(m.rememberedLevel(), 15);
    m.update(-7);
    EXPECT_EQ(m.rememberedLevel(), -1);
    // reset() clears the bar and the held peak alike, so all sixteen segments go dark.
    m.reset();
    for (int i = 0; i < 16; ++i)
        EXPECT_FALSE(m.lit(i));
}

TEST_F(Window, TheMetersMoveWhileTheInputRunsAndTheSecondOnlyWhenRecorded)
{
    frmMeasure* w = open();
    // Receiver 0 records one input and receiver 2 records two, as the controls test shows, so only
    // with 2 may the second meter light.
    for (int receiver : {0, 2}) {
        SCOPED_TRACE(receiver);
        w->cmdType(receiver)->click();
        w->cmdTest()->click(); // the stimulus through the room to both inputs
        // Twenty timer ticks 0.02 s apart, 0.4 s of input in all, must drive the first meter to
        // level 8 or more.
        for (int k = 0; k < 20; ++k) {
            time.advance(0.02);
            Recorder->Timer();
        }
        EXPECT_TRUE(w->shVU(0)->lit(0));
        EXPECT_GE(w->shVU(0)->rememberedLevel(), 8);
        EXPECT_EQ(w->shVU(1)->lit(0), receiver == 2);
        // A second click stops the test signal before the next receiver is tried.
        w->cmdTest()->click();
    }
}

} // namespace

// Alt and a letter presses one control of the measurement window and of its options dialog. The window's
// documented captions give two letters twice: N to "I&nternal" and "&Noise", S to "&Sweep" and "&Start" (Qt then
// moves the focus between the two in turn).
TEST_F(Window, AccessKeysAreUniqueInTheWindowAndItsOptions)
{
    frmMeasure* w = open();
    // Only N and S, and only in the measurement window, may be shared; the options dialog gets no
    // such exception.
    const auto sharedByDesign = [](const QString& where, QChar letter) {
        return where == QLatin1String("frmMeasure") && (letter == QLatin1Char('N') || letter == QLatin1Char('S'));
    };
    // The count must be above zero, so a window with no access keys at all fails instead of
    // passing with nothing checked.
    EXPECT_GT(test::ExpectUniqueMnemonics(w, sharedByDesign), 0);
    frmSetup options;
    EXPECT_GT(test::ExpectUniqueMnemonics(&options), 0);
}

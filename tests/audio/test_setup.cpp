// The measurement options dialog: each text box's check, saving and pushing the options, the list of stored
// calibrations, the rate question, and what OK does to the calibration and an open measurement window.
#include "AudioFixture.h"

#include "audio/frmMeasure.h"
#include "audio/frmSetup.h"
#include "core/MessageTexts.h"
#include "support/settings_faults.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QSlider>
#include <QToolButton>

using namespace audiotest;

namespace {

// Each test gets a fresh options object whose pushes are recorded, plus a mixer, and a teardown
// that closes any measurement window.
class Setup : public AudioTest {
protected:
    // Every (index, value) pair the options pushed through their callback, in order. Tests clear
    // it just before the step they check.
    std::vector<std::pair<std::int32_t, float>> pushed;

    void SetUp() override
    {
        AudioTest::SetUp();
        // The fixture's options are replaced outright, so the recording callback is in place
        // before any dialog reads them.
        delete Options;
        Options = new clsOptions(nullptr, [this](std::int32_t index, float value) { pushed.emplace_back(index, value); });
        CreateMixer();
    }
    void TearDown() override
    {
        // One test changes the default locale, so it is reset to C so that later tests format and
        // parse numbers the same way.
        QLocale::setDefault(QLocale::c());
        frmMeasure::Unload();
        // Posted deferred deletions run now, so a window scheduled for deletion is gone before the
        // base teardown.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        AudioTest::TearDown();
    }
    // Types into a box and leaves it.
    static void typeAndLeave(QLineEdit* box, const QString& text)
    {
        // setText alone does not run the box's check; the FocusOut event sent next does, as
        // leaving the box would.
        box->setText(text);
        QFocusEvent out(QEvent::FocusOut);
        QApplication::sendEvent(box, &out);
    }
};

TEST_F(Setup, EachBoxTakesOnlyNumbersInItsRange)
{
    // The rows run in order on one dialog. A rejected entry brings back the dialog's starting
    // value, not the last accepted one: after -100 is taken, -100.5 shows 20.0. The rows fix the
    // range edges. Temperature takes -100 but not -100.5 or 150. Distance takes 2.5 but not -1 or
    // an empty box. Probe takes 1 but not 0.5. Delay rounds 12.6 to 13 and rejects x and inf. OK
    // is off after each rejection and on after each accepted entry.
    const struct {
        QLineEdit* (frmSetup::*box)() const;
        const char* typed;
        const char* shown;
        bool ok;
    } rows[] = {
        {&frmSetup::txtTemperature, "abc", "20.0", false}, {&frmSetup::txtTemperature, "150", "20.0", false},
        {&frmSetup::txtTemperature, "20", "20.0", true},   {&frmSetup::txtTemperature, "-100", "-100.0", true},
        {&frmSetup::txtTemperature, "-100.5", "20.0", false}, {&frmSetup::txtDist, "-1", "0.0", false},
        {&frmSetup::txtDist, "2.5", "2.5", true},          {&frmSetup::txtDist, "", "0.0", false},
        {&frmSetup::txtProbe, "0.5", "12.00", false},      {&frmSetup::txtProbe, "1", "1.00", true},
        {&frmSetup::txtDelay, "12.6", "13", true},         {&frmSetup::txtDelay, "-7", "-7", true},
        {&frmSetup::txtDelay, "x", "0", false},            {&frmSetup::txtDelay, "inf", "0", false},
    };
    frmSetup dialog;
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string((dialog.*row.box)()->objectName().toStdString()) + " " + row.typed);
        typeAndLeave((dialog.*row.box)(), QLatin1String(row.typed));
        EXPECT_EQ((dialog.*row.box)()->text(), QLatin1String(row.shown));
        EXPECT_EQ(dialog.cmdOK()->isEnabled(), row.ok);
    }
    // Enter in a box makes OK usable again.
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    // The last row left OK off; Enter in a valid box turns it back on.
    QApplication::sendEvent(dialog.txtTemperature(), &enter);
    EXPECT_TRUE(dialog.cmdOK()->isEnabled());
}

// The delay's range is the program's own: a number outside it stays for the user to correct, under a note that
// says the range, and OK waits for the correction (Enter in another box does not free it).
TEST_F(Setup, ADelayOutOfRangeStaysInTheBoxUnderANoteOfTheRange)
{
    // 16 is stored first, so an entry that is not a number has a known delay to fall back to.
    Options->setAudioDelay(16);
    frmSetup dialog;
    // The note already holds the range text but stays hidden until an entry falls outside it.
    EXPECT_TRUE(dialog.lblDelayRange()->isHidden());
    EXPECT_EQ(dialog.lblDelayRange()->text(), "The system delay must lie between -96000 and 96000 samples.");
    // Numbers outside -96000..96000 stay as typed and show the note, while both ends themselves
    // are accepted. 96001, 1e9 and -96000.5 are noted; -96000 and 96000 are not. A non-number is
    // replaced by the stored 16 with no note.
    const struct {
        const char* typed;
        const char* shown;
        bool noted;
    } rows[] = {
        {"96001", "96001", true}, {"-96000", "-96000", false}, {"1e9", "1e9", true},
        {"x", "16", false},       {"-96000.5", "-96000.5", true}, {"96000", "96000", false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.typed);
        typeAndLeave(dialog.txtDelay(), QLatin1String(row.typed));
        EXPECT_EQ(dialog.txtDelay()->text(), QLatin1String(row.shown));
        EXPECT_EQ(dialog.lblDelayRange()->isHidden(), !row.noted);
        // OK is on only when the box kept the entry and no note shows. After x the box no longer
        // shows what was typed, so OK stays off.
        EXPECT_EQ(dialog.cmdOK()->isEnabled(), row.shown == std::string_view(row.typed) && !row.noted);
    }
    typeAndLeave(dialog.txtDelay(), QStringLiteral("200000"));
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    // Enter in the temperature box turns OK back on in the test above, but here the delay of
    // 200000 must keep it off.
    QApplication::sendEvent(dialog.txtTemperature(), &enter);
    EXPECT_FALSE(dialog.cmdOK()->isEnabled()) << "Enter elsewhere with the delay still out of range";
    typeAndLeave(dialog.txtDist(), QStringLiteral("2"));
    EXPECT_FALSE(dialog.cmdOK()->isEnabled()) << "a valid box left with the delay still out of range";
    EXPECT_EQ(dialog.txtDelay()->text(), "200000");
    // Cancel brings the stored delay back, and the note goes with the entry.
    dialog.cmdCancel_Click();
    EXPECT_EQ(dialog.txtDelay()->text(), "16");
    EXPECT_TRUE(dialog.lblDelayRange()->isHidden());
    EXPECT_FLOAT_EQ(Options->AudioDelay(), 16);
}

TEST_F(Setup, OkStoresSavesAndPushesTheOptions)
{
    QSignalSpy changed(Options, &clsOptions::SettingChanged);
    frmSetup dialog;
    // These are the buttons checked at open under the default options. Below, optFs(1) picks 44100
    // Hz and optClose(1) picks CloseNever.
    EXPECT_TRUE(dialog.optFs(2)->isChecked());
    EXPECT_TRUE(dialog.optClose(2)->isChecked());
    typeAndLeave(dialog.txtTemperature(), QStringLiteral("25"));
    typeAndLeave(dialog.txtDist(), QStringLiteral("1.5"));
    typeAndLeave(dialog.txtProbe(), QStringLiteral("30"));
    typeAndLeave(dialog.txtDelay(), QStringLiteral("64"));
    dialog.optClose(1)->setChecked(true);
    dialog.optFs(1)->setChecked(true);
    dialog.chkReuse()->setChecked(false);
    // Pushes made while typing are dropped, so the check below sees only what OK pushed.
    pushed.clear();
    dialog.cmdOK()->click();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_FLOAT_EQ(Options->Temperature(), 25);
    EXPECT_FLOAT_EQ(Options->MinSRDist(), 1.5);
    EXPECT_FLOAT_EQ(Options->ProbeDist(), 30);
    EXPECT_FLOAT_EQ(Options->AudioDelay(), 64);
    EXPECT_EQ(Options->CloseOnSave(), CloseNever);
    EXPECT_EQ(Options->SampleFrequency(), 44100);
    EXPECT_FALSE(Options->ReuseWindows());
    EXPECT_EQ(Player->PlayFreq(), 44100);
    // Seven options change above (temperature, distance, probe, delay, closing, rate and reuse),
    // so there must be at least seven change signals.
    EXPECT_GE(changed.count(), 7);
    // The temperature must reach the stored settings as well as the options object.
    EXPECT_EQ(ReadNumber(QStringLiteral("Setup"), QStringLiteral("Temperature")), 25.0);
    // The callback must have received index 5 with the value 25, which the message calls the
    // library's temperature.
    EXPECT_NE(std::find(pushed.begin(), pushed.end(), std::pair<std::int32_t, float>(5, 25.0f)), pushed.end())
        << "the library has the new temperature";
}

namespace {

class SetupNotSaved : public Setup, public testing::WithParamInterface<test::SettingsFault> {
protected:
    test::SettingsNotSavedMessage told;
};

} // namespace

TEST_P(SetupNotSaved, OkTellsOnceThatTheOptionsAreNotSavedAndTheNextOkSavesThem)
{
    frmSetup dialog;
    {
        // The fault lasts only until the end of this block, so the second OK below runs with
        // writable settings.
        const test::UnwritableSettings fault(GetParam());
        scripted().clear();
        // Each changed option saves the settings.
        typeAndLeave(dialog.txtTemperature(), QStringLiteral("25"));
        typeAndLeave(dialog.txtProbe(), QStringLiteral("30"));
        typeAndLeave(dialog.txtDelay(), QStringLiteral("64"));
        dialog.optClose(1)->setChecked(true);
        dialog.cmdOK()->click();
        // Several changes, each a failed save, followed by OK must give exactly one not-saved
        // message.
        EXPECT_EQ(test::SettingsNotSavedMessages(scripted().messages), 1);
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
        // The dialog still closes as accepted, and the new value is in force for this run even
        // though it was not written.
        EXPECT_FLOAT_EQ(Options->Temperature(), 25) << "in effect for this run";
        EXPECT_EQ(fault.now(), fault.before());
    }
    // OK again with nothing changed: what the failed write left is saved now, without a word.
    scripted().clear();
    dialog.cmdOK()->click();
    EXPECT_EQ(test::SettingsNotSavedMessages(scripted().messages), 0);
    const QByteArray file = test::FileBytes(SettingsFilePath());
    // The saved file is read back as bytes, and each value must appear there as a whole line.
    EXPECT_TRUE(file.contains("\nTemperature=25\n")) << file.toStdString();
    EXPECT_TRUE(file.contains("\nProbeDist=30\n"));
}

INSTANTIATE_TEST_SUITE_P(Faults, SetupNotSaved,
                         testing::Values(test::SettingsFault::ReadOnlyFolder, test::SettingsFault::FullDisk));

TEST_F(Setup, ValuesOfAThousandAndMoreSurviveOkInEveryLocale)
{
    // These locales differ in their separators: German uses a comma for decimals and a point to
    // group thousands. Values of a thousand and more must survive being shown and read back under
    // each one.
    const QLocale locales[] = {QLocale::c(), QLocale(QLocale::German, QLocale::Germany),
                               QLocale(QLocale::English, QLocale::UnitedStates)};
    for (const QLocale& locale : locales) {
        SCOPED_TRACE(locale.name().toStdString());
        QLocale::setDefault(locale);
        Options->setAudioDelay(1024);
        Options->setProbeDist(1500.25f);
        Options->setTemperature(20.5f);
        {
            // Shown, then taken back as it stands.
            frmSetup dialog;
            EXPECT_EQ(dialog.txtDelay()->text(), QStringLiteral("1024"));
            dialog.cmdOK()->click();
            // The streamed front() is evaluated only when the check fails, which is exactly when a
            // message exists.
            EXPECT_TRUE(scripted().messages.empty()) << scripted().messages.front().text.toStdString();
            EXPECT_EQ(Options->AudioDelay(), 1024.0f);
            EXPECT_EQ(Options->ProbeDist(), 1500.25f);
            EXPECT_EQ(Options->Temperature(), 20.5f);
        }
        {
            // Typed, left (so rewritten in the box's format), then taken.
            frmSetup dialog;
            typeAndLeave(dialog.txtDelay(), QStringLiteral("2048"));
            // The probe is typed in the locale's own decimal form with any group separator
            // removed, as a user would type 1234.5.
            typeAndLeave(dialog.txtProbe(), locale.toString(1234.5, 'f', 1).remove(locale.groupSeparator()));
            EXPECT_TRUE(dialog.cmdOK()->isEnabled());
            dialog.cmdOK()->click();
            EXPECT_EQ(Options->AudioDelay(), 2048.0f);
            EXPECT_EQ(Options->ProbeDist(), 1234.5f);
        }
    }
}

TEST_F(Setup, CancelWritesNothing)
{
    frmSetup dialog;
    typeAndLeave(dialog.txtTemperature(), QStringLiteral("30"));
    // A rate is picked as well, so Cancel is checked against both a typed value and a choice.
    dialog.optFs(0)->setChecked(true);
    dialog.cmdCancel()->click();
    EXPECT_EQ(Options->Temperature(), 20.0f);
    EXPECT_EQ(Options->SampleFrequency(), 48000);
    // Cancel writes no key at all, not even for the temperature it leaves unchanged.
    EXPECT_FALSE(HasSetting(QStringLiteral("Setup"), QStringLiteral("Temperature")));
}

TEST_F(Setup, TheListShowsTheStoredCalibrations)
{
    {
        frmSetup dialog;
        // With no SoundSys entries the list is empty and the calibration box is off and unchecked,
        // which leaves every rate open.
        EXPECT_EQ(dialog.cmbCalibration()->count(), 0);
        EXPECT_FALSE(dialog.chkUseCal()->isEnabled());
        EXPECT_FALSE(dialog.chkUseCal()->isChecked());
        EXPECT_TRUE(dialog.optFs(0)->isEnabled());
    }
    // Two entries hold the name as the value of a numbered key, and one has the name as the key
    // with an empty value; all three are expected in the list.
    SaveSetting(QStringLiteral("SoundSys"), QStringLiteral("1"), QStringLiteral("Card A"));
    SaveSetting(QStringLiteral("SoundSys"), QStringLiteral("2"), QStringLiteral("Card B"));
    SaveSetting(QStringLiteral("SoundSys"), QStringLiteral("Card C"), QString());
    Options->setCalibration(QStringLiteral("nothing stored"));
    {
        frmSetup dialog;
        QStringList shown;
        for (int i = 0; i < dialog.cmbCalibration()->count(); ++i)
            shown << dialog.cmbCalibration()->itemText(i);
        // The names are sorted because only the set of names is checked, not their order.
        shown.sort();
        EXPECT_EQ(shown, (QStringList{"Card A", "Card B", "Card C"}));
        EXPECT_EQ(dialog.cmbCalibration()->currentIndex(), 0) << "no match: the first";
        EXPECT_TRUE(dialog.chkUseCal()->isEnabled());
        dialog.chkUseCal()->click();
        EXPECT_TRUE(dialog.cmbCalibration()->isEnabled());
        EXPECT_FALSE(dialog.optFs(1)->isEnabled()) << "the calibration sets the rate";
    }
    // A stored name that matches an entry is selected when the dialog opens.
    Options->setCalibration(QStringLiteral("Card B"));
    frmSetup dialog;
    EXPECT_EQ(dialog.cmbCalibration()->currentText(), QStringLiteral("Card B"));
}

TEST_F(Setup, ChoosingAnotherRateWarnsOncePerClick)
{
    frmSetup dialog;
    // Clicking the rate already in use warns of nothing.
    dialog.optFs(2)->click(); // the rate in use
    EXPECT_TRUE(scripted().messages.empty());
    // Each click on a different rate gives one information message titled Options, so two here.
    dialog.optFs(0)->click();
    dialog.optFs(3)->click();
    ASSERT_EQ(scripted().messages.size(), 2u);
    EXPECT_EQ(scripted().messages[0].text, MessageText(msg::RateChangeRecalibrate));
    EXPECT_EQ(scripted().messages[0].title, QStringLiteral("Options"));
    EXPECT_EQ(scripted().messages[0].icon, MsgIcon::Information);
    EXPECT_EQ(Options->SampleFrequency(), 48000) << "the choice counts only on OK";
}

// OK reloads the calibration when it is switched on, left on or switched off; an open measurement window stays
// through every OK and shows the state it now measures in, in its title and its gains, at the calibration's rate.
TEST_F(Setup, OkReloadsTheCalibrationWhenItIsInvolvedAndTheMeasurementWindowFollows)
{
    // The one calibration is at 44100 Hz, unlike the options' 48000 Hz, so it is visible when its
    // rate takes effect.
    storeCalibration(QStringLiteral("Card A"), 44100);
    // The rows run in order on one open window. Each sets the use flag before the dialog opens,
    // and the box is clicked only when it must change, so both switches and both steady states
    // reach OK.
    const struct {
        const char* name;
        bool useBefore;
        bool check;
        bool useAfter;
    } rows[] = {
        {"off and left off", false, false, false},
        {"switched on", false, true, true},
        {"left on", true, true, true},
        {"switched off", true, false, false},
        {"switched on again", false, true, true},
    };
    frmMeasure* window = frmMeasure::instance();
    window->show();
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        {
            // Signals from the options are blocked while the row's starting state is set, so the
            // window reacts only to the dialog's OK.
            const QSignalBlocker quiet(Options);
            Options->setUseCal(row.useBefore);
            Options->setCalibration(QStringLiteral("Card A"));
        }
        // A row that starts with calibration on has it loaded, as it would be in use before the
        // dialog.
        if (row.useBefore)
            Mixer->LoadCalibration();
        spy->log.clear();
        frmSetup dialog;
        if (dialog.chkUseCal()->isChecked() != row.check)
            dialog.chkUseCal()->click();
        dialog.cmdOK()->click();
        // Deferred deletions run now, so a window scheduled for deletion would be gone before
        // loaded() is asked.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ASSERT_TRUE(frmMeasure::loaded()) << "the measurement window was closed";
        ASSERT_EQ(frmMeasure::instance(), window);
        EXPECT_TRUE(window->isVisible());
        EXPECT_EQ(Options->UseCal(), row.useAfter);
        EXPECT_EQ(window->windowTitle(), row.useAfter ? QStringLiteral("Vemra - Measurement")
                                                      : QStringLiteral("Vemra - Measurement (not calibrated)"));
        EXPECT_EQ(window->sldCh(0)->isEnabled(), row.useAfter) << "the calibrated recording gains";
        EXPECT_TRUE(Recorder->Busy()) << "its input runs again";
        if (row.useAfter) {
            // The calibration loaded is the SoundSys section for Card A.
            EXPECT_EQ(Mixer->calibrationSection(), QStringLiteral("SoundSys\\Card A"));
            EXPECT_EQ(Options->SampleFrequency(), 44100) << "the calibration's rate";
            EXPECT_EQ(window->lstLength()->itemText(0), frmMeasure::LengthText(Player->MinLength(), 44100));
        }
    }
}

// A new rate chosen in the options: the measurement window stays and measures at it from then on.
TEST_F(Setup, ANewRateStartsTheMeasurementWindowAgainAtIt)
{
    frmMeasure* window = frmMeasure::instance();
    window->show();
    // A receiver is picked first so the test can see that choices survive the rate change.
    window->cmdType(ReceiverDualOmni)->click();
    frmSetup dialog;
    // optFs(1) is 44100 Hz, as the OK test shows, while the options start at 48000 Hz.
    dialog.optFs(1)->setChecked(true);
    dialog.cmdOK()->click();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_TRUE(frmMeasure::loaded());
    EXPECT_EQ(Player->PlayFreq(), 44100);
    EXPECT_EQ(window->lstLength()->itemText(0), frmMeasure::LengthText(Player->MinLength(), 44100));
    EXPECT_TRUE(Recorder->Busy());
    EXPECT_EQ(window->receiver(), ReceiverDualOmni) << "the choices made stay";
}

} // namespace

// The file properties dialog: what it shows of the recording, what OK stores (texts, gains, the chosen system
// calibration, the defaults of the next new recording) and that Cancel stores nothing.
#include "core/Globals.h"
#include "core/HelpWindow.h"
#include "core/Settings.h"
#include "core/MessageTexts.h"
#include "core/UiServices.h"
#include "document/Waves.h"
#include "document/clsWave.h"
#include "library/Messages.h"
#include "viewer/frmFileInfo.h"
#include "viewer_fixture.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>

#include <cmath>

using namespace vemra;

namespace {

// Tests of the file properties dialog frmFileInfo, each run against a headless document loaded
// from a response file written just for that test; Recording picks the channel count, stimulus and
// receiver codes and probe distance written into it. The fixture clears the Calibration and
// UserInfo settings and the remembered Last* values before each test, and kills every document
// afterwards, so stored calibrations and remembered entries never carry from one test to the next.
// Helpers find the dialog's widgets by object name, and storeCalibration writes setting pairs in
// the layout the dialog reads. Tests drive the dialog through its buttons or its handlers, then
// check the document, the settings and the scripted message list.
struct Recording {
    int channels = 2;
    std::int16_t stimulus = 2;
    std::int16_t receiver = 2;
    float probeDist = 0;
};

// A decaying two-channel response (channel 2 at half the level) with the given recording information.
QString writeRecording(const QString& name, const Recording& r)
{
    // Every file has 24000 frames, four averages and 21.5 °C; the data page test reads these back
    // as " 24000", " 0.500s" at the 48000 Hz rate it shows, " 4" and " 21.5 °C".
    return viewertest::written(test::ResponseFile(name.toStdString())
                                   .channels(r.channels)
                                   .frames(24000)
                                   .sample(viewertest::decayingNoise)
                                   .stimulus(r.stimulus)
                                   .receiver(r.receiver)
                                   .probeDistance(r.probeDist)
                                   .averages(4)
                                   .temperature(21.5f));
}

class FileInfo : public testing::Test {
protected:
    void SetUp() override
    {
        viewertest::scripted().clear();
        DeleteSetting(QStringLiteral("Calibration"));
        DeleteSetting(QStringLiteral("UserInfo"));
        // OK writes these globals only for a new recording, so zeroing them lets a test read 0 and
        // an empty LastCalID as nothing remembered.
        LastGainExtOut = LastGainExtCha0 = LastGainExtCha1 = 0;
        LastCalID.clear();
    }
    void TearDown() override
    {
        // Posted deferred deletions run at once here, so nothing queued by a dying document
        // outlives the test and meets the next one's cleared settings.
        for (clsWave* wave : WavesSnapshot())
            wave->Die();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // A headless document loaded from a file written with `r`.
    static clsWave& load(const Recording& r, const QString& name = QStringLiteral("info.wav"))
    {
        // EXPECT rather than ASSERT, because the helper must return a reference; a failed load
        // still hands back the document and the test fails later.
        clsWave* wave = WaveByKey(NewWave(false));
        wave->setFileName(writeRecording(name, r));
        EXPECT_TRUE(wave->Valid());
        return *wave;
    }

    static QString text(const frmFileInfo& d, const char* name)
    {
        return d.findChild<QLabel*>(QString::fromLatin1(name))->text();
    }
    static QLineEdit* box(const frmFileInfo& d, const QString& name) { return d.findChild<QLineEdit*>(name); }
    // Boxes 0 to 3 are single-line; the comments box shares the txtUser naming at index 4 but is a
    // QPlainTextEdit, so box() would not find it.
    static QLineEdit* user(const frmFileInfo& d, int i) { return box(d, QStringLiteral("txtUser(%1)").arg(i)); }
    static QLineEdit* gain(const frmFileInfo& d, int i) { return box(d, QStringLiteral("txtGain(%1)").arg(i)); }
    static QPlainTextEdit* comments(const frmFileInfo& d)
    {
        return d.findChild<QPlainTextEdit*>(QStringLiteral("txtUser(4)"));
    }
    static QComboBox* list(const frmFileInfo& d) { return d.findChild<QComboBox*>(QStringLiteral("cmbCali")); }
    static QStringList entries(const frmFileInfo& d)
    {
        QStringList out;
        for (int i = 0; i < list(d)->count(); ++i)
            out << list(d)->itemText(i);
        return out;
    }
    // isHidden reports an explicit hide; most dialogs here are never shown, where isVisible would
    // be false for every widget alike.
    static bool hidden(const frmFileInfo& d, const char* name)
    {
        return d.findChild<QWidget*>(QString::fromLatin1(name))->isHidden();
    }

    // A stored system calibration: codes, then channel 1's and channel 2's gains for bands 2..8.
    static void storeCalibration(int i, const QString& desc, int stimulus, int receiver, float first)
    {
        // Each value is first plus k times 0.25 for k = 0 to 13: k 0..6 are channel 1's bands
        // 2..8, k 7..13 channel 2's. For first = -2.0 the string is "2;2;-2.00;-1.75;...;1.25;".
        QString data = QStringLiteral("%1;%2;").arg(stimulus).arg(receiver);
        for (int k = 0; k < 14; ++k)
            data += QString::number(first + k * 0.25, 'f', 2) + QLatin1Char(';');
        SaveSetting(QStringLiteral("Calibration"), QStringLiteral("%1CalDesc").arg(i), desc);
        SaveSetting(QStringLiteral("Calibration"), QStringLiteral("%1CalData").arg(i), data);
    }
};

TEST_F(FileInfo, DataPageShowsTheRecording)
{
    // Stimulus 6 with receiver 5 shows the probe row; the 12.0 distance is shown as " 12.0 mm".
    clsWave& wave = load({2, 6, 5, 12.0f});
    frmFileInfo d(wave.Key());
    EXPECT_EQ(d.windowTitle(), QStringLiteral("File Properties - ") + wave.FileName());
    EXPECT_EQ(text(d, "lblData(1)"), QStringLiteral(" 2"));
    EXPECT_EQ(text(d, "lblData(2)"), QStringLiteral(" 48000"));
    EXPECT_EQ(text(d, "lblData(3)"), QStringLiteral(" 24000"));
    EXPECT_EQ(text(d, "lblData(4)"), QStringLiteral(" 0.500s"));
    // Shown values carry a leading blank; for a negative value the minus sign takes that place, as
    // the minimum's checks show.
    EXPECT_EQ(text(d, "lblData(5)"), QStringLiteral(" %1").arg(wave.MaxDataValue(0)));
    ASSERT_LT(wave.MinDataValue(0), 0);
    EXPECT_EQ(text(d, "lblData(6)"), QString::number(wave.MinDataValue(0))); // the minus sign in the blank's place
    EXPECT_EQ(text(d, "lblData(8)"), QString::number(wave.MinDataValue(1)));
    EXPECT_FALSE(hidden(d, "lblData(7)"));
    EXPECT_EQ(text(d, "lblVemra(1)"), QStringLiteral(" 4"));
    EXPECT_EQ(text(d, "lblVemra(2)"), QStringLiteral(" External Sweep"));
    EXPECT_EQ(text(d, "lblVemra(3)"), QStringLiteral(" Omni-omni-directional, probe"));
    EXPECT_EQ(text(d, "lblVemra(5)"), QStringLiteral(" 21.5 \u00B0C"));
    EXPECT_EQ(text(d, "lblVemra(12)"), QLatin1Char(' ') + wave.DateTime());
    EXPECT_FALSE(hidden(d, "lblVemra(4)"));
    EXPECT_EQ(text(d, "lblInfo(11)"), QStringLiteral("Probe seperation: "));
    EXPECT_EQ(text(d, "lblVemra(4)"), QStringLiteral(" 12.0 mm"));
    EXPECT_EQ(d.currentPage(), 0);
    EXPECT_FALSE(hidden(d, "fraTabs(0)"));
    EXPECT_TRUE(hidden(d, "fraTabs(1)"));
    // The tab argument counts from one: tab 2 shows page index 1; a second click on the page
    // already shown changes nothing.
    d.TabStrip1_Click(2);
    EXPECT_TRUE(hidden(d, "fraTabs(0)"));
    EXPECT_FALSE(hidden(d, "fraTabs(1)"));
    d.TabStrip1_Click(2); // the page already shown: nothing
    EXPECT_EQ(d.currentPage(), 1);
}

TEST_F(FileInfo, OneChannelReflectionIndexAndPlainReceivers)
{
    {
        // With one channel the second channel's maximum and minimum rows are hidden; receiver 6
        // labels its distance "Probe distance" and shows 0.25 as " 250 mm".
        clsWave& wave = load({1, 4, 6, 0.25f}, QStringLiteral("ri.wav"));
        frmFileInfo d(wave.Key());
        EXPECT_TRUE(hidden(d, "lblData(7)"));
        EXPECT_TRUE(hidden(d, "lblData(8)"));
        EXPECT_EQ(text(d, "lblInfo(11)"), QStringLiteral("Probe distance: "));
        EXPECT_EQ(text(d, "lblVemra(4)"), QStringLiteral(" 250 mm"));
        EXPECT_EQ(text(d, "lblVemra(2)"), QStringLiteral(" External Impulse"));
    }
    const struct {
        std::int16_t stimulus, receiver;
        const char* stimulusText;
        const char* receiverText;
    } rows[] = {{1, 0, " Internal MLS", " Omni-directional"},
                {5, 1, " Internal Sweep", " Omni-bi-directional, switched"},
                {2, 3, " External MLS", " Omni-directional and bi-directional"},
                {3, 4, " External Noise", " Measurement head"},
                {9, 7, " Unknown", " Unknown"}};
    // Every row gives a 3.0 distance, yet the distance row stays hidden: none of these receivers
    // shows one. Codes 9 and 7 fall outside the known lists and read " Unknown".
    for (const auto& row : rows) {
        SCOPED_TRACE(row.stimulusText);
        clsWave& wave = load({2, row.stimulus, row.receiver, 3.0f});
        frmFileInfo d(wave.Key());
        EXPECT_EQ(text(d, "lblVemra(2)"), QString::fromLatin1(row.stimulusText));
        EXPECT_EQ(text(d, "lblVemra(3)"), QString::fromLatin1(row.receiverText));
        EXPECT_TRUE(hidden(d, "lblVemra(4)"));
        EXPECT_TRUE(hidden(d, "lblInfo(11)"));
    }
}

// In these five rows the output gain row and channel 2's gain row are never shown together:
// stimuli 1 and 5 show the output gain and hide channel 2's, the others do the reverse.
TEST_F(FileInfo, GainRowsFollowStimulusAndReceiver)
{
    const struct {
        std::int16_t stimulus, receiver;
        bool output, channel2;
    } rows[] = {{6, 2, false, true}, {1, 0, true, false}, {3, 0, false, true}, {5, 1, true, false}, {2, 5, false, true}};
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::Message() << "stimulus " << row.stimulus << ", receiver " << row.receiver);
        clsWave& wave = load({2, row.stimulus, row.receiver, 0});
        frmFileInfo d(wave.Key());
        for (const char* name : {"lblGain(102)", "txtGain(0)", "lblGain(0)"})
            EXPECT_EQ(hidden(d, name), !row.output) << name;
        for (const char* name : {"lblGain(104)", "txtGain(2)", "lblGain(2)"})
            EXPECT_EQ(hidden(d, name), !row.channel2) << name;
    }
}

TEST_F(FileInfo, OkStoresTextsAndGainsAndResetsTheCaches)
{
    // An omni-omni probe: its lateral fraction is cached with the channel gains of its first computation. The second
    // capsule's channel holds the first one's sound at half the level: its gain 6 dB below matches them, and the new
    // gains leave them 0.5 dB apart, still a probe whose difference is a gradient (a value, not -1). The sound's signs
    // repeat every 11 samples: the 4 kHz octave holds it (at 1 kHz, the rounding of the half level would outweigh it).
    clsWave& wave = load({2, 2, 5, 12.0f});
    wave.setProject(QStringLiteral("Old"));
    // The second channel holds the first at half the level, so a -6 dB internal gain brings the
    // two capsules together for the cached lateral fraction.
    wave.setGainIntCha(1, -6.0f);
    // Cleared so that the Changed check after OK can only pass if OK itself marked the document.
    wave.setChanged(false);
    // This first computation caches LF with the gains in force now; the comparison below shows
    // whether OK dropped that cache.
    const float lfBefore = wave.LF(8);
    ASSERT_GT(lfBefore, 0.0f);

    frmFileInfo d(wave.Key());
    // Boxes show texts behind a leading blank; OK strips it again, as " Concert hall" stored as
    // "Concert hall" shows.
    EXPECT_EQ(user(d, 0)->text(), QStringLiteral(" Old"));
    EXPECT_EQ(text(d, "lblGain(2)"), QStringLiteral("-6.0"));
    // The label shows channel 2's internal gain, the box its external one: gain box 1 feeds
    // GainExtCha(0), box 2 GainExtCha(1), box 0 being the output row.
    EXPECT_EQ(gain(d, 2)->text(), QStringLiteral("0.0"));
    user(d, 0)->setText(QStringLiteral(" Concert hall"));
    user(d, 2)->setText(QStringLiteral(" A. Engineer"));
    comments(d)->setPlainText(QStringLiteral(" line one\nline two"));
    gain(d, 1)->setText(QStringLiteral("0.3"));
    gain(d, 2)->setText(QStringLiteral("-0.2"));
    d.findChild<QPushButton*>(QStringLiteral("cmdOK"))->click();

    EXPECT_TRUE(d.ResultOK);
    EXPECT_TRUE(viewertest::scripted().messages.empty());
    EXPECT_EQ(wave.Project(), QStringLiteral("Concert hall"));
    EXPECT_EQ(wave.Engineer(), QStringLiteral("A. Engineer"));
    EXPECT_EQ(wave.Comments(), QStringLiteral("line one\nline two"));
    EXPECT_FLOAT_EQ(wave.GainExtCha(0), 0.3f);
    EXPECT_FLOAT_EQ(wave.GainExtCha(1), -0.2f);
    EXPECT_TRUE(wave.Changed());
    EXPECT_TRUE(wave.ValidInfo());
    EXPECT_EQ(wave.CalID(), QString()); // the document's own (empty) calibration name stays chosen
    // Not a new recording: nothing is remembered for the next one.
    EXPECT_FALSE(HasSetting(QStringLiteral("UserInfo"), QStringLiteral("Project")));
    EXPECT_FLOAT_EQ(LastGainExtCha0, 0.0f);

    // The cached value was dropped: it now agrees with a fresh document carrying the same gains.
    const float lfAfter = wave.LF(8);
    ASSERT_GT(lfAfter, 0.0f);
    // A value unchanged from before would mean OK left the cached fraction in place.
    EXPECT_NE(lfAfter, lfBefore);
    clsWave& fresh = load({2, 2, 5, 12.0f}, QStringLiteral("fresh.wav"));
    fresh.setGainIntCha(1, -6.0f);
    fresh.setGainExtCha(0, 0.3f);
    fresh.setGainExtCha(1, -0.2f);
    EXPECT_FLOAT_EQ(lfAfter, fresh.LF(8));
}

TEST_F(FileInfo, OkWithoutChangesStillMarksTheDocumentChanged)
{
    // Default Recording: two channels, external MLS, dual omni, no probe distance.
    clsWave& wave = load({});
    wave.setChanged(false);
    frmFileInfo d(wave.Key());
    d.cmdOK_Click();
    EXPECT_TRUE(wave.Changed());
}

TEST_F(FileInfo, CancelChangesNothing)
{
    clsWave& wave = load({});
    // Marked new, so OK would have remembered the entries; Cancel must leave the settings and
    // Last* values as SetUp left them.
    wave.setNewRecording(true);
    wave.setProject(QStringLiteral("Kept"));
    wave.setChanged(false);
    frmFileInfo d(wave.Key());
    user(d, 0)->setText(QStringLiteral(" Other"));
    gain(d, 1)->setText(QStringLiteral("9.0"));
    d.findChild<QPushButton*>(QStringLiteral("cmdCancel"))->click();
    EXPECT_FALSE(d.ResultOK);
    EXPECT_EQ(wave.Project(), QStringLiteral("Kept"));
    EXPECT_FLOAT_EQ(wave.GainExtCha(0), 0.0f);
    EXPECT_FALSE(wave.Changed());
    EXPECT_FALSE(wave.ValidInfo());
    EXPECT_FALSE(HasSetting(QStringLiteral("UserInfo"), QStringLiteral("Project")));
    EXPECT_FLOAT_EQ(LastGainExtCha0, 0.0f);
}

TEST_F(FileInfo, CalibrationListComesFromTheStoredCalibrations)
{
    // Document: external MLS (2) with a dual omni (2).
    storeCalibration(0, QStringLiteral("Hall mics"), 2, 2, 1.0f);
    storeCalibration(1, QStringLiteral("Other receiver"), 2, 0, 5.0f);
    // Entry 2 is missing: a gap.
    SaveSetting(QStringLiteral("Calibration"), QStringLiteral("3CalDesc"), QStringLiteral("Garbled"));
    SaveSetting(QStringLiteral("Calibration"), QStringLiteral("3CalData"), QStringLiteral("x;2;1.00;"));
    storeCalibration(4, QStringLiteral("Studio"), 2, 2, -2.0f);
    storeCalibration(5, QStringLiteral("Beyond the count"), 2, 2, 0.0f); // a count too small hides nothing
    // The count carries a leading blank, and is only 5 although entry 5 exists; that entry is
    // listed all the same.
    SaveSetting(QStringLiteral("Calibration"), QStringLiteral("Count"), QStringLiteral(" 5"));

    clsWave& wave = load({});
    wave.setNewRecording(true);
    {
        frmFileInfo d(wave.Key());
        EXPECT_TRUE(viewertest::scripted().messages.empty());
        // Entry 1's receiver code 0 differs from the document's 2, the gap at 2 is skipped and
        // entry 3's non-numeric stimulus code drops it; "Not Calibrated" comes last.
        EXPECT_EQ(entries(d), (QStringList{"Hall mics", "Studio", "Beyond the count", "Not Calibrated"}));
        EXPECT_EQ(list(d)->currentText(), QStringLiteral("Not Calibrated")); // nothing chosen last
        list(d)->setCurrentIndex(1);
        d.cmdOK_Click();
    }
    EXPECT_EQ(wave.CalID(), QStringLiteral("Studio"));
    EXPECT_TRUE(wave.Calibrated());
    for (int b = 2; b <= 8; ++b) {
        SCOPED_TRACE(b);
        // For "Studio" (first -2.0), band 2 reads k = 0 for channel 1, -2.0, and k = 7 for channel
        // 2, -0.25.
        EXPECT_NEAR(wave.GainCalCh1(b), -2.0 + (b - 2) * 0.25, 1e-6);
        EXPECT_NEAR(wave.GainCalCh2(b), -2.0 + (b + 5) * 0.25, 1e-6);
    }
    EXPECT_EQ(LastCalID, QStringLiteral("Studio"));

    // The calibration is gone from the store: the document's name is still offered, and OK keeps its gains.
    DeleteSetting(QStringLiteral("Calibration"));
    {
        frmFileInfo d(wave.Key());
        // With no stored entries, "Not Calibrated" is listed first and the document's own
        // calibration name after it, still selected.
        EXPECT_EQ(entries(d), (QStringList{"Not Calibrated", "Studio"}));
        EXPECT_EQ(list(d)->currentText(), QStringLiteral("Studio"));
        d.cmdOK_Click();
    }
    EXPECT_NEAR(wave.GainCalCh1(2), -2.0, 1e-6);

    // "Not Calibrated" clears all fourteen gains.
    {
        frmFileInfo d(wave.Key());
        // Index 0 is now "Not Calibrated", as the list just above showed.
        list(d)->setCurrentIndex(0);
        d.cmdOK_Click();
    }
    EXPECT_FALSE(wave.Calibrated());
    for (int b = 2; b <= 8; ++b) {
        EXPECT_EQ(wave.GainCalCh1(b), 0.0f);
        EXPECT_EQ(wave.GainCalCh2(b), 0.0f);
    }
}

TEST_F(FileInfo, AGarbledCountHidesNoCalibration)
{
    storeCalibration(0, QStringLiteral("Hall mics"), 2, 2, 1.0f);
    // Empty, non-numeric, negative, zero and huge counts all still list entry 0 first; only the
    // first two entries are compared.
    for (const char* count : {"", "abc", "-3", "0", "1e9"}) {
        SCOPED_TRACE(count);
        SaveSetting(QStringLiteral("Calibration"), QStringLiteral("Count"), QString::fromLatin1(count));
        clsWave& wave = load({});
        frmFileInfo d(wave.Key());
        EXPECT_EQ(entries(d).mid(0, 2), (QStringList{"Hall mics", "Not Calibrated"}));
    }
}

TEST_F(FileInfo, GarbledCalibrationDataLeavesTheGainsAlone)
{
    SaveSetting(QStringLiteral("Calibration"), QStringLiteral("Count"), QStringLiteral("1"));
    SaveSetting(QStringLiteral("Calibration"), QStringLiteral("0CalDesc"), QStringLiteral("Short"));
    // Two gains instead of fourteen: OK reports one error, writes no calibration gain, and leaves
    // gain 3 at the 7.0 set here.
    SaveSetting(QStringLiteral("Calibration"), QStringLiteral("0CalData"), QStringLiteral("2;2;1.00;2.00;"));
    clsWave& wave = load({});
    wave.setGainCalCh1(3, 7.0f);
    frmFileInfo d(wave.Key());
    ASSERT_EQ(list(d)->itemText(0), QStringLiteral("Short"));
    list(d)->setCurrentIndex(0);
    d.cmdOK_Click();
    ASSERT_EQ(viewertest::scripted().messages.size(), 1u); // reported under the OK's name
    EXPECT_TRUE(viewertest::scripted().messages[0].text.contains(QStringLiteral("Info_cmdOK")));
    EXPECT_TRUE(d.ResultOK);
    EXPECT_FLOAT_EQ(wave.GainCalCh1(2), 0.0f);
    EXPECT_FLOAT_EQ(wave.GainCalCh1(3), 7.0f);
    // OK stopped at the bad data before it marked the information valid, though ResultOK is set.
    EXPECT_FALSE(wave.ValidInfo());
}

TEST_F(FileInfo, GainThatIsNotANumberIsReportedAndStopsOk)
{
    clsWave& wave = load({});
    frmFileInfo d(wave.Key());
    user(d, 0)->setText(QStringLiteral(" Written"));
    // Not a number: the project text, written before the gains, is stored; the steps after the
    // failing one are not.
    gain(d, 1)->setText(QStringLiteral("loud"));
    d.cmdOK_Click();
    ASSERT_EQ(viewertest::scripted().messages.size(), 1u);
    EXPECT_TRUE(viewertest::scripted().messages[0].text.contains(QStringLiteral("Info_cmdOK")));
    EXPECT_TRUE(d.ResultOK);
    EXPECT_EQ(wave.Project(), QStringLiteral("Written")); // written before the failing step
    EXPECT_FALSE(wave.ValidInfo());
}

TEST_F(FileInfo, NewRecordingsRememberTheLastEntries)
{
    storeCalibration(0, QStringLiteral("Hall mics"), 2, 2, 1.0f);
    SaveSetting(QStringLiteral("Calibration"), QStringLiteral("Count"), QStringLiteral("1"));

    clsWave& first = load({});
    first.setNewRecording(true);
    {
        frmFileInfo d(first.Key());
        // Nothing is remembered yet after SetUp, so the project box holds only its leading blank.
        EXPECT_EQ(user(d, 0)->text(), QStringLiteral(" "));
        user(d, 0)->setText(QStringLiteral(" Opera"));
        user(d, 3)->setText(QStringLiteral(" (c) us"));
        gain(d, 1)->setText(QStringLiteral("10.0"));
        gain(d, 2)->setText(QStringLiteral("12.5"));
        list(d)->setCurrentIndex(0);
        d.cmdOK_Click();
    }
    EXPECT_EQ(GetSetting(QStringLiteral("UserInfo"), QStringLiteral("Project")), QStringLiteral("Opera"));
    EXPECT_EQ(GetSetting(QStringLiteral("UserInfo"), QStringLiteral("Copyright")), QStringLiteral("(c) us"));
    EXPECT_FLOAT_EQ(LastGainExtCha0, 10.0f);
    EXPECT_FLOAT_EQ(LastGainExtCha1, 12.5f);
    EXPECT_EQ(LastCalID, QStringLiteral("Hall mics"));

    clsWave& second = load({}, QStringLiteral("second.wav"));
    second.setNewRecording(true);
    frmFileInfo d(second.Key());
    // A second new recording starts from what the first one's OK remembered, calibration choice
    // included.
    EXPECT_EQ(user(d, 0)->text(), QStringLiteral(" Opera"));
    EXPECT_EQ(user(d, 3)->text(), QStringLiteral(" (c) us"));
    EXPECT_EQ(gain(d, 1)->text(), QStringLiteral("10.0"));
    EXPECT_EQ(gain(d, 2)->text(), QStringLiteral("12.5"));
    EXPECT_EQ(list(d)->currentText(), QStringLiteral("Hall mics"));

    // Once confirmed, the recording shows its own values again.
    d.cmdOK_Click();
    second.setProject(QStringLiteral("Own"));
    // After its OK the recording no longer takes the remembered " Opera"; its own project text is
    // shown.
    frmFileInfo again(second.Key());
    EXPECT_EQ(user(again, 0)->text(), QStringLiteral(" Own"));
}

TEST_F(FileInfo, EnterMovesToTheNextBoxAndHelpOpensItsPage)
{
    clsWave& wave = load({});
    frmFileInfo d(wave.Key());
    d.show();
    // Made active so the key clicks and focus changes below reach the dialog as typing would.
    QApplication::setActiveWindow(&d);
    user(d, 1)->setFocus();
    QTest::keyClick(user(d, 1), Qt::Key_Return);
    EXPECT_TRUE(user(d, 2)->hasFocus());
    EXPECT_TRUE(d.isVisible()); // the Enter went to the box, not to OK
    // A box that takes the focus offers its whole text for overtyping.
    gain(d, 1)->setText(QStringLiteral("12.5"));
    // Deselected first, so a full selection afterwards can only come from taking the focus.
    gain(d, 1)->deselect();
    gain(d, 1)->setFocus();
    QCoreApplication::processEvents();
    EXPECT_EQ(gain(d, 1)->selectedText(), QStringLiteral("12.5"));
    d.findChild<QPushButton*>(QStringLiteral("cmdHelp"))->click();
    // The help button opens the page for context 10.
    EXPECT_EQ(HelpWindow::instance()->currentPage(), HelpPageForContext(10));
    HelpWindow::instance()->hide();
    d.cmdCancel_Click();
}

TEST_F(FileInfo, MissingDocumentIsReportedAndNothingIsStored)
{
    // No document has this key: opening reports InfoFormLoad, and OK then reports Info_cmdOK and
    // stores nothing.
    frmFileInfo d(QStringLiteral("no such key"));
    ASSERT_EQ(viewertest::scripted().messages.size(), 1u);
    EXPECT_TRUE(viewertest::scripted().messages[0].text.contains(QStringLiteral("InfoFormLoad")));
    d.cmdOK_Click();
    ASSERT_EQ(viewertest::scripted().messages.size(), 2u);
    EXPECT_TRUE(viewertest::scripted().messages[1].text.contains(QStringLiteral("Info_cmdOK")));
    EXPECT_FALSE(HasSetting(QStringLiteral("UserInfo"), QStringLiteral("Project")));
}

TEST_F(FileInfo, AFileGoneSinceOpeningIsSaidWithItsMessageAndTheRestStillShows)
{
    // Without a stored date the page shows the file's time of last writing, which needs the file.
    clsWave& wave = load({});
    // A zero time means no stored date, so the page needs the file's time of last writing, and the
    // file is then deleted.
    ASSERT_EQ(wave.header().info.time, 0);
    wave.setProject(QStringLiteral("Hall"));
    wave.setGainExtCha(0, 4.5f);
    wave.setChanged(false);
    ASSERT_TRUE(QFile::remove(wave.FileName()));

    frmFileInfo d(wave.Key());
    ASSERT_EQ(viewertest::scripted().messages.size(), 1u);
    const MessageRequest& said = viewertest::scripted().messages[0];
    // The message is the CannotRead text, a line break and the path with native separators; the
    // title and help context carry the same code.
    EXPECT_EQ(said.text, MessageText(msg::CannotRead) + QLatin1Char('\n') + QDir::toNativeSeparators(wave.FileName()));
    EXPECT_EQ(said.title, QStringLiteral("Vemra - error (%1)").arg(msg::CannotRead));
    EXPECT_EQ(said.helpContext, msg::CannotRead);
    EXPECT_EQ(text(d, "lblVemra(12)"), QString());
    // Everything after the date was still filled in, so OK stores the document's own texts and gains back.
    EXPECT_EQ(user(d, 0)->text(), QStringLiteral(" Hall"));
    EXPECT_EQ(gain(d, 1)->text(), QStringLiteral("4.5"));
    d.cmdOK_Click();
    // Still one message: OK adds none and writes back the document's own values.
    EXPECT_EQ(viewertest::scripted().messages.size(), 1u);
    EXPECT_EQ(wave.Project(), QStringLiteral("Hall"));
    EXPECT_FLOAT_EQ(wave.GainExtCha(0), 4.5f);
}

// Opens the dialog through a viewer window's menu instead of constructing it directly.
class FileInfoMenu : public viewertest::ViewerWindow {};

TEST_F(FileInfoMenu, PropertiesOpensTheDialogAndEnablesSave)
{
    frmView* w = open(writeRecording(QStringLiteral("menu.wav"), {}));
    ASSERT_TRUE(w->menuItem(QStringLiteral("mnFileInfo"))->isEnabled());
    QString title;
    // Triggering the menu item blocks in the modal dialog; this timer fires inside that loop,
    // records the title and presses OK. With no modal frmFileInfo the title stays empty and the
    // check fails.
    QTimer::singleShot(0, [&] {
        if (auto* d = qobject_cast<frmFileInfo*>(QApplication::activeModalWidget())) {
            title = d->windowTitle();
            d->cmdOK_Click();
        }
    });
    w->menuItem(QStringLiteral("mnFileInfo"))->trigger();
    EXPECT_EQ(title, QStringLiteral("File Properties - ") + w->WaveFile()->FileName());
    // Closing the dialog with OK marks the information valid and enables saving.
    EXPECT_TRUE(w->WaveFile()->ValidInfo());
    EXPECT_TRUE(w->menuItem(QStringLiteral("mnFileSave"))->isEnabled());
}

} // namespace

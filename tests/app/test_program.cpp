#include "app/VemraGlobal.h"
#include "audio/AudioGlobals.h"
#include "audio/clsPlayer.h"
#include "library/Messages.h"
#include "core/Globals.h"
#include "core/ProgramHooks.h"
#include "core/Settings.h"
#include "core/UiServices.h"
#include "core/clsMRUlist.h"
#include "core/clsOptions.h"
#include "core/frmStartup.h"
#include "document/Waves.h"
#include "document/clsWave.h"
#include "audio/frmMeasure.h"
#include "graphs/frmParameters.h"
#include "support/ResponseFile.h"
#include "support/settings_faults.h"
#include "viewer/frmView.h"
#include "viewer/frmdBRange.h"
#include "viewer/frmWaterProp.h"
#include "viewer/frmWaterfall.h"
#include "core/HelpWindow.h"
#include "program_fixture.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QLockFile>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <gtest/gtest.h>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <memory>
#include <set>

using namespace vemra;
using namespace programtest;

namespace {

// A document window that answers the save question as told.
class ScriptedViewer : public WaveViewer {
public:
    explicit ScriptedViewer(bool answer) : answer_(answer) {}
    // The window goes away with its unloading, as a real one does.
    void unload() override { delete this; }
    bool quitFile() override { return answer_; }

private:
    bool answer_;
};

// A decaying response the document, its table and its waterfall can all work on.
QString decayFile()
{
    return QString::fromStdString(test::ResponseFile("decay.wav")
                                      .rate(48000)
                                      .frames(24000)
                                      .sample([](std::int64_t i, int) {
                                          return 20000.0 * std::exp(-double(i) / 2400.0) * ((i * 7919) % 11 < 5 ? 1 : -1);
                                      })
                                      .write());
}

} // namespace

TEST(CommandLineTest, SwitchesAreWholeArgumentsInAnyCase)
{
    const struct {
        const char* name;
        QStringList args;
        bool debug, longSignals, feature;
        const char* file;
    } rows[] = {
        {"debug only", {"/debug"}, true, false, false, ""},
        {"quoted name then long", {"\"/data/big hall.wav\"", "/LONG"}, false, true, false, "/data/big hall.wav"},
        {"debug twice", {"/DEBUG", "/DEBUG"}, true, false, false, "/DEBUG"},
        {"switch inside a path", {"/home/u/debug/x.wav"}, false, false, false, "/home/u/debug/x.wav"},
        {"all three", {"/Feature", "/long", "/Debug", "x.wav", "y.wav"}, true, true, true, "x.wav"},
        {"inner quotes stay", {" a\"b.wav "}, false, false, false, "a\"b.wav"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const CommandLine line = ParseCommandLine(row.args);
        EXPECT_EQ(line.debug, row.debug);
        EXPECT_EQ(line.longSignals, row.longSignals);
        EXPECT_EQ(line.feature, row.feature);
        EXPECT_EQ(line.fileName, QString::fromUtf8(row.file));
    }
}

TEST(DecimalSymbol, ComesBackAsOneInCommonLocales)
{
    for (const QLocale& locale : {QLocale::c(), QLocale(QLocale::German, QLocale::Germany),
                                  QLocale(QLocale::French, QLocale::France), QLocale(QLocale::English)}) {
        SCOPED_TRACE(locale.name().toStdString());
        QLocale::setDefault(locale);
        EXPECT_TRUE(DecimalSymbolTest());
    }
    QLocale::setDefault(QLocale::c());
}

TEST_F(ProgramTest, StartsWithOneDocumentAndTheDebugSwitch)
{
    ASSERT_TRUE(Main({QStringLiteral("/debug")}));
    EXPECT_TRUE(DebugMode);
    EXPECT_FALSE(LongSignals);
    ASSERT_NE(Options, nullptr);
    ASSERT_NE(MRUlist, nullptr);
    EXPECT_EQ(WaveCount(), 1);
    EXPECT_TRUE(scripted().messages.empty()); // no decimal-symbol conflict, nothing else to say
    EXPECT_TRUE(ExitProgramHook != nullptr);

    ExitVemra();
    EXPECT_TRUE(scripted().messages.empty()); // the splash and nothing else: no question
    EXPECT_EQ(WaveCount(), 0);
    EXPECT_EQ(Options, nullptr);
    EXPECT_EQ(MRUlist, nullptr);
}

// In the running program Return on a focused button presses it, also in a dialog without a default button: the dB
// range dialog's OK takes the typed range and closes the dialog.
TEST_F(ProgramTest, ReturnOnTheFocusedOkOfTheDbRangeDialogClosesIt)
{
    ASSERT_TRUE(Main({decayFile()}));
    frmView* view = documentWindow(1);
    ASSERT_TRUE(view && view->WaveFile() && view->WaveFile()->Valid());
    view->mnViewItem_Click(2); // a dB view
    bool answered = false, closed = false;
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<frmdBRange*>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        answered = true;
        EXPECT_TRUE(QTest::qWaitForWindowActive(dialog));
        dialog->txtRange()->setText(QStringLiteral("45"));
        dialog->cmdOK()->setFocus();
        QTest::keyClick(dialog->cmdOK(), Qt::Key_Return);
        closed = !dialog->isVisible();
        if (!closed)
            dialog->reject();
    });
    view->ChangeRange();
    ASSERT_TRUE(answered);
    EXPECT_TRUE(closed);
    EXPECT_FLOAT_EQ(view->WaveFile()->dBRange(), 45.0f);
}

TEST_F(ProgramTest, StartUpMakesTheSoundObjectsAndExitReleasesThem)
{
    ASSERT_TRUE(Main({}));
    ASSERT_NE(Mixer, nullptr);
    ASSERT_NE(Recorder, nullptr);
    ASSERT_NE(Player, nullptr);
    // A document that plays takes the player's lock through the hooks.
    ASSERT_TRUE(LockPlayerHook && UnlockPlayerHook && PlayerRateHook);
    EXPECT_EQ(LockPlayerHook(), 0);
    EXPECT_TRUE(Player->Busy());
    EXPECT_EQ(LockPlayerHook(), msg::BusyPlaying);
    UnlockPlayerHook();
    EXPECT_FALSE(Player->Busy());
    EXPECT_EQ(PlayerRateHook(), Player->PlayFreq());
    ExitVemra();
    EXPECT_EQ(Mixer, nullptr);
    EXPECT_EQ(Player, nullptr);
}

TEST_F(ProgramTest, ASecondInstanceShowsMessage1007AndEnds)
{
    QLockFile other(InstanceLockPath());
    other.setStaleLockTime(0);
    ASSERT_TRUE(other.tryLock(0));
    EXPECT_FALSE(Main({}));
    ASSERT_EQ(scripted().messages.size(), 1u);
    EXPECT_EQ(scripted().messages[0].text, QStringLiteral("Vemra is already running!"));
    EXPECT_EQ(scripted().messages[0].title, QStringLiteral("Vemra"));
    EXPECT_EQ(scripted().messages[0].icon, MsgIcon::Information);
    EXPECT_EQ(Options, nullptr); // nothing was created
    EXPECT_EQ(WaveCount(), 0);
    other.unlock();
    EXPECT_TRUE(AcquireInstanceLock());
}

TEST_F(ProgramTest, ExitWithMoreThanTwoWindowsAsksAndNoClosesNothing)
{
    ASSERT_TRUE(Main({}));
    std::vector<QPointer<QWidget>> windows;
    for (int i = 0; i < 3; ++i) {
        windows.emplace_back(new QWidget);
        windows.back()->show();
    }
    scripted().messages.clear();
    scripted().messageAnswers = {MsgResult::No};
    ExitVemra();
    ASSERT_EQ(scripted().messages.size(), 1u);
    EXPECT_EQ(scripted().messages[0].text, QStringLiteral("Close all windows and exit?"));
    EXPECT_EQ(scripted().messages[0].buttons, MsgButtons::YesNo);
    EXPECT_EQ(scripted().messages[0].icon, MsgIcon::Question);
    flushDeletes();
    for (const auto& w : windows)
        EXPECT_TRUE(w && w->isVisible());
    EXPECT_EQ(WaveCount(), 1);
    EXPECT_NE(Options, nullptr);

    // The refusal cleared the guard: the next request asks again, and Yes closes everything.
    scripted().messageAnswers = {MsgResult::Yes};
    ExitVemra();
    EXPECT_EQ(scripted().messages.size(), 2u);
    flushDeletes();
    for (const auto& w : windows)
        EXPECT_TRUE(w.isNull());
    EXPECT_EQ(WaveCount(), 0);
    EXPECT_EQ(Options, nullptr);
}

TEST_F(ProgramTest, ACancelledSaveQuestionStopsTheExitAfterTheDocumentsBefore)
{
    ASSERT_TRUE(Main({}));
    const QString first = WaveAt(1)->Key();
    // The next two documents get windows; the first of them (the second document) refuses to close.
    int made = 0;
    clsWave::setViewerFactory([&](clsWave&) -> WaveViewer* { return new ScriptedViewer(made++ != 0); });
    const QString second = NewWave();
    const QString third = NewWave();
    ExitVemra();
    EXPECT_EQ(FindWaveByKey(first), 0);
    EXPECT_EQ(FindWaveByKey(second), 1);
    EXPECT_EQ(FindWaveByKey(third), 2);
    EXPECT_NE(Options, nullptr); // the program goes on
}

TEST_F(ProgramTest, AnOpenChildWindowRefusesTheExitSilently)
{
    ASSERT_TRUE(Main({}));
    QWidget child;
    WaveAt(1)->setChildWindow(&child);
    ExitVemra();
    EXPECT_EQ(WaveCount(), 1);
    EXPECT_TRUE(scripted().messages.empty());
    WaveAt(1)->setChildWindow(nullptr);
}

TEST_F(ProgramTest, GarbageInTheSettingsFileStillStarts)
{
    ReloadSettings();
    const QString path = SettingsFilePath();
    QDir().mkpath(QFileInfo(path).absolutePath());
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write("[Setup]\nSampleFrequency=abc\nTemperature=,,,\n\x01\x02garbage\n[MRUfiles\n0=\"unterminated\n"
                "[General]\nWindowState=99999999\n");
    }
    ReloadSettings();
    ASSERT_TRUE(Main({}));
    ASSERT_NE(Options, nullptr);
    EXPECT_EQ(Options->SampleFrequency(), 48000);
    EXPECT_EQ(Options->Temperature(), 20.0f);
    EXPECT_EQ(ViewWindowState, 0);
    EXPECT_EQ(WaveCount(), 1);
    QFile::remove(path);
    ReloadSettings();
}

TEST_F(ProgramTest, AnUnwritableSettingsFolderStillStarts)
{
    ReloadSettings();
    const QString folder = QFileInfo(SettingsFilePath()).absolutePath();
    const QString aside = folder + QStringLiteral(".aside");
    QDir().rename(folder, aside);
    {
        QFile blocker(folder);
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    }
    ReloadSettings();
    EXPECT_TRUE(Main({}));
    EXPECT_NE(Options, nullptr);
    EXPECT_EQ(WaveCount(), 1);
    EXPECT_TRUE(scripted().messages.empty());
    ExitVemra();
    EXPECT_EQ(Options, nullptr);
    QFile::remove(folder);
    QDir().rename(aside, folder);
    ReloadSettings();
}

namespace {

// The program has ended as its exit ends it: no options, the instance lock free for the next start, and the
// recent files (set before the exit) in the settings file.
void expectEndedAndStored(const QString& recentFile)
{
    EXPECT_EQ(Options, nullptr);
    EXPECT_EQ(MRUlist, nullptr);
    QLockFile next(InstanceLockPath());
    EXPECT_TRUE(next.tryLock(0)) << "the lock is still held";
    next.unlock();
    EXPECT_TRUE(test::FileBytes(SettingsFilePath()).contains(("0=" + recentFile + "\n").toUtf8()));
}

// Answers the waterfall's properties, asked in a loop of their own on the new window's first tick.
struct WaterfallPropertiesAnswer {
    WaterfallPropertiesAnswer()
    {
        QObject::connect(&timer, &QTimer::timeout, [] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* waterfall = qobject_cast<frmWaterfall*>(w))
                    if (frmWaterProp* dialog = waterfall->propertiesDialog(); dialog && dialog->isVisible())
                        dialog->cmdOK->click();
        });
        timer.start(5);
    }
    QTimer timer;
};

QWidget* shownWindowNamed(const char* name)
{
    QWidget* found = nullptr;
    QTest::qWaitFor([&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == QLatin1String(name) && w->isVisible())
                found = w;
        return found != nullptr;
    });
    return found;
}

} // namespace

// The last document's window closed by its close box, with another window open: the exit asks first, and No
// leaves the document window and the other one open (before, the document had already gone and its tables with
// it, so that nothing was left on the screen). Yes then ends the program.
TEST_F(ProgramTest, ClosingTheLastDocumentWindowAsksFirstAndNoKeepsEveryWindowOpen)
{
    const WaterfallPropertiesAnswer waterfallProperties;
    const struct {
        const char* name;
        std::function<QWidget*(frmView*)> open;
    } rows[] = {
        {"a table of the document",
         [](frmView* view) {
             view->menuItem(QStringLiteral("mnParIso"))->trigger();
             return shownWindowNamed("frmTableISO");
         }},
        {"the document's waterfall",
         [](frmView* view) {
             view->menuItem(QStringLiteral("mnViewWaterfall"))->trigger();
             return shownWindowNamed("frmWaterfall");
         }},
        {"a parameter graph", [](frmView*) -> QWidget* { return OpenParameterGraph(QString()); }},
        {"the measurement window",
         [](frmView* view) -> QWidget* {
             view->menuItem(QStringLiteral("mnFileMeasure"))->trigger();
             return frmMeasure::loaded() ? frmMeasure::instance() : nullptr;
         }},
    };
    const QString recent = QStringLiteral("/rooms/hall.wav");
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        startOnTheVirtualCard({decayFile()});
        const QPointer<frmView> view = documentWindow(1);
        const QPointer<QWidget> other = row.open(view);
        ASSERT_TRUE(other && other->isVisible());
        scripted().clear();

        scripted().messageAnswers = {MsgResult::No};
        view->close();
        ASSERT_EQ(scripted().messages.size(), 1u);
        EXPECT_EQ(scripted().messages[0].text, QStringLiteral("Close all windows and exit?"));
        flushDeletes();
        EXPECT_TRUE(view && view->isVisible());
        EXPECT_EQ(WaveCount(), 1);
        EXPECT_TRUE(view && view->WaveFile() && view->WaveFile()->Valid());
        EXPECT_TRUE(other && other->isVisible());
        EXPECT_NE(Options, nullptr);

        MRUlist->setMRUfile(recent);
        scripted().messageAnswers = {MsgResult::Yes};
        view->close();
        EXPECT_EQ(scripted().messages.size(), 2u);
        expectEndedAndStored(recent);
        flushDeletes();
        EXPECT_TRUE(!view && !other);
    }
}

// Whichever window goes last, the program ends through its exit, without a question (nothing is left to return to):
// a window left alone once its document has gone by the program's own doing, or the splash of a start-up that
// showed nothing else.
TEST_F(ProgramTest, TheLastWindowOfAnyKindClosingEndsTheProgram)
{
    const struct {
        const char* name;
        std::function<QWidget*()> open;
    } rows[] = {
        {"a parameter graph", [] { return OpenParameterGraph(QString()); }},
        {"the help window",
         [] {
             HelpWindow* help = HelpWindow::instance();
             help->showContext(-1);
             help->show();
             return help;
         }},
        {"the splash",
         []() -> QWidget* {
             frmStartup::instance()->show();
             return frmStartup::instance();
         }},
    };
    const QString recent = QStringLiteral("/rooms/stage.wav");
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        startOnTheVirtualCard();
        const QPointer<QWidget> last = row.open();
        ASSERT_TRUE(last && last->isVisible());
        WaveAt(1)->Die();
        flushDeletes();
        ASSERT_EQ(WaveCount(), 0);
        ASSERT_TRUE(last && last->isVisible());
        EXPECT_NE(Options, nullptr) << "a window is still shown: the program runs on";

        MRUlist->setMRUfile(recent);
        scripted().clear();
        last->close();
        flushDeletes();
        EXPECT_TRUE(scripted().messages.empty());
        expectEndedAndStored(recent);
    }
}

// A window that is not on the screen is no window the user gives up: the file dialog kept between requests, or a
// window on its way out, leaves the lone document window's close without a question.
TEST_F(ProgramTest, AHiddenWindowDoesNotMakeTheExitAsk)
{
    ASSERT_TRUE(Main({}));
    QDialog kept;
    kept.show();
    kept.hide();
    ExitVemra();
    EXPECT_TRUE(scripted().messages.empty());
    EXPECT_EQ(Options, nullptr);
}

TEST_F(ProgramTest, FileExitWithTheMeasurementWindowOpenAsks)
{
    startOnTheVirtualCard();
    documentWindow(1)->menuItem(QStringLiteral("mnFileMeasure"))->trigger();
    scripted().messages.clear();
    scripted().messageAnswers = {MsgResult::No};
    ExitVemra();
    ASSERT_EQ(scripted().messages.size(), 1u);
    EXPECT_EQ(WaveCount(), 1);
    EXPECT_TRUE(frmMeasure::loaded());
}

TEST_F(ProgramTest, ExitStoresWhatEachOpenWindowStoresOnClose)
{
    startOnTheVirtualCard({decayFile()});
    frmView* view = documentWindow(1);
    ASSERT_TRUE(WaveAt(1)->Valid());
    view->menuItem(QStringLiteral("mnViewWaterfall"))->trigger();
    view->menuItem(QStringLiteral("mnParIso"))->trigger();
    view->menuItem(QStringLiteral("mnFileMeasure"))->trigger();
    frmParameters* graph = OpenParameterGraph(QString());
    graph->setCurrentParam(5);
    // Nothing of theirs stored before the exit (an earlier test may have closed a measurement window).
    for (const char* section : {"Graph", "Waterfall", "Measurement"})
        DeleteSetting(QString::fromLatin1(section));

    scripted().messageAnswers = {MsgResult::Yes};
    ExitVemra();
    ASSERT_EQ(Options, nullptr);
    flushDeletes();

    // What the file holds once the program has gone.
    const QSettings stored(SettingsFilePath(), QSettings::IniFormat);
    EXPECT_EQ(stored.value(QStringLiteral("Graph/Param")).toString(), QStringLiteral("5"));
    for (const char* key : {"Waterfall/Type", "Waterfall/Slices", "Measurement/Receiver", "Measurement/Stimulus"})
        EXPECT_TRUE(stored.contains(QString::fromLatin1(key))) << key;
}

namespace {

class ExitNotSaved : public ProgramTest, public ::testing::WithParamInterface<test::SettingsFault> {};

} // namespace

TEST_P(ExitNotSaved, TheExitTellsOnceThatTheSettingsAreLostAndKeepsTheEarlierFile)
{
    startOnTheVirtualCard({decayFile()});
    frmView* view = documentWindow(1);
    // Three windows besides the document's, each storing its settings as it closes, and a recent file.
    view->menuItem(QStringLiteral("mnViewWaterfall"))->trigger();
    view->menuItem(QStringLiteral("mnFileMeasure"))->trigger();
    OpenParameterGraph(QString())->setCurrentParam(7);
    for (const char* section : {"Graph", "Waterfall", "Measurement"})
        DeleteSetting(QString::fromLatin1(section));
    {
        const test::UnwritableSettings fault(GetParam());
        MRUlist->setMRUfile(QStringLiteral("/rooms/hall.wav"));
        scripted().clear();
        scripted().messageAnswers = {MsgResult::Yes};
        ExitVemra();
        ASSERT_EQ(Options, nullptr) << "the program ends all the same";
        EXPECT_EQ(test::SettingsNotSavedMessages(scripted().messages), 1);
        EXPECT_EQ(fault.now(), fault.before());
    }
    flushDeletes();
}

TEST_F(ProgramTest, AnExitThatSavesTellsNothing)
{
    startOnTheVirtualCard();
    MRUlist->setMRUfile(QStringLiteral("/rooms/hall.wav"));
    scripted().clear();
    ExitVemra();
    ASSERT_EQ(Options, nullptr);
    EXPECT_EQ(test::SettingsNotSavedMessages(scripted().messages), 0);
    EXPECT_TRUE(test::FileBytes(SettingsFilePath()).contains("0=/rooms/hall.wav\n"));
}

INSTANTIATE_TEST_SUITE_P(Faults, ExitNotSaved,
                         ::testing::Values(test::SettingsFault::ReadOnlyFolder, test::SettingsFault::FullDisk));

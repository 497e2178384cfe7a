/*
 * Exercises the frmParameters window, which gathers one acoustic parameter per frequency band over
 * a set of wave files and plots the per-channel mean, standard deviation or range on an HLGraph.
 * The ParameterGraph fixture writes synthetic decays with writeDecay and opens windows through the
 * GraphTest fixture's window(). Its gathered() helper runs the usual path: choose the parameter,
 * clear Cancel, compute with UpdateGraph, then plot with DrawGraph. Dialogs, file answers and
 * messages are scripted or counted through scripted() and ModalDialogs, so every test runs without
 * a user. The tests check captions, command states, stored settings, per-file caching, cancel,
 * close or delete during the gathering loop, saving, printing, copying, menu and button sync,
 * placement and access keys.
 */
#include "graphs_fixture.h"

#include "core/Print.h"
#include "document/clsParams.h"
#include "graphs/HLGraph.h"
#include "graphs/ParameterTable.h"
#include "graphs/frmFileSelect.h"
#include "graphs/frmParamProp.h"
#include "library/api_files.h"
#include "support/gui_mnemonics.h"

#include <QAbstractButton>
#include <QAction>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <QClipboard>
#include <QDialog>
#include <QFile>
#include <QGuiApplication>
#include <QScreen>
#include <QLabel>
#include <QListWidget>
#include <QPrinter>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <cmath>

using namespace vemra;
using namespace graphstest;

namespace {

// Parameter index that the window titles "T30 [s]"; the same index selects values in clsParams and
// in the band statistics.
constexpr int kT30 = 3;

// Looks up a command by object name among the window's direct children and returns null if none
// matches. A menu item and its toolbar twin are separate actions (for example "mnViewChannel(1)"
// and "Channel2"), so the tests can check that they stay in step.
QAction* item(const frmParameters* w, const char* name)
{
    return w->findChild<QAction*>(QString::fromLatin1(name), Qt::FindDirectChildrenOnly);
}

// Text of the status label, which reads "Ready" or "Processing..." in the tests below.
QString status(const frmParameters* w) { return w->findChild<QLabel*>(QStringLiteral("Status"))->text(); }

// Fixture whose two synthetic responses differ in both decay time and channel count, so means,
// spreads and channel-only statistics can be told apart.
class ParameterGraph : public GraphTest {
protected:
    // The two responses of the comparison: T30 0.8 s in one channel and 1.2 s in two.
    QString mono() { return writeDecay("mono-0.8.wav", 0.8, 1); }
    QString stereo() { return writeDecay("stereo-1.2.wav", 1.2, 2); }

    // Clears Cancel before gathering: a cancelled properties dialog leaves Cancel() true and
    // nothing gathered. UpdateGraph fills the statistics and DrawGraph plots them as they stand,
    // so the order of the two calls matters.
    frmParameters* gathered(const QStringList& files, int parameter = kT30)
    {
        frmParameters* w = window(files);
        w->setCurrentParam(parameter);
        w->setCancel(false);
        w->UpdateGraph();
        w->DrawGraph();
        return w;
    }
};

} // namespace

TEST_F(ParameterGraph, TheSetDecidesCaptionAndCommands)
{
    frmParameters* w = window({mono()});
    // With a single file, the caption names that file; with more files it gives their count.
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Graph - ") + mono());
    EXPECT_EQ(w->FileCount(), 1);
    EXPECT_FALSE(item(w, "mnViewDev")->isEnabled());
    EXPECT_FALSE(item(w, "MinMax")->isEnabled());
    EXPECT_FALSE(item(w, "mnViewChannel(1)")->isEnabled());

    // A second file, with two channels, makes deviation, range and channel 2 meaningful, so their
    // commands become enabled.
    w->Add(stereo());
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Graph N=2"));
    EXPECT_TRUE(item(w, "mnViewDev")->isEnabled());
    EXPECT_TRUE(item(w, "Stdev")->isEnabled());
    EXPECT_TRUE(item(w, "mnViewChannel(1)")->isEnabled());
    EXPECT_TRUE(item(w, "Channel2")->isEnabled());
    EXPECT_TRUE(w->HasTwoChannels());
    // File indices start at zero: index 1 is the second file, and index 2, past the end, gives an
    // empty name.
    EXPECT_EQ(w->FileName(1), stereo());
    EXPECT_EQ(w->FileName(2), QString());
    // A file written without a receiver code reads 0; a negative index gives an invalid QVariant
    // rather than a number.
    EXPECT_EQ(w->FileReceiver(0).toInt(), 0);
    EXPECT_FALSE(w->FileReceiver(-1).isValid());

    // A nonzero statistics mode beforehand shows that Clear resets it to 0.
    w->setStatistics(2);
    w->Clear();
    EXPECT_EQ(w->FileCount(), 0);
    EXPECT_EQ(w->Statistics(), 0);
    EXPECT_FALSE(w->HasTwoChannels());
    EXPECT_TRUE(item(w, "mnViewChannel(0)")->isChecked());
    EXPECT_FALSE(item(w, "mnViewChannel(1)")->isEnabled());
    EXPECT_FALSE(item(w, "mnViewDev")->isChecked());
    EXPECT_FALSE(item(w, "mnViewDev")->isEnabled());
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Graph N=2")) << "Clear leaves the caption";
}

TEST_F(ParameterGraph, AFileThatCannotBeAddedIsRefusedWithOneMessage)
{
    // A file with a wave name but arbitrary text content, so loading it fails on its content
    // rather than on its name.
    const QString garbage = QString::fromStdString(test::privateRoot()) + QStringLiteral("/garbage.wav");
    QFile f(garbage);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("this is no wave file at all");
    f.close();
    frmParameters* w = window({mono()});
    // Four refusals: unreadable content, the upper-cased name of a file already in the set, an
    // Untitled name of no open document, and a file that does not exist.
    for (const QString& name : {garbage, mono().toUpper(), QStringLiteral("Untitled-999"),
                                QString::fromStdString(test::privateRoot()) + QStringLiteral("/missing.wav")}) {
        SCOPED_TRACE(name.toStdString());
        // Emptying the message record lets each name be held to exactly one message.
        scripted().clear();
        w->Add(name);
        EXPECT_EQ(w->FileCount(), 1);
        EXPECT_EQ(scripted().messages.size(), 1u);
    }
    // Files opened only to check them are closed again, whether or not they were accepted.
    EXPECT_EQ(WaveCount(), 0) << "no document is left behind";
}

TEST_F(ParameterGraph, ParametersOfferedByEveryFile)
{
    // One window per case: receiver codes written into the files, the parameter asked for, and
    // whether ValidParam accepts it.
    struct Case {
        std::vector<std::int16_t> receivers;
        int parameter;
        bool valid;
    };
    // A parameter is offered only if every file allows it. {1,3} offers 12, but adding a file with
    // receiver 0 withdraws it. An empty set offers 12, and -1 is accepted even with receiver 6.
    const Case cases[] = {
        {{}, 12, true},     {{1, 3}, 12, true},  {{1, 3, 0}, 12, false}, {{5}, 13, true},   {{4}, 13, false},
        {{4, 4}, 15, true}, {{2}, 16, false},    {{6}, 17, true},        {{6}, 3, false},   {{0, 6}, 18, false},
        {{0}, 11, true},    {{0}, 19, true},     {{6}, -1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.parameter);
        QStringList files;
        for (std::size_t i = 0; i < c.receivers.size(); ++i)
            files << writeDecay("r" + std::to_string(i) + ".wav", 0.5, 1, 48000, c.receivers[i], 0.5);
        frmParameters* w = window(files);
        EXPECT_EQ(w->ValidParam(c.parameter), c.valid);
        // Deleting each window keeps the cases from sharing state.
        delete w;
    }
}

TEST_F(ParameterGraph, StoredSettingsAreRangeChecked)
{
    // Stored values are strings, as written by SaveSetting, and a null entry leaves the key absent
    // so the default applies.
    struct Case {
        const char* minBand;
        const char* maxBand;
        const char* param;
        const char* grid;
        int expectMin, expectMax, expectParam;
        bool expectGrid;
    };
    // Defaults are bands 3..8, parameter 1 and grid on. Out-of-range bands (0, 11) and parameter
    // 25 fall back. Fractions round, so 1.6 becomes 2, 9.4 becomes 9, 2.6 becomes 3 and -1.4
    // becomes -1. Grid takes "False", "0", "True" and "1"; other text keeps true.
    const Case cases[] = {
        {nullptr, nullptr, nullptr, nullptr, 3, 8, 1, true},
        {"2", "9", "-1", "False", 2, 9, -1, false},
        {"0", "11", "25", "maybe", 3, 8, 1, true},
        {"1.6", "9.4", "2.6", "0", 2, 9, 3, false},
        {"7", "4", "18.6", "True", 3, 8, 1, true}, // a lowest band above the highest: both defaults
        {"abc", "", "-1.4", "1", 3, 8, -1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.param ? c.param : "none");
        // Emptying the Graph section before each case stops one case's values from reaching the
        // next.
        DeleteSetting(QStringLiteral("Graph"));
        auto store = [](const char* key, const char* value) {
            if (value)
                SaveSetting(QStringLiteral("Graph"), QString::fromLatin1(key), QString::fromLatin1(value));
        };
        store("MinBand", c.minBand);
        store("MaxBand", c.maxBand);
        store("Param", c.param);
        store("Grid", c.grid);
        frmParameters* w = window();
        EXPECT_EQ(w->MinFreqBand(), c.expectMin);
        EXPECT_EQ(w->MaxFreqBand(), c.expectMax);
        EXPECT_EQ(w->CurrentParam(), c.expectParam);
        EXPECT_EQ(w->Grid(), c.expectGrid);
        delete w;
    }
    // Closing writes the parameter.
    frmParameters* w = window();
    w->setCurrentParam(7);
    w->close();
    EXPECT_EQ(GetSetting(QStringLiteral("Graph"), QStringLiteral("Param")), "7");
}

TEST_F(ParameterGraph, GathersT30OfTwoFilesInOctaveBands)
{
    frmParameters* w = gathered({mono(), stereo()});
    // Computed reports that a gathering ran; done() reports whether that parameter and band mode
    // finished.
    ASSERT_TRUE(w->Computed());
    EXPECT_EQ(w->MaxChannels(), 2);
    // Band mode 0 spans bands 1..10, while the graph shows only the stored range 3..8, so x index
    // equals band minus 3.
    EXPECT_EQ(w->FirstBand(0), 1);
    EXPECT_EQ(w->LastBand(0), 10);
    EXPECT_TRUE(w->statistics().done(kT30, 0));
    EXPECT_EQ(status(w), "Ready");

    clsParams& a = *w->fileCache(0);
    clsParams& b = *w->fileCache(1);
    const HLGraph& g = *w->Graph();
    ASSERT_EQ(g.XCount(), 6); // 125 Hz .. 4 kHz
    ASSERT_EQ(g.YCount(), 1);
    EXPECT_EQ(g.Title1(), "T30 [s]");
    for (int band = 3; band <= 8; ++band) {
        SCOPED_TRACE(band);
        ASSERT_TRUE(a.Valid(kT30, 0, band));
        ASSERT_TRUE(b.Valid(kT30, 0, band));
        const double ta = a.Value(kT30, 0, band), tb = b.Value(kT30, 0, band);
        // Within the scatter of a noise-like response in one band.
        EXPECT_NEAR(ta, 0.8, 0.8 * 0.07);
        EXPECT_NEAR(tb, 1.2, 1.2 * 0.07);
        // Statistics are kept per parameter, channel and band.
        const graphs::BandStatistic& s = w->statistics().at(kT30, 0, band);
        EXPECT_EQ(s.count, 2);
        EXPECT_NEAR(s.mean, (ta + tb) / 2, 1e-6);
        // This is the sample deviation with n-1: for two values it is |a-b|/sqrt(2). With 0.8 and
        // 1.2 the mean is 1.0 and the deviation 0.4/1.414, about 0.283.
        EXPECT_NEAR(s.stdDev, std::abs(ta - tb) / std::sqrt(2.0), 1e-6);
        EXPECT_NEAR(g.value(0, band - 3), s.mean, 1e-12);
        // Channel 2 exists in one file only.
        const graphs::BandStatistic& s2 = w->statistics().at(kT30, 1, band);
        EXPECT_EQ(s2.count, 1);
        EXPECT_NEAR(s2.mean, b.Value(kT30, 1, band), 1e-6);
        EXPECT_EQ(s2.stdDev, 0);
    }

    // The spread around the mean, then both channels with the range: the series in their order.
    w->setStatistics(2);
    w->DrawGraph();
    ASSERT_EQ(g.YCount(), 3);
    const graphs::BandStatistic& s5 = w->statistics().at(kT30, 0, 5);
    EXPECT_NEAR(g.value(0, 2), s5.mean + s5.stdDev, 1e-12);
    EXPECT_NEAR(g.value(1, 2), s5.mean - s5.stdDev, 1e-12);
    EXPECT_NEAR(g.value(2, 2), s5.mean, 1e-12);
    EXPECT_EQ(g.Title2(), "stdev");
    // Checking channel 2 adds its series beside channel 1's.
    item(w, "mnViewChannel(1)")->trigger();
    w->setStatistics(1);
    w->DrawGraph();
    // Mode 1 with two channels gives six series: ranges first (maximum then minimum for channel 1
    // at series 0 and 1), then the means of channels 1 and 2 at series 4 and 5.
    ASSERT_EQ(g.YCount(), 6);
    EXPECT_NEAR(g.value(0, 2), s5.maximum, 1e-12);
    EXPECT_NEAR(g.value(1, 2), s5.minimum, 1e-12);
    EXPECT_EQ(g.YColor(2), 0x8080FFu);
    EXPECT_NEAR(g.value(4, 2), s5.mean, 1e-12);
    EXPECT_NEAR(g.value(5, 2), w->statistics().at(kT30, 1, 5).mean, 1e-12);
    EXPECT_EQ(g.YWidth(5), 2);
}

TEST_F(ParameterGraph, EachFileIsComputedOnceAndStatisticsAreKept)
{
    frmParameters* w = gathered({mono(), stereo()});
    // NewWave keys are numbers handed out in order. The gap between two probe documents, minus
    // one, counts the documents opened in between. Each probe is closed at once so it is not
    // counted itself.
    const QString before = NewWave(false);
    WaveByKey(before)->Die();
    // Third octaves are a new gathering; back to octaves and to T30 again costs nothing.
    item(w, "mnViewTerts")->trigger();
    EXPECT_TRUE(w->statistics().done(kT30, 1));
    EXPECT_EQ(w->LastBand(1), 43);
    EXPECT_EQ(w->Graph()->XScaleType(), 2);
    EXPECT_EQ(w->Graph()->XCount(), 18); // 100 Hz .. 5 kHz
    const QString middle = NewWave(false);
    WaveByKey(middle)->Die();
    // With keys 5 and 8, 8-5-1 gives 2: one load per file for all 18 bands.
    EXPECT_EQ(middle.toInt() - before.toInt() - 1, 2) << "each file loaded once for all its bands";
    item(w, "mnViewOctave")->trigger();
    // Back in octaves, T20 and then T30 again open no document, since the per-file caches already
    // hold these values.
    w->setCurrentParam(2); // T20 comes from the same decay analyses
    w->UpdateGraph();
    w->setCurrentParam(kT30);
    w->UpdateGraph();
    const QString after = NewWave(false);
    EXPECT_EQ(after.toInt() - middle.toInt() - 1, 0);
    EXPECT_TRUE(item(w, "mnViewOctave")->isChecked());
    EXPECT_FALSE(item(w, "mnViewTerts")->isChecked());
}

TEST_F(ParameterGraph, CancelStopsTheGatheringAndRestoresTheWindow)
{
    // Three files make the second one fall between 40 and 60 percent of the progress bar.
    frmParameters* w = window({mono(), stereo(), writeDecay("third.wav", 1.0)});
    w->setCurrentParam(kT30);
    auto* progress = w->findChild<QProgressBar*>(QStringLiteral("prgProgress"));
    bool sawBusy = false;
    // Progress updates arrive while the gathering loop runs. The connection uses w as context, so
    // it ends with the window.
    QObject::connect(progress, &QProgressBar::valueChanged, w, [&](int v) {
        if (v > 40 && v < 60) { // the second of three files
            sawBusy = w->Busy() && !item(w, "mnFileSelect")->isEnabled() && !item(w, "Save")->isEnabled() &&
                      !item(w, "mnViewProp")->isEnabled() && QGuiApplication::overrideCursor() &&
                      status(w) == "Processing...";
            // Cancel is pressed from inside the loop, while the busy state is still in force.
            w->findChild<QToolButton*>(QStringLiteral("Cancel"))->click();
        }
    });
    w->UpdateGraph();
    EXPECT_TRUE(sawBusy);
    // A cancelled gathering still counts as computed, but its parameter is not marked done, and
    // the window returns to its idle state.
    EXPECT_TRUE(w->Computed());
    EXPECT_FALSE(w->statistics().done(kT30, 0));
    EXPECT_FALSE(w->Busy());
    EXPECT_EQ(status(w), "Ready");
    EXPECT_EQ(progress->value(), 0);
    EXPECT_FALSE(QGuiApplication::overrideCursor());
    EXPECT_FALSE(w->findChild<QToolButton*>(QStringLiteral("Cancel"))->isEnabled());
    EXPECT_TRUE(item(w, "mnFileSelect")->isEnabled());
    EXPECT_TRUE(item(w, "mnViewDev")->isEnabled());
    EXPECT_EQ(w->statistics().at(kT30, 0, 5).count, 0);
    // Drawing after the cancel shows the zero counts as gaps, not as zeros.
    w->DrawGraph(); // the statistics as they stood: every point a gap
    for (int i = 0; i < w->Graph()->XCount(); ++i)
        EXPECT_FALSE(w->Graph()->isSet(0, i));
}

TEST_F(ParameterGraph, CloseOrSelectDuringTheGatheringClosesAfterTheLoop)
{
    // QPointer tells whether the deferred delete has happened.
    QPointer<frmParameters> w = window({mono(), stereo()});
    w->setCurrentParam(kT30);
    w->show();
    bool selectWasDisabled = false;
    const ModalDialogs none;
    // A zero-time timer fires inside the gathering's own event processing, so it finds the window
    // busy.
    QTimer::singleShot(0, w, [&] {
        ASSERT_TRUE(w->Busy());
        selectWasDisabled = !item(w, "mnFileSelect")->isEnabled() && !item(w, "Open")->isEnabled();
        // Both commands are disabled, so triggering them must open no dialog; none.unexpected
        // checks that.
        item(w, "mnFileSelect")->trigger();
        item(w, "Open")->trigger();
        // The close is held until the loop ends, then the window hides and is deleted later.
        w->close();
        EXPECT_TRUE(w->isVisible()) << "the close waits for the loop";
    });
    w->UpdateGraph();
    EXPECT_TRUE(selectWasDisabled);
    EXPECT_EQ(none.unexpected, 0);
    ASSERT_TRUE(w);
    EXPECT_FALSE(w->isVisible());
    EXPECT_FALSE(w->statistics().done(kT30, 0));
    // The deferred delete runs only when posted DeferredDelete events are dispatched, which ends
    // the pointer's life here.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(w);
    EXPECT_EQ(WaveCount(), 0);
}

TEST_F(ParameterGraph, TheWindowGoingAwayDuringTheGatheringEndsIt)
{
    // The program's exit hides every window, then deletes it.
    const ModalDialogs none;
    frmParameters* hidden = window({mono(), stereo()});
    hidden->setCurrentParam(kT30);
    hidden->show();
    // Hiding the window during the loop stops the gathering, leaving the parameter not done and
    // the window idle.
    QTimer::singleShot(0, hidden, [&] { hidden->hide(); });
    hidden->UpdateGraph();
    EXPECT_FALSE(hidden->statistics().done(kT30, 0));
    EXPECT_FALSE(hidden->Busy());
    EXPECT_EQ(none.unexpected, 0);

    QPointer<frmParameters> w = window({mono(), stereo()});
    w->setCurrentParam(kT30);
    // No context object is given, so the timer still fires to delete the very window that is
    // gathering. UpdateGraph must then return without touching it and must still restore the
    // cursor.
    QTimer::singleShot(0, [&] { delete w.data(); });
    w->UpdateGraph();
    EXPECT_FALSE(w);
    EXPECT_FALSE(QGuiApplication::overrideCursor());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(WaveCount(), 0);
}

TEST_F(ParameterGraph, ADocumentClosedDuringTheGathering)
{
    // A named file falls back to its file on disk; a recording that exists nowhere else drops out with one
    // message.
    std::string temp;
    // GetTempName creates the file empty, and QFile::copy does not overwrite, so the file is
    // removed before the recording is copied there.
    ASSERT_EQ(GetTempName(temp), Ok);
    QFile::remove(QString::fromStdString(temp)); // issued empty
    ASSERT_TRUE(QFile::copy(writeDecay("recording.wav", 1.0), QString::fromStdString(temp)));
    clsWave* named = test::openDocument(mono().toStdString());
    // Band 5 is the 500 Hz octave, since band 3 is 125 Hz.
    const double t30 = named->RT30time(0, 5); // what its file gives
    EXPECT_NEAR(t30, 0.8, 0.8 * 0.07);       // within the scatter of a noise-like response in one band
    clsWave* recording = test::openDocument(temp);
    ASSERT_TRUE(recording->FileName().startsWith(QLatin1String("Untitled-")));
    frmParameters* w = window({named->FileName(), recording->FileName()});
    w->setCurrentParam(kT30);
    // Both documents close during the gathering, after the window took their names.
    QTimer::singleShot(0, w, [&] {
        named->Die();
        recording->Die();
    });
    w->UpdateGraph();
    ASSERT_TRUE(w->statistics().done(kT30, 0));
    // Only the named file contributes, read from disk with the same T30; the recording drops out
    // and yields the one message.
    EXPECT_EQ(w->statistics().at(kT30, 0, 5).count, 1);
    EXPECT_NEAR(w->statistics().at(kT30, 0, 5).mean, t30, 1e-6);
    EXPECT_EQ(scripted().messages.size(), 1u);
    EXPECT_EQ(WaveCount(), 0);
}

TEST_F(ParameterGraph, SaveWritesTheTableOfAFinishedGathering)
{
    frmParameters* w = window({mono(), stereo()});
    w->setCurrentParam(kT30);
    const QString path = QString::fromStdString(test::privateRoot()) + QStringLiteral("/t30.txt");
    // SaveTable refuses and writes nothing while no gathering has finished.
    EXPECT_FALSE(w->SaveTable(path)) << "nothing gathered yet";
    EXPECT_FALSE(QFile::exists(path));

    // Save runs the gathering first, then asks for the name.
    scripted().saveAnswers.push_back(path);
    item(w, "mnFileSave")->trigger();
    ASSERT_EQ(scripted().fileDialogs.size(), 1u);
    // The proposed name is built from Untitled and the parameter name.
    EXPECT_TRUE(scripted().fileDialogs[0].directory.endsWith(QLatin1String("Untitled-T30.txt")));
    EXPECT_TRUE(w->statistics().done(kT30, 0));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(f.readAll());
    // Rows end in CRLF. Row 0 names the parameter and the band mode. Row 1 pads the label column
    // with spaces to the longest file name before the tab-separated centre frequencies. Row 3
    // starts the first file's values.
    const QStringList lines = text.split(QStringLiteral("\r\n"));
    EXPECT_EQ(lines[0], "T30 [s]\t(Full Octave)");
    EXPECT_EQ(lines[1], QString(mono().size() > stereo().size() ? mono().size() : stereo().size(), QLatin1Char(' ')) +
                            "\t125\t250\t500\t1000\t2000\t4000");
    EXPECT_TRUE(lines[3].startsWith(mono()));
    // Each channel block ends with a count row: two files in each of six bands.
    EXPECT_TRUE(text.contains(QRegularExpression(QStringLiteral("Number of Measurements\t2\t2\t2\t2\t2\t2\r\n"))));
    EXPECT_EQ(text.count(QStringLiteral("Number of Measurements")), 2) << "one block per channel";
    EXPECT_TRUE(text.endsWith(QStringLiteral("\r\n\r\n\r\n")));

    // A folder that does not exist: reported, nothing written.
    scripted().clear();
    // A missing folder makes SaveTable return false with one message.
    EXPECT_FALSE(w->SaveTable(QString::fromStdString(test::privateRoot()) + QStringLiteral("/no/such/t.txt")));
    EXPECT_EQ(scripted().messages.size(), 1u);
}

TEST_F(ParameterGraph, ACancelledGatheringBeforeSaveWritesNothing)
{
    frmParameters* w = window({mono(), stereo()});
    w->setCurrentParam(kT30);
    auto* progress = w->findChild<QProgressBar*>(QStringLiteral("prgProgress"));
    // Cancel is requested at the first progress step, so the gathering that Save starts never
    // finishes. Save therefore opens no file dialog.
    QObject::connect(progress, &QProgressBar::valueChanged, w, [&](int v) {
        if (v > 0)
            w->requestCancel();
    });
    scripted().saveAnswers.push_back(QString::fromStdString(test::privateRoot()) + QStringLiteral("/never.txt"));
    item(w, "Save")->trigger();
    EXPECT_TRUE(scripted().fileDialogs.empty());
    EXPECT_FALSE(QFile::exists(QString::fromStdString(test::privateRoot()) + QStringLiteral("/never.txt")));
}

TEST_F(ParameterGraph, PrintsOnePageAndCopiesThePicture)
{
    frmParameters* w = gathered({mono(), stereo()});
    // The picture is refreshed after the resize so that it has the size to print and copy.
    w->resize(800, 500);
    w->Graph()->Refresh();
    const QString pdf = QString::fromStdString(test::privateRoot()) + QStringLiteral("/graph.pdf");
    CurrentPrinter().setOutputFormat(QPrinter::PdfFormat);
    CurrentPrinter().setOutputFileName(pdf);
    item(w, "Print")->trigger();
    EXPECT_EQ(scripted().printDialogs, 1);
    QFile f(pdf);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The pattern counts page objects but not the /Pages tree, so exactly one page was written.
    EXPECT_EQ(QString::fromLatin1(f.readAll()).count(QRegularExpression(QStringLiteral("/Type\\s*/Page(?!s)"))), 1);

    // A cancelled printer dialog prints nothing.
    f.close();
    QFile::remove(pdf);
    // The scripted print dialog answers false, as if the user cancelled it.
    scripted().printAnswers.push_back(false);
    item(w, "mnFilePrint")->trigger();
    EXPECT_FALSE(QFile::exists(pdf));

    QGuiApplication::clipboard()->clear();
    item(w, "mnFileCopy")->trigger();
    // The clipboard receives an image with the graph picture's size.
    EXPECT_EQ(QGuiApplication::clipboard()->image().size(), w->Graph()->picture().size());
}

TEST_F(ParameterGraph, ViewCommandsKeepMenusAndButtonsInStep)
{
    frmParameters* w = gathered({mono(), stereo()});
    // The only checked channel cannot be unchecked.
    item(w, "Channel1")->trigger();
    EXPECT_TRUE(item(w, "mnViewChannel(0)")->isChecked());
    EXPECT_TRUE(item(w, "Channel1")->isChecked());
    item(w, "mnViewChannel(0)")->trigger();
    EXPECT_TRUE(item(w, "mnViewChannel(0)")->isChecked());
    item(w, "mnViewChannel(1)")->trigger();
    EXPECT_TRUE(item(w, "Channel2")->isChecked());
    // Once channel 2 is also checked, channel 1 can be unchecked, leaving one series: channel 2's
    // mean.
    item(w, "mnViewChannel(0)")->trigger();
    EXPECT_FALSE(item(w, "Channel1")->isChecked());
    EXPECT_EQ(w->Graph()->YCount(), 1);
    EXPECT_EQ(w->Graph()->YColor(0), 0x0000FFu) << "channel 2's mean, red";

    // Statistics modes: Stdev sets 2 and MinMax sets 1. Triggering the checked mode again returns
    // to 0, and each change is mirrored in both the menu and the buttons.
    item(w, "Stdev")->trigger();
    EXPECT_EQ(w->Statistics(), 2);
    EXPECT_TRUE(item(w, "mnViewDev")->isChecked());
    item(w, "mnViewMinMax")->trigger();
    EXPECT_EQ(w->Statistics(), 1);
    EXPECT_FALSE(item(w, "Stdev")->isChecked());
    EXPECT_TRUE(item(w, "MinMax")->isChecked());
    item(w, "MinMax")->trigger();
    EXPECT_EQ(w->Statistics(), 0);
    EXPECT_FALSE(item(w, "mnViewMinMax")->isChecked());

    item(w, "mnViewOctave")->trigger(); // already octaves: nothing changes, the check stays
    EXPECT_TRUE(item(w, "mnViewOctave")->isChecked());
    EXPECT_TRUE(item(w, "Octave")->isChecked());
}

TEST_F(ParameterGraph, FirstActivationAsksForTheParameterThenDraws)
{
    frmParameters* w = window({mono(), stereo()});
    w->setCurrentParam(1);
    {
        // Each handler answers one modal dialog as it opens. It selects the list entry whose
        // UserRole holds kT30 and confirms. handled() counts the answered dialogs, and unexpected
        // counts dialogs that had no handler.
        const ModalDialogs dialogs({[](QDialog* dialog) {
            auto* list = dialog->findChild<QListWidget*>(QStringLiteral("lstParams"));
            for (int i = 0; i < list->count(); ++i)
                if (list->item(i)->data(Qt::UserRole).toInt() == kT30)
                    list->setCurrentRow(i);
            dialog->findChild<QPushButton*>(QStringLiteral("cmdOK"))->click();
        }});
        w->Form_Activate();
        EXPECT_EQ(dialogs.handled(), 1);
        EXPECT_EQ(dialogs.unexpected, 0);
    }
    EXPECT_EQ(w->CurrentParam(), kT30);
    // OK clears Cancel, so the first activation gathers and draws T30.
    EXPECT_FALSE(w->Cancel());
    EXPECT_TRUE(w->statistics().done(kT30, 0));
    EXPECT_EQ(w->Graph()->Title1(), "T30 [s]");

    // Later activations draw without asking; a window of an empty document neither asks nor draws.
    const ModalDialogs none;
    // Init empties the graph, so a drawing after the next activation shows that it redrew.
    w->Graph()->Init();
    w->Form_Activate();
    EXPECT_EQ(w->Graph()->YCount(), 1);
    // A window without files skips both the question and the gathering.
    frmParameters* empty = window();
    empty->Form_Activate();
    EXPECT_FALSE(empty->Computed());
    EXPECT_EQ(empty->Graph()->YCount(), 0);
    EXPECT_EQ(none.unexpected, 0);
}

// A window closed while its first activation yields (closed as soon as it opened) asks for no parameter: the
// dialog would open on a window that the next turn of the event loop deletes, and go with it.
TEST_F(ParameterGraph, AWindowClosedDuringItsFirstActivationAsksNothing)
{
    QPointer<frmParameters> w = window({mono()});
    const ModalDialogs dialogs;
    w->show();
    // Queued behind the activation, so it comes during the activation's yield.
    QTimer::singleShot(0, w, [w] { w->close(); });
    // The wait ends once the window is hidden or deleted, with a 5 s limit.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !w || !w->isVisible(); }, 5000));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(w.isNull());
    EXPECT_EQ(dialogs.unexpected, 0);
}

// File > Select starts the set anew: the channel buttons go back with the menu, and the properties dialog that the
// new set asks for has the last word (its Cancel gathers nothing).
TEST_F(ParameterGraph, SelectResetsTheChannelsAndTheFirstPropertiesCancelGathersNothing)
{
    // Channel 2 is made the only checked one, so the reset by Select can be seen.
    frmParameters* w = gathered({mono(), stereo()});
    item(w, "mnViewChannel(1)")->trigger();
    item(w, "mnViewChannel(0)")->trigger();
    ASSERT_TRUE(item(w, "Channel2")->isChecked());
    ASSERT_FALSE(item(w, "Channel1")->isChecked());
    const QString third = writeDecay("third-1.0.wav", 1.0, 1);
    scripted().openAnswers.push_back(third);
    int propertiesShown = 0;
    {
        // The first handler answers the select dialog by adding the scripted file and confirming;
        // the second cancels the properties dialog that follows.
        const ModalDialogs dialogs({[](QDialog* select) {
                                        select->findChild<QPushButton*>(QStringLiteral("cmdAdd"))->click();
                                        select->findChild<QPushButton*>(QStringLiteral("cmdOK"))->click();
                                    },
                                    [&](QDialog* properties) {
                                        ++propertiesShown;
                                        properties->findChild<QPushButton*>(QStringLiteral("cmdCancel"))->click();
                                    }});
        item(w, "mnFileSelect")->trigger();
        EXPECT_EQ(dialogs.unexpected, 0);
    }
    ASSERT_EQ(w->FileCount(), 3);
    EXPECT_EQ(propertiesShown, 1);
    // Every channel button must match its menu item after the reset, and channel 1 is checked
    // again.
    for (const auto& [menu, button] : {std::pair{"mnViewChannel(0)", "Channel1"}, {"mnViewChannel(1)", "Channel2"}}) {
        SCOPED_TRACE(button);
        EXPECT_EQ(item(w, button)->isChecked(), item(w, menu)->isChecked());
    }
    EXPECT_TRUE(item(w, "Channel1")->isChecked());
    // The cancelled properties dialog leaves Cancel set and nothing computed.
    EXPECT_TRUE(w->Cancel());
    EXPECT_FALSE(w->statistics().done(w->CurrentParam(), 0)) << "Cancel gathered nothing";
    EXPECT_FALSE(w->Computed());
}

// A graph that shows no value is neither copied (the clipboard keeps what it held) nor printed (not even the
// printer dialog): the user is told instead.
TEST_F(ParameterGraph, CopyAndPrintOfAGraphWithoutValuesRefuse)
{
    frmParameters* w = window({mono()});
    w->resize(800, 500);
    // Text from elsewhere shows whether Copy touched the clipboard.
    QGuiApplication::clipboard()->setText(QStringLiteral("from another program"));
    item(w, "Copy")->trigger();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("from another program"));
    ASSERT_EQ(scripted().messages.size(), 1u);
    EXPECT_TRUE(scripted().messages[0].text.contains("nothing to copy")) << scripted().messages[0].text.toStdString();

    const QString pdf = QString::fromStdString(test::privateRoot()) + QStringLiteral("/empty.pdf");
    CurrentPrinter().setOutputFormat(QPrinter::PdfFormat);
    CurrentPrinter().setOutputFileName(pdf);
    item(w, "mnFilePrint")->trigger();
    // The refusal comes before the printer dialog, so none is counted and no PDF exists.
    EXPECT_EQ(scripted().printDialogs, 0);
    EXPECT_FALSE(QFile::exists(pdf));
    ASSERT_EQ(scripted().messages.size(), 2u);
    EXPECT_TRUE(scripted().messages[1].text.contains("nothing to print")) << scripted().messages[1].text.toStdString();
}

// A graph without files has no table to save: the user is told, and no save dialog opens (as Copy and Print refuse).
TEST_F(ParameterGraph, SaveOfAGraphWithoutFilesRefuses)
{
    frmParameters* w = window({});
    w->setCurrentParam(kT30);
    ASSERT_EQ(w->FileCount(), 0);
    const QString target = QString::fromStdString(test::privateRoot()) + QStringLiteral("/empty.txt");
    // Both the menu item and the toolbar button refuse in the same way, each with one message.
    for (const char* save : {"mnFileSave", "Save"}) {
        SCOPED_TRACE(save);
        scripted().clear();
        scripted().saveAnswers.push_back(target);
        item(w, save)->trigger();
        EXPECT_TRUE(scripted().fileDialogs.empty());
        EXPECT_FALSE(QFile::exists(target));
        ASSERT_EQ(scripted().messages.size(), 1u);
        EXPECT_TRUE(scripted().messages[0].text.contains("nothing to save")) << scripted().messages[0].text.toStdString();
    }
}

// The window opens wholly on the screen's free area, room for its frame included, however it was placed or sized.
TEST_F(ParameterGraph, OpensWhollyOnTheScreen)
{
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    // Two sizes: one that fits, and one 300 px larger than the free area in both directions, which
    // must be shrunk.
    for (const QSize size : {QSize(760, 520), QSize(area.width() + 300, area.height() + 300)}) {
        SCOPED_TRACE(size.height());
        frmParameters* w = window();
        w->resize(size);
        // Placing the window near the bottom-right corner forces it to move when shown.
        w->move(area.left() + area.width() - 100, area.top() + area.height() - 15);
        {
            const ModalDialogs none;
            w->show();
            QCoreApplication::processEvents();
        }
        // Room for a title bar and borders: the window's own frame where the platform has one.
        const QRect inner = w->geometry();
        // Where the platform reports no frame, 8 px borders and a 40 px title bar are assumed
        // around the client area.
        const QRect frame = w->frameGeometry() == inner ? inner.adjusted(-8, -40, 8, 8) : w->frameGeometry();
        EXPECT_TRUE(area.contains(frame)) << frame.x() << "," << frame.y() << " " << frame.width() << "x"
                                          << frame.height();
        delete w;
    }
}

// Each access key opens or presses one thing: the menu titles, the items of each menu and the buttons of each of
// the window's dialogs.
TEST_F(ParameterGraph, AccessKeysAreUniqueWithinEachMenuAndDialog)
{
    frmParameters* w = window({mono()});
    // ExpectUniqueMnemonics returns how many keys it checked, and a positive count shows there was
    // something to check.
    EXPECT_GT(test::ExpectUniqueMnemonics(w), 0);
    frmParamProp properties(w);
    frmFileSelect select(w);
    // The properties and select dialogs are built on the window, as the window itself would open
    // them.
    for (const QDialog* dialog : {static_cast<QDialog*>(&properties), static_cast<QDialog*>(&select)})
        EXPECT_GT(test::ExpectUniqueMnemonics(dialog), 0);
    // Every button of the select dialog has an access key.
    EXPECT_EQ(test::ButtonsWithoutMnemonic(&select), QStringList()) << "Process, Add, Remove, Cancel, Help";
}

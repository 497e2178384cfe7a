// Opening and closing documents with their windows, as a user does all day: memory must come back.
//   DocumentCycles   150 cycles of a 3 s stereo response at 48 kHz: a new document with its window, the file
//                    loaded and drawn, and the document's end (window, samples, caches).
//   FileOpenCycles   150 times File > Open of the example response from the window on screen, as a user does it:
//                    the new window is shown, the old document ends, and the windows' deferred work (the stored
//                    toolbar layout, painting) runs before the next cycle.
//   TableWaterfallCycles  the same, and on each new document the ISO 3382 table and a waterfall (its properties
//                    answered with OK, every slice computed and drawn); the old document's table and waterfall
//                    close with it.
//   OpenDialogCycles 1,000 times File > Open through Qt's own Open dialog, which the program shows where the
//                    desktop offers none of its own (one dialog for the session, shown again for each open),
//                    answered with the example response, with Qt's pixmap cache limited to the argument (KB; 10240 is
//                    Qt's default).
//   OpenDialogShownAndClosed  1,000 times File > Open through Qt's Open dialog, shown with the example's folder listed
//                    and painted, then closed without a file: the dialog's own cycle, with no document window made.
// Qt's dialog shows icons on its buttons only where the platform's theme asks for them, as under X11: to measure
// the cycle as a user meets it, run the dialog benchmarks on an X server with a window manager:
//   VEMRA_X11_SCREEN=1600x1000x24 QT_QPA_PLATFORM=xcb sh tests/x11/run_x11.sh build/bench/bench_documents
//       --benchmark_filter=OpenDialog
// (one command line).
// Counters of each: rss_10_MB and rss_150_MB, the resident memory above the process's before the first cycle,
// after the 10th and the 150th cycle, and grown_MB, their difference; heap_grown_MB, the growth of the heap memory
// in use over the same cycles (what the allocator holds free is not in it, so it is the steadier of the two);
// rss_KB_per_cycle and heap_KB_per_cycle, the same growths per cycle; and toolbar_icons, the shared toolbar images
// held at the end. Flat: what stays is reused. A toolbar icon made afresh for each window once let the pixmap cache
// grow by 10 MB. Over more than 150 cycles also heap_KB_per_cycle_0100 ... and rss_KB_per_cycle_0100 ..., the
// growth per cycle over each hundred cycles, so that where it levels off shows.
// What is painted in the opens (the dialog's icons among it) stays in Qt's pixmap cache until the cache reaches its
// limit: pixmap_cache_MB, what emptying the cache at the end gives back, is about 0.26 MB after 1,000 opens at every
// limit, so the dialog's images stop there, well below the limit. Its file list's header once put a new image into
// the cache at each painting (about 1.3 MB after 1,000 opens, and some 1.7 KB of heap a cycle to the end at Qt's
// default limit); now the heap grows by about 0.15 KB a cycle at every limit (heap_KB_per_last_cycle, over the last
// 150 cycles): a connection Qt makes each time the dialog's window becomes the active one, and the offscreen
// platform's record of each new document window.
// Under X11 Qt made the dialog's Open and Cancel buttons with new icon images at each showing, and each image painted
// stayed in the pixmap cache: what the process held grew by some 2.9 KB a cycle to the end (heaptrack, the memory
// still in use after 1,000 cycles against after 200). The buttons now keep their first images; what still grows,
// some 0.1 KB a cycle, is the dialog's Back list, one entry for each folder it shows. For the dialog's own cycle,
// rss_trimmed_KB_per_cycle_0100 ... and rss_trimmed_KB_per_last_cycle give the resident memory after every arena
// has handed back its free pages (the arenas of Qt's helper threads keep freed memory, which made the plain resident
// size look as if it grew without end), and rss_trimmed_MB its growth over the 1,000 cycles.
// Runs on the offscreen platform: bench_documents [--benchmark_filter=...].
#include "core/Globals.h"
#include "core/UiServices.h"
#include "core/clsMRUlist.h"
#include "core/clsOptions.h"
#include "document/Waves.h"
#include "document/clsWave.h"
#include "support/ResponseFile.h"
#include "tables/frmTable.h"
#include "viewer/ToolbarIcons.h"
#include "viewer/frmView.h"
#include "viewer/frmWaterProp.h"
#include "viewer/frmWaterfall.h"

#include "offscreen_benchmarks.h"
#include "process_memory.h"

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QEventLoop>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QPixmapCache>
#include <QPointer>
#include <QPushButton>
#include <QSet>
#include <QTimer>

#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

using namespace vemra;
using vemra::bench::heapInUse;
using vemra::bench::residentBytes;
using vemra::bench::residentBytesTrimmed;

namespace {

// Runs the event loop for a while, so that the windows' timers fire and their paint events are delivered, then
// deletes what was left for deletion.
void settle()
{
    QEventLoop loop;
    QTimer::singleShot(5, &loop, &QEventLoop::quit);
    loop.exec();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// `cycles` cycles (at least 150), with the memory counters of the benchmark's description; over more than 150
// cycles also the growth of each hundred cycles, so that where it levels off shows (with `trimmed`, also of the
// resident memory with the arenas' free pages handed back, measured after the others).
void measureCycles(benchmark::State& state, const std::function<void()>& cycle, int cycles = 150, bool trimmed = false)
{
    double before = 0, at10 = 0, at150 = 0, heap10 = 0, heap150 = 0, heapLastFrom = 0, heapEnd = 0;
    const int lastFrom = cycles - 150;
    std::vector<double> heapAt, rssAt, trimmedAt; // at cycle 0, 100, 200, ...
    for (auto _ : state) {
        before = residentBytes();
        heapAt = {heapInUse()};
        rssAt = {before};
        if (trimmed)
            trimmedAt = {residentBytesTrimmed()};
        for (int i = 1; i <= cycles; ++i) {
            cycle();
            if (i == 10) {
                at10 = residentBytes();
                heap10 = heapInUse();
            }
            if (i == 150) {
                at150 = residentBytes();
                heap150 = heapInUse();
            }
            if (i == lastFrom)
                heapLastFrom = heapInUse();
            if (i % 100 == 0) {
                heapAt.push_back(heapInUse());
                rssAt.push_back(residentBytes());
                if (trimmed)
                    trimmedAt.push_back(residentBytesTrimmed());
            }
        }
        heapEnd = heapInUse();
    }
    state.counters["rss_10_MB"] = (at10 - before) / 1e6;
    state.counters["rss_150_MB"] = (at150 - before) / 1e6;
    state.counters["grown_MB"] = (at150 - at10) / 1e6;
    state.counters["heap_grown_MB"] = (heap150 - heap10) / 1e6;
    state.counters["rss_KB_per_cycle"] = (at150 - at10) / 140 / 1e3;
    state.counters["heap_KB_per_cycle"] = (heap150 - heap10) / 140 / 1e3;
    if (lastFrom >= 150)
        state.counters["heap_KB_per_last_cycle"] = (heapEnd - heapLastFrom) / 150 / 1e3;
    if (cycles > 150)
        for (std::size_t k = 1; k < heapAt.size(); ++k) {
            char name[48];
            std::snprintf(name, sizeof name, "heap_KB_per_cycle_%04zu", k * 100);
            state.counters[name] = (heapAt[k] - heapAt[k - 1]) / 100 / 1e3;
            std::snprintf(name, sizeof name, "rss_KB_per_cycle_%04zu", k * 100);
            state.counters[name] = (rssAt[k] - rssAt[k - 1]) / 100 / 1e3;
            if (trimmed) {
                std::snprintf(name, sizeof name, "rss_trimmed_KB_per_cycle_%04zu", k * 100);
                state.counters[name] = (trimmedAt[k] - trimmedAt[k - 1]) / 100 / 1e3;
            }
        }
    if (trimmed && trimmedAt.size() > 2) {
        // Over the second half of the cycles, where a bounded growth has levelled off.
        const std::size_t half = trimmedAt.size() / 2;
        state.counters["rss_trimmed_MB"] = (trimmedAt.back() - trimmedAt.front()) / 1e6;
        state.counters["rss_trimmed_KB_per_last_cycle"] =
            (trimmedAt.back() - trimmedAt[half]) / (100.0 * double(trimmedAt.size() - 1 - half)) / 1e3;
    }
    state.counters["toolbar_icons"] = ToolbarIconCount();
}

void documentCycles(benchmark::State& state)
{
    InstallDocumentWindows();
    const QString path = QString::fromStdString(
        test::ResponseFile("cycles.wav")
            .channels(2)
            .rate(48000)
            .frames(3 * 48000)
            .sample([](std::int64_t i, int c) {
                return 20000.0 * std::exp(-double(i) / 9000.0) * ((i * 7919 + c) % 11 < 5 ? 1 : -1);
            })
            .write());
    measureCycles(state, [&] {
        clsWave* wave = WaveByKey(NewWave());
        wave->setFileName(path);
        wave->Show();
        QCoreApplication::processEvents();
        wave->Die();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    });
}

// The top-level window of that class that is not among `before`, or nullptr.
template <class Window>
Window* newWindow(const QSet<QWidget*>& before)
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (!before.contains(w))
            if (auto* window = qobject_cast<Window*>(w))
                return window;
    return nullptr;
}

QSet<QWidget*> topLevelWindows()
{
    const auto list = QApplication::topLevelWidgets();
    return QSet<QWidget*>(list.begin(), list.end());
}

// Runs the event loop until `done` holds, looking at it every few milliseconds (also from within the windows' own
// loops and dialogs), then deletes what was left for deletion.
void settleUntil(const std::function<bool()>& done)
{
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (done())
            loop.quit();
    });
    poll.start(2);
    loop.exec();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

const QString kExample = QStringLiteral(VEMRA_EXAMPLES_DIR "/example-room.wav");

// `cycles` times File > Open of the example response from the document window on screen, then `onNewDocument` on
// the window of the new document (when the dialog opened one). `beforeOpen` readies the answer of the Open dialog;
// `trimmed` adds the resident memory with the arenas' free pages handed back (measureCycles).
void openingCycles(benchmark::State& state, const std::function<void()>& beforeOpen,
                   const std::function<void(frmView&)>& onNewDocument, int cycles = 150, bool trimmed = false)
{
    InstallDocumentWindows();
    // The program's options and recent files, which every document window follows.
    Options = new clsOptions;
    MRUlist = new clsMRUlist;
    clsWave* first = WaveByKey(NewWave());
    first->setFileName(kExample);
    first->Show();
    settle();
    auto documentWindow = [] { return qobject_cast<frmView*>(WaveAt(1)->viewer()->widget()); };
    measureCycles(
        state,
        [&] {
            beforeOpen();
            documentWindow()->menuItem(QStringLiteral("mnFileOpen"))->trigger();
            settle();
            if (WaveCount() == 1)
                onNewDocument(*documentWindow());
        },
        cycles, trimmed);
    if (WaveCount() != 1 || !WaveAt(1)->Valid())
        state.SkipWithError("File > Open did not leave one document with the response");
    for (clsWave* wave : WavesSnapshot())
        wave->Die();
    settle();
    delete MRUlist;
    MRUlist = nullptr;
    delete Options;
    Options = nullptr;
}

// The scripted Open dialog answers with the example response.
void answerOpenWithExample()
{
    auto& scripted = static_cast<ScriptedUiServices&>(UiServices::get());
    // The scripted dialogs' own record of each request is not the program's memory.
    scripted.fileDialogs.clear();
    scripted.openAnswers.push_back(kExample);
}

void fileOpenCycles(benchmark::State& state)
{
    openingCycles(state, answerOpenWithExample, [](frmView&) {});
}

// The ISO 3382 table and a waterfall on the new document, each run to its end.
void tableWaterfallCycles(benchmark::State& state)
{
    openingCycles(state, answerOpenWithExample, [&](frmView& window) {
        QSet<QWidget*> before = topLevelWindows();
        window.menuItem(QStringLiteral("mnParIso"))->trigger();
        const QPointer<frmTable> table = newWindow<frmTable>(before);
        settleUntil([&] { return !table || (!table->busy() && table->runsCompleted() >= 1); });
        before = topLevelWindows();
        window.menuItem(QStringLiteral("mnViewWaterfall"))->trigger();
        const QPointer<frmWaterfall> waterfall = newWindow<frmWaterfall>(before);
        // Its first tick asks for the properties, in a dialog of its own loop; OK starts the slices.
        settleUntil([&] {
            if (!waterfall)
                return true;
            if (frmWaterProp* dialog = waterfall->propertiesDialog(); dialog && dialog->isVisible()) {
                dialog->cmdOK->click();
                return false;
            }
            return waterfall->pictureDrawn() && !waterfall->Busy();
        });
        if (!table || !waterfall)
            state.SkipWithError("the table or the waterfall closed before it finished");
    });
}

// Answers each of Qt's Open dialogs with the example response once the user has seen it: the example's folder
// listed (on a thread of the dialog's own) and the dialog painted with it. Answered at once, the dialog would
// never draw its icons.
class OpenDialogAnswer : public QObject {
public:
    // With `open` false the user closes the dialog instead (Cancel), once it has shown the example's folder.
    explicit OpenDialogAnswer(bool open = true) : open_(open)
    {
        connect(&poll_, &QTimer::timeout, this, &OpenDialogAnswer::tick);
        poll_.start(2);
    }

private:
    void tick()
    {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isVisible())
            return;
        if (dialog != shown_) {
            shown_ = dialog;
            // The program shows the same dialog again for the next open: each showing is answered anew.
            connect(dialog, &QDialog::finished, this, &OpenDialogAnswer::forget, Qt::UniqueConnection);
            // The user goes to the example's folder and types its name there (selectFile() leaves a name field
            // that has the focus alone); the folder's listing is then awaited below.
            dialog->setDirectory(QFileInfo(kExample).absolutePath());
            if (auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
                name->setText(QFileInfo(kExample).fileName());
            return;
        }
        const auto* model = dialog->findChild<QFileSystemModel*>();
        if (!model || model->rowCount(model->index(model->rootPath())) == 0)
            return;
        dialog->repaint();
        if (open_)
            static_cast<QDialog*>(dialog)->accept(); // QFileDialog's, which checks the file as its Open button does
        else
            dialog->reject();
    }

    void forget() { shown_ = nullptr; }

    bool open_;
    QTimer poll_;
    QPointer<QFileDialog> shown_;
};

// File > Open through Qt's own Open dialog, shown and closed without a file: the dialog's own cycle, with the
// resident memory whose free pages the arenas have handed back.
void openDialogShownAndClosed(benchmark::State& state)
{
    UiServices& scripted = UiServices::get();
    UiServices::install(nullptr);
    {
        OpenDialogAnswer answer(false);
        openingCycles(state, [] {}, [](frmView&) {}, 1000, true);
    }
    UiServices::install(&scripted);
}

// File > Open through Qt's own Open dialog, with the pixmap cache limited to the argument (KB).
void openDialogCycles(benchmark::State& state)
{
    const int defaultLimit_KB = QPixmapCache::cacheLimit();
    QPixmapCache::setCacheLimit(int(state.range(0)));
    UiServices& scripted = UiServices::get();
    UiServices::install(nullptr);
    {
        OpenDialogAnswer answer;
        openingCycles(state, [] {}, [](frmView&) {}, 1000);
    }
    UiServices::install(&scripted);
    const double held = heapInUse();
    QPixmapCache::clear();
    state.counters["pixmap_cache_MB"] = (held - heapInUse()) / 1e6;
    QPixmapCache::setCacheLimit(defaultLimit_KB);
    state.counters["pixmap_cache_limit_KB"] = double(state.range(0));
    state.counters["default_pixmap_cache_limit_KB"] = defaultLimit_KB;
}

} // namespace

BENCHMARK(documentCycles)->Name("DocumentCycles")->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(fileOpenCycles)->Name("FileOpenCycles")->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(tableWaterfallCycles)->Name("TableWaterfallCycles")->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(openDialogShownAndClosed)->Name("OpenDialogShownAndClosed")->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(openDialogCycles)
    ->Name("OpenDialogCycles")
    ->ArgName("pixmap_cache_KB")
    ->Arg(1024)
    ->Arg(4096)
    ->Arg(10240)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

int main(int argc, char** argv) { return vemra::bench::RunOffscreenBenchmarks(argc, argv) == 0 ? 0 : 1; }

// The waterfall window's frame: controls, loading, closing, resizing, the toolbar, copy and print.
#include "viewer/frmWaterfall.h"

#include "core/ErrorGuard.h"
#include "core/Errors.h"
#include "core/HelpKey.h"
#include "core/Print.h"
#include "core/Twips.h"
#include "core/VemraError.h"
#include "document/Waves.h"
#include "document/clsWave.h"
#include "library/api_files.h"
#include "library/api_waterfall.h"
#include "library/draw/DeviceContext.h"
#include "library/draw/WaterfallAxes.h"
#include "library/draw/WaterfallDrawing.h"
#include "viewer/PictureBox.h"
#include "viewer/frmWaterProp.h"
#include "viewer/frmWaterfallSettings.h"

#include <QActionGroup>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QLabel>
#include <QPainter>
#include <QPrinter>
#include <QProgressBar>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

#include <algorithm>

namespace vemra {
namespace {

// One toolbar entry: the key is both the action's object name and what toolbarButtonClick
// receives. A null themeIcon leaves the button with its caption only.
struct ToolbarButton {
    const char* key; // nullptr: separator
    const char* toolTip;
    const char* caption;
    const char* themeIcon;
};

// The toolbar in display order. Each all-null entry becomes a separator. The two Channel keys are
// made checkable and exclusive in createControls, so both must stay here under those keys.
const ToolbarButton kToolbar[] = {
    {"Close", "Close", "Close", "window-close"},
    {"Copy", "Copy to Clipboard", "Copy", "edit-copy"},
    {"Print", "Print", "Print", "document-print"},
    {nullptr, nullptr, nullptr, nullptr},
    {"Channel1", "Channel 1", "Channel 1", nullptr},
    {"Channel2", "Channel2", "Channel 2", nullptr},
    {nullptr, nullptr, nullptr, nullptr},
    {"Properties", "Properties", "Properties", "document-properties"},
};

// Below this size in either direction a resize changes nothing.
constexpr int kSmallestSize_twips = 600;

} // namespace

// The window deletes itself when closed. Loading waits for the first show (showEvent), because
// Key, StartSample and SampleCount are read only then.
frmWaterfall::frmWaterfall(QWidget* parent) : QMainWindow(parent)
{
    setObjectName(QStringLiteral("frmWaterfall"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Waterfall"));
    createControls();
    InstallHelpKey(this, QStringLiteral("waterfall.html"));
    resize(760, 560);
}

// Form_Unload guards itself with unloaded_, so a window already closed through closeEvent does not
// release the waterfall a second time.
frmWaterfall::~frmWaterfall()
{
    // A window deleted without a close request (the program's exit) still releases the library's waterfall.
    if (loaded_ && !unloaded_)
        Form_Unload();
}

// Builds the plot, the toolbar, the status bar panels and the update timer. It runs only from the
// constructor, and none of it needs the document.
void frmWaterfall::createControls()
{
    picPlot_ = new PictureBox(Qt::black, Qt::white, this);
    picPlot_->setObjectName(QStringLiteral("picPlot"));
    picPlot_->setMinimumSize(200, 150);
    setCentralWidget(picPlot_);
    // Resizes of the plot reach eventFilter, which is where a new size drops the drawn picture.
    picPlot_->installEventFilter(this);

    tbrToolbar_ = addToolBar(QStringLiteral("tbrToolbar"));
    tbrToolbar_->setObjectName(QStringLiteral("tbrToolbar"));
    tbrToolbar_->setMovable(false);
    tbrToolbar_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    // A QActionGroup is exclusive by default, so checking one channel button unchecks the other.
    auto* channels = new QActionGroup(this);
    for (const ToolbarButton& b : kToolbar) {
        if (!b.key) {
            tbrToolbar_->addSeparator();
            continue;
        }
        const QString key = QString::fromLatin1(b.key);
        QAction* a = tbrToolbar_->addAction(QString::fromLatin1(b.caption));
        if (b.themeIcon)
            a->setIcon(QIcon::fromTheme(QString::fromLatin1(b.themeIcon)));
        a->setObjectName(key);
        a->setToolTip(QString::fromLatin1(b.toolTip));
        connect(a, &QAction::triggered, this, [this, key] { toolbarButtonClick(key); });
    }
    for (const char* key : {"Channel1", "Channel2"}) {
        QAction* a = button(QString::fromLatin1(key));
        a->setCheckable(true);
        channels->addAction(a);
    }
    button(QStringLiteral("Channel1"))->setChecked(true);
    // Channel 2 stays disabled until Form_Load finds the document has more than one channel.
    button(QStringLiteral("Channel2"))->setEnabled(false);

    // Cancel only sets stopSlicing_. Whatever computes the slices has to check that flag.
    cancelPanel_ = new QToolButton(this);
    cancelPanel_->setObjectName(QStringLiteral("Cancel"));
    cancelPanel_->setAutoRaise(true);
    cancelPanel_->setEnabled(false);
    cancelPanel_->setMinimumWidth(70);
    cancelPanel_->setToolTip(QStringLiteral("Stop computing slices"));
    connect(cancelPanel_, &QToolButton::clicked, this, [this] { stStatus_PanelClick(QStringLiteral("Cancel")); });
    prgProgress_ = new QProgressBar(this);
    prgProgress_->setObjectName(QStringLiteral("prgProgress"));
    prgProgress_->setRange(0, 100);
    prgProgress_->setValue(0);
    prgProgress_->setTextVisible(false);
    prgProgress_->setMaximumHeight(14);
    statusPanel_ = new QLabel(this);
    statusPanel_->setObjectName(QStringLiteral("Status"));
    statusPanel_->setMinimumWidth(110);
    statusBar()->setObjectName(QStringLiteral("stStatus"));
    statusBar()->addWidget(cancelPanel_);
    statusBar()->addWidget(prgProgress_, 1);
    statusBar()->addWidget(statusPanel_);
    // The panels keep their height whatever they show, so the plot above them keeps its size (a new size means
    // computing afresh).
    cancelPanel_->setText(QStringLiteral("Cancel"));
    statusPanel_->setText(QStringLiteral("Processing..."));
    // The fixed height is the taller of the two panels' sample texts, measured before the texts
    // are cleared again.
    const int panelHeight = std::max(cancelPanel_->sizeHint().height(), statusPanel_->sizeHint().height());
    cancelPanel_->setFixedHeight(panelHeight);
    statusPanel_->setFixedHeight(panelHeight);
    cancelPanel_->setText(QString());
    statusPanel_->setText(QString());

    // A single-shot timer with a 100 ms delay. Restarting it after each change means a burst of
    // resizes leads to one recomputation.
    tmrUpdate_ = new QTimer(this);
    tmrUpdate_->setObjectName(QStringLiteral("tmrUpdate"));
    tmrUpdate_->setSingleShot(true);
    tmrUpdate_->setInterval(100);
    connect(tmrUpdate_, &QTimer::timeout, this, &frmWaterfall::tmrUpdate_Timer);
}

// Looks only at the toolbar's direct children. That works because addAction parents each action to
// the toolbar and gives it the key as its object name. An unknown key returns nullptr.
QAction* frmWaterfall::button(const QString& key) const
{
    return tbrToolbar_->findChild<QAction*>(key, Qt::FindDirectChildrenOnly);
}

void frmWaterfall::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    // loaded_ makes Form_Load run on the first show only, not on a restore after a minimise.
    if (!loaded_) {
        loaded_ = true;
        Form_Load();
    }
}

void frmWaterfall::Form_Load()
{
    guarded("frmWaterfall::Load", [&] {
        stopSlicing_ = false;
        busy_ = false;
        // A missing document is raised as error 91 and handled by guarded, so the timer is never
        // started in that case.
        clsWave* wave = WaveByKey(Key);
        if (!wave)
            throw VemraError(91, QStringLiteral("Object variable or With block variable not set"));
        // When the document exits, requestClose runs, which waits for any running computation or
        // dialog.
        connect(wave, &clsWave::WaveExit, this, &frmWaterfall::documentExit);
        setWindowTitle(QStringLiteral("Waterfall - ") + wave->FileName());
        channels_ = wave->Channels();
        if (channels_ > 1)
            button(QStringLiteral("Channel2"))->setEnabled(true);

        // The library reads its own copy, so the document stays free to change or close meanwhile.
        std::string name;
        // If no temporary name can be had, the error is reported and no waterfall is created, but
        // the timer still starts.
        if (const VResult r = GetTempName(name); r != Ok) {
            HandleError(r);
        } else {
            tempName_ = QString::fromStdString(name);
            // SaveAs may change the document's new-recording flag, so the flag is read first and
            // put back after the copy is written.
            const bool newRecording = wave->NewRecording();
            const bool saved = wave->SaveAs(tempName_);
            wave->setNewRecording(newRecording);
            sampleRate_ = wave->SampleFrequency();
            ReadWaterfallSettings(rec_, maxFreqRange_, sampleRate_);
            // A waterfall always starts on channel 0, matching Channel1 being checked in
            // createControls.
            rec_.Channel = 0;
            rec_.StartSample = StartSample;
            rec_.SampleCount = SampleCount;
            // The library is given the copy only when it was written. If SaveAs failed, no
            // waterfall exists, yet DestroyWaterfall still runs on unload.
            if (saved) {
                if (const VResult r = CreateWaterfall(tempName_.toStdString(), rec_); r != Ok)
                    HandleError(r);
            }
        }
        firstTick_ = true;
        tmrUpdate_->start();
    });
}

// The plot's own size is what counts: a new size clears its picture, whether the window was resized or the
// status bar's height changed with its texts.
bool frmWaterfall::eventFilter(QObject* watched, QEvent* event)
{
    // Only the plot's resize events are handled. Every event still passes on to the base filter,
    // so none is swallowed.
    if (watched == picPlot_ && event->type() == QEvent::Resize) {
        pictureDrawn_ = false;
        plotNote_.clear();
        // Before the first show and after unload, the drawn picture is dropped but nothing is
        // recomputed.
        if (loaded_ && !unloaded_)
            Form_Resize();
    }
    return QMainWindow::eventFilter(watched, event);
}

void frmWaterfall::Form_Resize()
{
    guarded("frmWaterfall::Resize", [&] {
        // The window's own size is checked, not the plot's. At 15 twips per pixel, a 40-pixel-wide
        // window is exactly 600 twips and is ignored, while 41 pixels (615 twips) is handled.
        if (isMinimized() || PixelsToTwipsX(this, width()) <= kSmallestSize_twips
            || PixelsToTwipsY(this, height()) <= kSmallestSize_twips)
            return;
        // The plot follows the window through its layout; every new size is computed and drawn afresh.
        tmrUpdate_->stop();
        invalidateSlices();
        tmrUpdate_->start();
    });
}

void frmWaterfall::closeEvent(QCloseEvent* event)
{
    // While slices are being computed or a dialog is open, the close is turned into a request and
    // refused for now. closePending_ tells the rest of the window to close once that work has
    // finished.
    if (busy_ || dialog_) {
        requestClose();
        event->ignore();
        return;
    }
    Form_Unload();
    event->accept();
}

void frmWaterfall::Form_Unload()
{
    // Runs at most once, whether it is reached from closeEvent or from the destructor.
    if (unloaded_)
        return;
    unloaded_ = true;
    tmrUpdate_->stop();
    DestroyWaterfall(rec_);
    // Settings are written after the waterfall is destroyed, from rec_, which still holds the
    // channel and ranges the user chose.
    guarded("frmWaterfall::Unload", [&] { WriteWaterfallSettings(rec_, maxFreqRange_); });
    // The copy was only ever the library's; nobody else knows its name.
    if (!tempName_.isEmpty())
        DeleteTempFile(tempName_.toStdString());
}

void frmWaterfall::documentExit()
{
    requestClose();
}

void frmWaterfall::requestClose()
{
    // A second request while busy only sets the same flags again. Rejecting the dialog ends its
    // modal loop, so the close can follow.
    if (busy_ || dialog_) {
        stopSlicing_ = true;
        closePending_ = true;
        if (dialog_)
            dialog_->reject();
        return;
    }
    // Queued: the caller (a document's Die, the toolbar) finishes before the window goes.
    QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
}

void frmWaterfall::toolbarButtonClick(const QString& key)
{
    guarded("frmWaterfall::Toolbar", [&] {
        if (key == QLatin1String("Close")) {
            close();
        } else if (key == QLatin1String("Copy")) {
            copyPicture();
        } else if (key == QLatin1String("Print")) {
            PrintWaterfall();
        } else if (key == QLatin1String("Channel1") || key == QLatin1String("Channel2")) {
            // The key maps to a zero-based channel index: Channel1 is 0 and Channel2 is 1.
            const std::int16_t channel = key == QLatin1String("Channel1") ? 0 : 1;
            // Re-checking the button keeps the exclusive group consistent with rec_ even when the
            // triggered action was already checked.
            button(key)->setChecked(true);
            // Clicking the channel already shown recomputes nothing.
            if (rec_.Channel != channel) {
                rec_.Channel = channel;
                invalidateSlices();
                RestartTimer();
            }
        } else if (key == QLatin1String("Properties")) {
            ShowProperties();
        }
    });
}

void frmWaterfall::stStatus_PanelClick(const QString& key)
{
    if (key == QLatin1String("Cancel"))
        stopSlicing_ = true;
}

// Both Copy and Print need a drawn picture. Without one, the user is told and the action returns
// false.
bool frmWaterfall::hasPictureToShow(const QString& action)
{
    if (pictureDrawn_)
        return true;
    TellNothingTo(this, action, QStringLiteral("the waterfall shows no picture"));
    return false;
}

void frmWaterfall::copyPicture()
{
    if (!hasPictureToShow(QStringLiteral("copy")))
        return;
    QClipboard* clipboard = QGuiApplication::clipboard();
    // The clipboard is cleared first, so afterwards it holds only the plot's image.
    clipboard->clear();
    clipboard->setImage(picPlot_->image());
}

void frmWaterfall::PrintWaterfall()
{
    if (!hasPictureToShow(QStringLiteral("print")))
        return;
    // Printing reports no failure in a box: a print that fails says so on the status line, where the word on a print
    // that went through stands too.
    try {
        PrintCommand(this, PrintRoute::Dialog, [&](QPrinter& printer) {
            QPainter painter;
            StartPrinting(painter, printer);
            // The picture keeps its size on screen, drawn afresh at the printer's resolution and centred at the top.
            const QSize plot = picPlot_->image().size();
            // Scales the screen size to the printer's resolution. A 600 dpi printer and a 96 dpi
            // screen give 6.25, so a 640-pixel plot becomes 4000 printer pixels. std::max keeps
            // the divisor at 1 or more.
            const double scale = double(printer.resolution()) / double(std::max(1, picPlot_->logicalDpiX()));
            const double pageWidth = printer.pageLayout().paintRectPixels(printer.resolution()).width();
            // Centres the plot across the page. A 4800-pixel-wide paint area and a 4000-pixel plot
            // give an offset of 400. A plot wider than the page starts at 0.
            painter.translate(std::max(0.0, (pageWidth - plot.width() * scale) / 2), 0);
            painter.scale(scale, scale);
            drawPlot(painter, plot);
            if (!painter.end())
                throw VemraError::printerError();
            return true;
        });
    } catch (const VemraError& e) {
        // The error's description, followed by a full stop, goes to the status line, not a message
        // box. Other exceptions end the print with no note.
        ShowPrintNote(this, e.description() + QLatin1Char('.'));
    } catch (...) {
    }
}

} // namespace vemra

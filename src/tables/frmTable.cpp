/*
 * The shared frame of the parameter table windows. The constructor makes the command and channel
 * buttons. load() places them around the grid a derived table builds, finds the document by key
 * and follows its signals. Calculate() runs the steps from planRun one at a time, yielding to the
 * event loop after each and looking the document up again each time. The flags busy_, restart_ and
 * abort_ let channel clicks, document changes and close requests that arrive during those yields
 * restart the run or end it. Save and Print hand the document to the derived writeText and
 * printPage.
 */
#include "tables/frmTable.h"

#include "core/EditorChecks.h"
#include "core/ErrorGuard.h"
#include "core/Errors.h"
#include "core/Globals.h"
#include "core/HelpKey.h"
#include "core/Print.h"
#include "core/UiServices.h"
#include "core/VemraError.h"
#include "core/clsOptions.h"
#include "document/Waves.h"
#include "document/clsWave.h"
#include "library/Codes.h"
#include "library/Messages.h"
#include "tables/TablePage.h"
#include "tables/TableText.h"

#include <QButtonGroup>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPrinter>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace vemra {
namespace {

// The object name lets findChild and the error reports find the button by name, as label() finds
// the cells.
QPushButton* button(QWidget* parent, const char* name, const char* caption)
{
    auto* b = new QPushButton(QString::fromLatin1(caption), parent);
    b->setObjectName(QString::fromLatin1(name));
    return b;
}

} // namespace

frmTable::frmTable(const QString& key, Design design, QWidget* parent)
    : QDialog(parent), design_(std::move(design)), key_(key)
{
    setObjectName(design_.objectName);
    setAttribute(Qt::WA_DeleteOnClose);
    InstallHelpKey(this, design_.helpContext);
    setModal(false);
    // With 7 headings from band 3, count is 7, offset 3 and last 6 until setLastColumn narrows
    // last to the sample rate.
    columns_.count = int(design_.headings.size());
    columns_.offset = design_.offset;
    columns_.last = columns_.count - 1;

    cmdSave_ = button(this, "cmdSave", "&Save");
    cmdPrint_ = button(this, "cmdPrint", "&Print");
    cmdOK_ = button(this, "cmdOK", "&OK");
    cmdHelp_ = button(this, "cmdHelp", "&Help");
    cmdOK_->setDefault(true);
    // Esc presses OK until a table with its own Cancel button calls setCancelButton.
    cancel_ = cmdOK_;
    // checks_ must exist before the first command() call, which routes every button through it.
    checks_ = new EditorChecks(this);
    command(cmdSave_, [this] { cmdSave_Click(); });
    command(cmdPrint_, [this] { cmdPrint_Click(); });
    command(cmdOK_, [this] { cmdOK_Click(); });
    command(cmdHelp_, [this] { cmdHelp_Click(); });

    auto* group = new QButtonGroup(this);
    // Button ids 0 and 1 are the channel indices; each click goes through command(), so a box
    // being edited is taken before the channel changes.
    for (int i = 0; i < 2; ++i) {
        auto* b = new QRadioButton(QStringLiteral("Channel %1").arg(i + 1), this);
        b->setObjectName(QStringLiteral("optChannel(%1)").arg(i));
        group->addButton(b, i);
        command(b, [this, i] { optChannel_Click(i); });
        optChannel_[std::size_t(i)] = b;
    }
    // Channel 0 is checked to match channel_'s starting value.
    optChannel_[0]->setChecked(true);
}

frmTable::~frmTable() = default;

void frmTable::load(QWidget* grid)
{
    // The command buttons beside the grid under the channel buttons, or in a row below the grid.
    auto* top = new QHBoxLayout;
    top->addWidget(grid, 0, Qt::AlignTop);
    side_ = new QVBoxLayout;
    side_->addWidget(optChannel_[0]);
    side_->addWidget(optChannel_[1]);
    top->addLayout(side_);
    auto* window = new QVBoxLayout(this);
    window->addLayout(top);
    // Beside the grid, the commands follow the channel buttons after a gap; otherwise they form a
    // row below the grid, centred by a stretch on each side.
    if (design_.commandsBeside) {
        side_->addSpacing(12);
        commands_ = side_;
    } else {
        commands_ = new QHBoxLayout;
        commands_->addStretch();
        window->addLayout(commands_);
    }
    for (QPushButton* b : {cmdSave_, cmdPrint_, cmdOK_, cmdHelp_})
        commands_->addWidget(b);
    if (!design_.commandsBeside)
        commands_->addStretch();
    // Keeps the side column's contents at the top when the grid is taller.
    side_->addStretch();
    // The window takes its layout's size and cannot be resized.
    window->setSizeConstraint(QLayout::SetFixedSize);

    // If document() throws here, loaded_ stays false and the error is reported under "TableLoad".
    guarded("TableLoad", [&] {
        clsWave& wave = document();
        loaded_ = true;
        mWave = &wave;
        // Only tables that follow changes recalculate when the document changes.
        if (design_.followsChanges)
            connect(&wave, &clsWave::WaveChange, this, &frmTable::mWave_WaveChange);
        // Even the modulation table, which follows no changes, closes with its document rather than reading a
        // document that is gone.
        connect(&wave, &clsWave::WaveExit, this, &frmTable::mWave_WaveExit);
        setWindowTitle(design_.title + wave.FileName());
        // Where the design hides the buttons, channel_ stays 0.
        const bool channels = showsChannels(wave.Receiver());
        for (QRadioButton* b : optChannel_)
            b->setVisible(channels);
        // Set before Form_Load, so the derived table already sees the last column for this sample
        // rate.
        setLastColumn(wave.SampleFrequency());
        Form_Load(wave);
    });
}

// printTitle is built from the member title, which is set just before it, so the paper title
// starts equal to the caption.
frmTable::Design::Design(QString objectName_, QString title_, QString suffix_, int helpContext_,
                         QString saveProcedure_, ChannelButtons channels_, int firstBand, int columns)
    : objectName(std::move(objectName_)), title(std::move(title_)), printTitle(title), suffix(std::move(suffix_)),
      helpContext(helpContext_), saveProcedure(std::move(saveProcedure_)), channels(channels_),
      headings(tables::BandHeadings(firstBand, columns)), offset(firstBand)
{
}

// Never falls to the default and gets no buttons; AllButSingleOmni also drops the receivers
// isFigureOfEightReceiver accepts.
bool frmTable::showsChannels(int receiver) const
{
    switch (design_.channels) {
    case ChannelButtons::DualOmniOnly: return receiver == ReceiverDualOmni;
    case ChannelButtons::AllButOmni: return receiver != ReceiverOmni;
    case ChannelButtons::AllButSingleOmni:
        return receiver != ReceiverOmni && !isFigureOfEightReceiver(receiver);
    default: return false;
    }
}

clsWave& frmTable::document() const
{
    // The document is looked up by key on every call because it may have gone since the last one;
    // the thrown error is reported by the enclosing guard.
    clsWave* wave = WaveByKey(key_);
    if (!wave)
        throw VemraError(91, QStringLiteral("Object variable or With block variable not set"));
    return *wave;
}

void frmTable::setLastColumn(double sampleRate_Hz)
{
    // The choice follows perColumnLimit; both derive the last column from the column count, the
    // band of column 0 and the sample rate.
    columns_.last = design_.perColumnLimit
                        ? tables::LastColumnWithinLimit(columns_.count, columns_.offset, sampleRate_Hz)
                        : tables::LastBandColumn(columns_.count, columns_.offset, sampleRate_Hz);
}

// findChild searches every descendant, so cells inside the grid's frames are found; a missing name
// gives null, which setCell ignores.
QLabel* frmTable::label(const QString& name) const { return findChild<QLabel*>(name); }

void frmTable::setCell(const QString& name, const QString& text)
{
    if (QLabel* l = label(name))
        l->setText(text);
}

frmTable::RunStep frmTable::showCell(const tables::TableRow& row, const QString& cells, int column)
{
    // With cells "lblSNR" and column 3 this gives "lblSNR(3)".
    const QString name = QStringLiteral("%1(%2)").arg(cells).arg(column);
    const int band = columns_.band(column);
    const int ch = channel_;
    // Band and channel are fixed when the step is planned; row is held by reference and must
    // outlive the step.
    return [this, &row, name, band, ch](clsWave& wave) { setCell(name, row.cell(wave, ch, band).screen); };
}

// --- the calculation run ---

void frmTable::Calculate()
{
    // A call made from a yield inside a run does not nest: the running loop sees restart_ and
    // plans again.
    if (busy_) {
        restart_ = true;
        return;
    }
    // WA_DeleteOnClose can delete the window while events are processed; self tells whether the
    // members may still be touched.
    const QPointer<frmTable> self(this);
    busy_ = true;
    setCursor(Qt::WaitCursor);
    cmdPrint_->setEnabled(false);
    cmdSave_->setEnabled(false);
    // Painted now: the first cell may keep the loop busy for a while before its first yield.
    repaint();
    guarded(
        design_.calculateProcedure.toUtf8().constData(),
        [&] {
            // Each pass clears restart_ first, so a request made during this pass is seen, and
            // rereads the sample rate and the plan for the current channel.
            do {
                restart_ = false;
                clsWave* wave = WaveByKey(key_);
                if (!wave) {
                    abort_ = true;
                    return;
                }
                setLastColumn(wave->SampleFrequency());
                for (const RunStep& step : planRun(*wave)) {
                    step(*wave);
                    QCoreApplication::processEvents();
                    if (!self)
                        return;
                    // The document may have gone while the events ran: then the run ends without a word.
                    wave = WaveByKey(key_);
                    if (!wave) {
                        abort_ = true;
                        return;
                    }
                    // Leaving the steps here lets the while condition choose between planning
                    // again (restart) and stopping (abort).
                    if (abort_ || restart_)
                        break;
                }
            } while (restart_ && !abort_);
        },
        std::function<void()>([&] {
            if (self)
                abort_ = true;
        }));
    // The window was deleted during a yield; no member may be used.
    if (!self)
        return;
    cmdPrint_->setEnabled(true);
    cmdSave_->setEnabled(true);
    busy_ = false;
    unsetCursor();
    // A run that restarted counts once, as the loop above ends only once per call.
    ++runsCompleted_;
    emit calculated();
    // abort_ comes from a gone document, a refused close or an error; busy_ is now false, so this
    // close is accepted.
    if (self && abort_)
        close();
}

void frmTable::Form_Activate()
{
    // Later activations recalculate only in tables that follow no changes, and never while a run
    // is in progress.
    if (firstActivation_) {
        // The first run waits for the window's first painting, so that the window shows whole before the first
        // cell (which may take a while) is computed.
        if (!painted_)
            return;
        firstActivation_ = false;
        Calculate();
    } else if (!design_.followsChanges && !busy_) {
        Calculate();
    }
}

void frmTable::paintEvent(QPaintEvent* event)
{
    QDialog::paintEvent(event);
    if (painted_)
        return;
    // Only the first paint schedules the start.
    painted_ = true;
    // Not every platform activates a window that is shown: the first run starts once this painting is done.
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Checked again because an activation may already have started the first run before
            // this queued call runs.
            if (firstActivation_)
                Form_Activate();
        },
        Qt::QueuedConnection);
}

void frmTable::changeEvent(QEvent* event)
{
    QDialog::changeEvent(event);
    // ActivationChange is sent both on gaining and on losing activation; only gaining
    // recalculates.
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        Form_Activate();
}

void frmTable::mWave_WaveChange() { Calculate(); }

void frmTable::mWave_WaveExit() { closeOrAbort(); }

// --- closing ---

void frmTable::closeOrAbort()
{
    // A close during a run would be refused anyway; abort_ makes the run close the window after
    // its current step.
    if (busy_)
        abort_ = true;
    else
        close();
}

void frmTable::closeEvent(QCloseEvent* event)
{
    // abort_ is set and the signals released even when the close is refused, so no document change
    // restarts the run; the run then calls close() again and that close is accepted.
    abort_ = true;
    release();
    if (busy_) {
        event->ignore();
        return;
    }
    // Not QDialog's: it would reject, and rejecting closes.
    event->accept();
}

// Esc presses the cancel button, so it takes the box being edited like any other command (a button already
// pressed and disabled is not pressed again).
void frmTable::reject()
{
    if (cancel_->isEnabled())
        cancel_->click();
}

void frmTable::command(QAbstractButton* button, std::function<void()> run) { checks_->command(button, std::move(run)); }

// Drops every connection from the document to this window, including WaveChange and WaveExit.
void frmTable::release()
{
    if (mWave)
        disconnect(mWave, nullptr, this, nullptr);
    mWave = nullptr;
}

// --- commands ---

void frmTable::optChannel_Click(int index)
{
    // channel_ is set before Calculate so the new plan, or the restarted one, uses it.
    channel_ = index;
    {
        // Blocks the button's own signals while its check state is set, so setting it does not
        // raise another channel change.
        const QSignalBlocker blocker(optChannel_[std::size_t(index)]);
        optChannel_[std::size_t(index)]->setChecked(true);
    }
    Calculate();
}

void frmTable::cmdOK_Click()
{
    // Disabled first so presses queued during the event processing below cannot run OK again.
    cmdOK_->setEnabled(false);
    closeAfterPendingEvents();
}

void frmTable::closeAfterPendingEvents()
{
    const QPointer<frmTable> self(this);
    // The pending events may delete the window, hence the check before touching it.
    QCoreApplication::processEvents();
    if (self)
        closeOrAbort();
}

void frmTable::cmdHelp_Click() { ShowHelp(this, design_.helpContext); }

QString frmTable::DefaultExportName(const QString& fileName, bool newRecording, const QString& suffix)
{
    // Only the file's own extension goes, never a folder's ("/data.wav/hall" keeps its name whole).
    const QString extension = QFileInfo(fileName).suffix();
    // "C:/rec/hall.WAV" with "_iso.txt" loses 3 + 1 characters (the extension and its dot) and
    // gives "C:/rec/hall_iso.txt"; "hall.mp3" gives "hall.mp3_iso.txt". A name with a wav or tim
    // extension keeps its base even for a new recording.
    if (extension.compare(QLatin1String("wav"), Qt::CaseInsensitive) == 0 ||
        extension.compare(QLatin1String("tim"), Qt::CaseInsensitive) == 0)
        return fileName.left(fileName.size() - extension.size() - 1) + suffix;
    if (newRecording)
        return QStringLiteral("Untitled") + suffix;
    return fileName + suffix;
}

QString frmTable::DefaultExportName() const
{
    const clsWave& wave = document();
    return DefaultExportName(wave.FileName(), wave.NewRecording(), design_.suffix);
}

void frmTable::cmdSave_Click()
{
    guarded(design_.saveProcedure.toUtf8().constData(), [&] {
        const QString name = DefaultExportName();
        FileDialogRequest request;
        request.parent = this;
        request.caption = QStringLiteral("Save As");
        // A relative name is offered inside the data folder from the options; an absolute name, or
        // any name when there are no options, is offered as it is.
        request.directory = QFileInfo(name).isAbsolute() || !Options ? name : QDir(Options->DataDir()).filePath(name);
        request.filter = QStringLiteral("Text files (*.txt)");
        request.selectedFilter = request.filter;
        request.defaultSuffix = QStringLiteral("txt");
        const FileDialogResult chosen = UiServices::get().saveFileName(request);
        if (chosen.cancelled())
            return;
        // The folder of the chosen file becomes the data folder offered next time.
        if (Options)
            Options->setDataDir(QFileInfo(chosen.fileName).absolutePath());
        SaveTable(chosen.fileName);
    });
}

tables::TableText frmTable::tableText()
{
    tables::TableText text;
    // The derived writeText reads the document as it is now; a document that is gone throws here,
    // inside the caller's guard.
    writeText(document(), text);
    return text;
}

QString frmTable::ExportText() { return tableText().text(); }

void frmTable::SaveTable(const QString& fileName)
{
    guarded("SaveTable", [&] {
        // A false result is reported as a write that could not be confirmed, naming the file.
        if (!tableText().save(fileName))
            HandleError(msg::WrittenUnconfirmed, fileName);
    });
}

void frmTable::cmdPrint_Click() { PrintTable(); }

void frmTable::PrintTable()
{
    guarded("PrintTable", [&] {
        PrintCommand(this, PrintRoute::AtOnce, [&](QPrinter& printer) {
            printPageOn(printer);
            return true;
        });
    });
}

void frmTable::printPageOn(QPrinter& printer)
{
    setCursor(Qt::WaitCursor);
    // Restores the cursor on every way out, including a printer that throws.
    struct Restore {
        QWidget* window;
        ~Restore() { window->unsetCursor(); }
    } restore{this};
    clsWave& wave = document();
    tables::TablePage::print(printer, pageWidth_mm(), [&](tables::TablePage& page) {
        // Five blank lines above the table's own content.
        page.emptyLines(5);
        printPage(wave, page);
    });
}

// The right edge of the last column plus 2 mm; with 7 columns, valueX_mm(6) + 2.
double frmTable::pageWidth_mm() const { return tables::TablePage::valueX_mm(columns_.count - 1) + 2; }

void frmTable::printHead(clsWave& wave, tables::TablePage& page, bool withChannel, int count)
{
    // The result is, for example, printTitle + "File: hall.wav" + " - Channel 2" when channel_ is
    // 1.
    QString title = design_.printTitle + QStringLiteral("File: ") + wave.FileName().trimmed();
    if (withChannel)
        title += QStringLiteral(" - Channel ") + QString::number(channel_ + 1);
    page.title(title);
    page.headingLine(design_.headings, count);
}

} // namespace vemra

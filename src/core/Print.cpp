#include "core/Print.h"

#include "core/Errors.h"
#include "core/PrintFile.h"
#include "core/TransientNote.h"
#include "core/UiServices.h"
#include "core/VemraError.h"
#include "library/Messages.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QFontMetricsF>
#include <QMainWindow>
#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>
#include <QSet>
#include <QStatusBar>
#include <algorithm>
#include <cmath>

namespace vemra {

QPrinter& CurrentPrinter()
{
    static QPrinter printer(QPrinter::HighResolution);
    return printer;
}

bool HasDestination(const QPrinter& printer)
{
    return !printer.printerName().isEmpty() || !printer.outputFileName().isEmpty();
}

bool ChoosePrinter(QWidget* parent)
{
    return UiServices::get().printDialog(parent, &CurrentPrinter());
}

namespace {

QString printFileName(const QPrinter& printer) { return QDir::toNativeSeparators(printer.outputFileName()); }

// A printer that is a file chosen in an earlier print is no printer for this page until the user says so: printed
// at once, each page would replace the one printed before without a sign.
QPrinter* replaceOrChoose(QWidget* parent, QPrinter& printer)
{
    if (printer.outputFileName().isEmpty() || !QFileInfo::exists(printer.outputFileName()))
        return &printer;
    MessageRequest box;
    box.text = ReplacePrintFileText(printFileName(printer));
    box.title = QStringLiteral("Vemra");
    box.icon = MsgIcon::Question;
    box.buttons = MsgButtons::YesNoCancel;
    box.defaultButton = 1;
    box.parent = parent;
    switch (UiServices::get().messageBox(box)) {
    case MsgResult::Yes: return &printer;
    case MsgResult::No: return ChoosePrinter(parent) ? &printer : nullptr;
    default: return nullptr;
    }
}

// Qt's PDF writer keeps the error of a failed write for good: every later page on the same printer came out as an
// empty file, reported as printed. Set to another PDF version, a printer takes a new writer with all its settings
// (file, page, resolution); set back, another one with the version it had.
void renewPdfWriter(QPrinter& printer)
{
    const QPrinter::PdfVersion version = printer.pdfVersion();
    printer.setPdfVersion(version == QPrinter::PdfVersion_1_4 ? QPrinter::PdfVersion_1_6 : QPrinter::PdfVersion_1_4);
    printer.setPdfVersion(version);
}

} // namespace

QString ReplacePrintFileText(const QString& fileName)
{
    return QStringLiteral("The printer is the file \"%1\", which exists already.\nReplace it? No chooses another "
                          "printer or file.")
        .arg(fileName);
}

QString PrintedWhereText(const QPrinter& printer)
{
    if (!printer.outputFileName().isEmpty())
        return QStringLiteral("Printed into the file \"%1\".").arg(printFileName(printer));
    return QStringLiteral("Printed on the printer \"%1\".").arg(printer.printerName());
}

QPrinter* PrinterToPrintOn(QWidget* parent)
{
    QPrinter& printer = CurrentPrinter();
    if (HasDestination(printer))
        return replaceOrChoose(parent, printer);
    // Nothing chosen yet: the system's default of the moment, as a printer made afresh would take it (one may
    // have been installed since the program started).
    if (const QPrinterInfo system = QPrinterInfo::defaultPrinter(); !system.isNull()) {
        printer.setOutputFormat(QPrinter::NativeFormat);
        printer.setPrinterName(system.printerName());
        if (HasDestination(printer))
            return &printer;
    }
    MessageRequest box = ErrorBox(msg::NoPrinter);
    box.buttons = MsgButtons::OKCancel;
    box.parent = parent;
    if (UiServices::get().messageBox(box) != MsgResult::OK || !ChoosePrinter(parent))
        return nullptr;
    return &printer;
}

bool PrintCommand(QWidget* parent, PrintRoute route, const std::function<bool(QPrinter&)>& print)
{
    QPrinter* printer = nullptr;
    if (route == PrintRoute::AtOnce)
        printer = PrinterToPrintOn(parent);
    else if (ChoosePrinter(parent))
        printer = &CurrentPrinter();
    if (!printer)
        return false;
    bool whole = false;
    {
        // Qt's PDF writer reports no failed write: a full disk cuts the file short, /dev/full takes nothing. Only a
        // whole document takes the place of the file printed before.
        PrintFile file(*printer);
        if (!print(*printer))
            return false;
        whole = file.commit();
        if (!whole)
            renewPdfWriter(*printer);
    }
    if (!whole)
        throw VemraError::printerError(
            QStringLiteral("Printer error: the file \"%1\" could not be written").arg(printFileName(*printer)));
    TellWherePrinted(parent, *printer);
    return true;
}

namespace {

constexpr int kNoteShown_ms = 10000;

// The files told of in a box already in this session.
QSet<QString>& filesTold()
{
    static QSet<QString> files;
    return files;
}

} // namespace

void ShowPrintNote(QWidget* parent, const QString& text)
{
    QWidget* window = parent ? parent->window() : nullptr;
    if (!window)
        return;
    if (auto* main = qobject_cast<QMainWindow*>(window))
        if (auto* line = main->findChild<QStatusBar*>(QString(), Qt::FindDirectChildrenOnly)) {
            line->showMessage(text, kNoteShown_ms);
            return;
        }
    ShowTransientNote(window->focusWidget() ? window->focusWidget() : window, text, kNoteShown_ms);
}

void TellWherePrinted(QWidget* parent, const QPrinter& printer)
{
    const QString file = printer.outputFileName().isEmpty() ? QString() : QFileInfo(printer.outputFileName()).absoluteFilePath();
    if (file.isEmpty() || filesTold().contains(file)) {
        ShowPrintNote(parent, PrintedWhereText(printer));
        return;
    }
    filesTold().insert(file);
    MessageRequest box;
    box.text = PrintedWhereText(printer);
    box.title = QStringLiteral("Vemra");
    box.icon = MsgIcon::Information;
    box.parent = parent;
    UiServices::get().messageBox(box);
}

bool BeginPrinting(QPainter& painter, QPrinter& printer)
{
    if (!HasDestination(printer) || !painter.begin(&printer))
        return false;
    // The printer's engine keeps the transformation its last job ended with until a painter changes it, and a new
    // painter, at identity already, never does: after the waterfall's picture, printed scaled to the printer's
    // resolution, the next job came out scaled too.
    painter.resetTransform();
    return true;
}

void StartPrinting(QPainter& painter, QPrinter& printer)
{
    if (!BeginPrinting(painter, printer))
        throw VemraError::printerError(QStringLiteral("Printer error: the printer could not be started"));
}

double PrintTextLeft(double width, double x, double currentX, int alignment)
{
    switch (alignment) {
    case AlignStart: return x;
    case AlignEnd: return x - width;
    case AlignCentre: return x - width / 2.0;
    default: return currentX;
    }
}

int PrintText(PrintPage& page, const QString& text, float x, float y, int alignment)
{
    if (!page.painter)
        return int(std::lround(page.currentY));
    QPainter& p = *page.painter;
    const QFontMetricsF fm(p.font(), p.device());
    page.currentY = y;
    page.currentX = PrintTextLeft(fm.horizontalAdvance(text), x, page.currentX, alignment);
    p.drawText(QPointF(page.currentX, page.currentY + fm.ascent()), text);
    page.currentX = 0;
    page.currentY += fm.lineSpacing();
    return int(std::lround(page.currentY));
}

void SetPrinterFont(PrintPage& page, const QString& fontName, int size_pt, bool bold, bool underline)
{
    if (!page.painter)
        return;
    QFont font(fontName);
    font.setPointSize(size_pt > 0 ? size_pt : 10);
    font.setBold(bold);
    font.setUnderline(underline);
    // A printed file name is read, searched and copied from the page: "fi", "fl" or "ff" set as one ligature glyph
    // (as the sans-serif fonts do) read back as another character, and a name with them in it was not the file's.
    font.setStyleStrategy(QFont::PreferNoShaping);
    page.painter->setFont(font);
}

} // namespace vemra

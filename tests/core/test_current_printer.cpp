// The program's one printer: what a print dialog chose is where every later Print goes; with none chosen and none
// on the system, a Print that prints at once says so in message 917 and leads on to the dialog; a file that exists
// is printed over only on the user's word; a printer with nowhere to print is never started, so a later choice
// still reaches it.
#include "core/MessageTexts.h"
#include "core/Print.h"
#include "core/PrintFile.h"
#include "core/TransientNote.h"
#include "core/UiServices.h"
#include "core/VemraError.h"
#include "library/Messages.h"
#include "support/file_size_limit.h"
#include "support/gui_figure.h"
#include "support/private_dirs.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QImage>
#include <QMainWindow>
#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>
#include <QPushButton>
#include <QStatusBar>
#include <gtest/gtest.h>

#include <optional>
#include <set>

#include <sys/file.h>
#include <sys/stat.h>

using namespace vemra;

namespace {

ScriptedUiServices& scripted() { return static_cast<ScriptedUiServices&>(UiServices::get()); }

// Starts from no choice at all; meaningful only on a machine without printers.
class CurrentPrinterTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!QPrinterInfo::availablePrinterNames().isEmpty())
            GTEST_SKIP() << "this machine has a printer installed";
        scripted().clear();
        CurrentPrinter().setOutputFileName(QString());
        pdf = QString::fromStdString(test::privateRoot()) + QStringLiteral("/current.pdf");
        QFile::remove(pdf);
    }
    void TearDown() override
    {
        scripted().clear();
        CurrentPrinter().setOutputFileName(QString());
    }

    // One page with a line on it, printed through the program's start of a job.
    static bool printSomething(QPrinter& printer)
    {
        QPainter painter;
        if (!BeginPrinting(painter, printer))
            return false;
        painter.drawLine(0, 0, 100, 100);
        return painter.end();
    }

    // As the program's print-outs do it: a printer that cannot start, or a page that does not end, raises 482. The
    // page holds more than the file's buffer (a picture of noise), so that writes fail while it is drawn.
    static bool printNoise(QPrinter& printer)
    {
        static const QImage noise = [] {
            QImage image(1200, 900, QImage::Format_RGB32);
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x)
                    image.setPixel(x, y, qRgb(x * y, x + y, x ^ y));
            return image;
        }();
        QPainter painter;
        StartPrinting(painter, printer);
        painter.drawImage(QPointF(0, 0), noise);
        if (!painter.end())
            throw VemraError::printerError();
        return true;
    }

    // A Print of the noise page at once that fails: the printer error (482) for the caller's guard, and no word in
    // a box or on the status line that the page was printed.
    static void expectFailedPrint(QMainWindow& window)
    {
        try {
            PrintCommand(&window, PrintRoute::AtOnce, printNoise);
            ADD_FAILURE() << "no printer error";
        } catch (const VemraError& e) {
            EXPECT_EQ(e.number(), 482);
        }
        for (const MessageRequest& m : scripted().messages)
            EXPECT_FALSE(m.text.startsWith(QStringLiteral("Printed"))) << m.text.toStdString();
        EXPECT_EQ(window.statusBar()->currentMessage(), QString());
    }

    QString pdf;
};

} // namespace

TEST_F(CurrentPrinterTest, WithoutAPrinterMessage917LeadsOnToTheDialog)
{
    const struct {
        const char* name;
        MsgResult answer;
        bool dialogAccepted;
        int dialogs;
        bool printer;
    } cases[] = {
        {"Cancel", MsgResult::Cancel, true, 0, false},
        {"OK, then the dialog cancelled", MsgResult::OK, false, 1, false},
        {"OK, then a PDF file chosen", MsgResult::OK, true, 1, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        scripted().clear();
        CurrentPrinter().setOutputFileName(QString());
        scripted().messageAnswers = {c.answer};
        scripted().printAnswers = {c.dialogAccepted};
        scripted().printFiles = {pdf};
        QPrinter* printer = PrinterToPrintOn(nullptr);
        ASSERT_EQ(scripted().messages.size(), 1u);
        const MessageRequest& box = scripted().messages[0];
        EXPECT_EQ(box.text, MessageText(msg::NoPrinter));
        EXPECT_EQ(box.title, QStringLiteral("Vemra - error (917)"));
        EXPECT_EQ(box.buttons, MsgButtons::OKCancel);
        EXPECT_EQ(box.helpContext, 917);
        EXPECT_EQ(scripted().printDialogs, c.dialogs);
        EXPECT_EQ(printer != nullptr, c.printer);
        if (printer) {
            EXPECT_EQ(printer, &CurrentPrinter());
            EXPECT_EQ(printer->outputFileName(), pdf);
        }
    }
    // Chosen once, the file is the printer: no question the next time.
    scripted().clear();
    EXPECT_EQ(PrinterToPrintOn(nullptr), &CurrentPrinter());
    EXPECT_TRUE(scripted().messages.empty());
    EXPECT_EQ(scripted().printDialogs, 0);
}

TEST_F(CurrentPrinterTest, TheDialogsChoiceIsTheCurrentPrinter)
{
    scripted().printAnswers = {false};
    scripted().printFiles = {pdf};
    EXPECT_FALSE(ChoosePrinter(nullptr));
    EXPECT_FALSE(HasDestination(CurrentPrinter())) << "a cancelled dialog chooses nothing";
    EXPECT_TRUE(ChoosePrinter(nullptr));
    EXPECT_EQ(CurrentPrinter().outputFileName(), pdf);
    ASSERT_TRUE(printSomething(CurrentPrinter()));
    EXPECT_TRUE(QFile::exists(pdf));
}

// Qt keeps a printer busy for good once a job was started on it with nowhere to print: no file chosen afterwards
// could reach it. The program never starts such a job.
TEST_F(CurrentPrinterTest, APrinterWithNowhereToPrintIsNotStartedAndStaysUsable)
{
    QPrinter& printer = CurrentPrinter();
    EXPECT_FALSE(printSomething(printer));
    QPainter painter;
    EXPECT_THROW(StartPrinting(painter, printer), VemraError);
    EXPECT_FALSE(painter.isActive());
    printer.setOutputFileName(pdf);
    EXPECT_EQ(printer.outputFileName(), pdf);
    ASSERT_TRUE(printSomething(printer));
    EXPECT_TRUE(QFile::exists(pdf));
}

// The printer's engine keeps the transformation its last job ended with until a painter changes it, and a new
// painter starts at identity without saying so: a page printed after the waterfall's picture, which is scaled to the
// printer's resolution, came out scaled too, half off the paper and without its title.
TEST_F(CurrentPrinterTest, AJobStartsUnscaledWhateverTheJobBeforeEndedWith)
{
    QPrinter& printer = CurrentPrinter();
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(pdf);
    {
        QPainter scaled;
        ASSERT_TRUE(BeginPrinting(scaled, printer));
        scaled.scale(3, 3);
        scaled.fillRect(QRectF(0, 0, 10, 10), Qt::black);
        ASSERT_TRUE(scaled.end());
    }
    QPainter painter;
    ASSERT_TRUE(BeginPrinting(painter, printer));
    const QRectF page = painter.window();
    painter.fillRect(QRectF(page.center(), page.bottomRight()), Qt::black);
    ASSERT_TRUE(painter.end());

    const QImage image = test::pdfFirstPage(pdf);
    ASSERT_FALSE(image.isNull());
    EXPECT_LT(qGray(image.pixel(image.width() * 3 / 4, image.height() * 3 / 4)), 64) << "the lower right quarter";
    EXPECT_GT(qGray(image.pixel(image.width() / 4, image.height() / 4)), 192) << "the upper left quarter";
}

// A Print that prints at once on a printer that is a file which exists already (a page printed before, by this
// command or another) replaces it only on the user's word; No leads to the print dialog, where another file can be
// chosen; Cancel prints nothing. After every print the user is told where the page went: in a box the first time a
// file is printed into, on the window's status line after that.
TEST_F(CurrentPrinterTest, AFileThatExistsIsReplacedOnlyOnTheUsersWord)
{
    QMainWindow window;
    window.statusBar();
    window.show();
    std::set<QString> told;
    const QString other = QString::fromStdString(test::privateRoot()) + QStringLiteral("/other.pdf");
    const QByteArray before = "the page printed before";
    const struct {
        const char* name;
        bool exists;
        PrintRoute route;
        std::optional<MsgResult> answer; // to the question, when one is expected
        bool dialogAccepted;
        int dialogs;
        const QString* printedInto;      // nullptr: nothing printed
    } cases[] = {
        {"a new file: printed at once", false, PrintRoute::AtOnce, std::nullopt, true, 0, &pdf},
        {"Yes replaces it", true, PrintRoute::AtOnce, MsgResult::Yes, true, 0, &pdf},
        {"No, then another file chosen", true, PrintRoute::AtOnce, MsgResult::No, true, 1, &other},
        {"No, then the dialog cancelled", true, PrintRoute::AtOnce, MsgResult::No, false, 1, nullptr},
        {"Cancel", true, PrintRoute::AtOnce, MsgResult::Cancel, true, 0, nullptr},
        // The print dialog asks itself before it lets a file that exists be chosen.
        {"through the dialog", true, PrintRoute::Dialog, std::nullopt, true, 1, &pdf},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        scripted().clear();
        QFile::remove(pdf);
        QFile::remove(other);
        CurrentPrinter().setOutputFormat(QPrinter::PdfFormat);
        CurrentPrinter().setOutputFileName(pdf);
        if (c.exists) {
            QFile f(pdf);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(before);
        }
        if (c.answer)
            scripted().messageAnswers = {*c.answer};
        scripted().printAnswers = {c.dialogAccepted};
        scripted().printFiles = {c.route == PrintRoute::AtOnce ? other : pdf};

        window.statusBar()->clearMessage();

        const bool printed = PrintCommand(&window, c.route, printSomething);

        EXPECT_EQ(printed, c.printedInto != nullptr);
        EXPECT_EQ(scripted().printDialogs, c.dialogs);
        const size_t questions = c.answer ? 1 : 0;
        const bool inABox = printed && told.insert(*c.printedInto).second;
        ASSERT_EQ(scripted().messages.size(), questions + (inABox ? 1 : 0));
        if (c.answer) {
            const MessageRequest& question = scripted().messages[0];
            EXPECT_EQ(question.text, ReplacePrintFileText(QDir::toNativeSeparators(pdf)));
            EXPECT_EQ(question.buttons, MsgButtons::YesNoCancel);
            EXPECT_EQ(question.defaultButton, 1) << "Enter replaces nothing";
        }
        QFile kept(pdf);
        const bool replaced = c.printedInto == &pdf;
        if (c.exists && !replaced) {
            ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
            EXPECT_EQ(kept.readAll(), before) << "the page printed before is kept";
        }
        if (printed) {
            const QString where =
                QStringLiteral("Printed into the file \"%1\".").arg(QDir::toNativeSeparators(*c.printedInto));
            if (inABox) {
                EXPECT_EQ(scripted().messages.back().icon, MsgIcon::Information);
                EXPECT_EQ(scripted().messages.back().text, where);
            } else {
                EXPECT_EQ(window.statusBar()->currentMessage(), where);
            }
            EXPECT_FALSE(test::pdfFirstPage(*c.printedInto).isNull()) << "a page in the file named";
        } else {
            EXPECT_EQ(window.statusBar()->currentMessage(), QString());
        }
    }
}

// Where each print went, told without a box that waits for OK: on the status line of a window that has one, in a
// note by the control the user pressed in one that has none. A file is named in a box the first time it is printed
// into, as the one sign of where the page went; later pages into the same file are told like the others.
TEST_F(CurrentPrinterTest, EachPrintSaysWhereItWentAndOnlyAFilesFirstPageAsksForOk)
{
    QMainWindow withLine;
    withLine.statusBar();
    withLine.show();
    QWidget withoutLine;
    auto* button = new QPushButton(QStringLiteral("Print"), &withoutLine);
    withoutLine.show();
    QApplication::setActiveWindow(&withoutLine);
    button->setFocus();
    const QString first = QString::fromStdString(test::privateRoot()) + QStringLiteral("/first.pdf");
    const QString second = QString::fromStdString(test::privateRoot()) + QStringLiteral("/second.pdf");
    const struct {
        const char* name;
        QWidget* window;
        const QString* file; // nullptr: the printer "Office"
        bool box;
    } rows[] = {
        {"a printer, a window with a status line", &withLine, nullptr, false},
        {"a printer, a window without one", &withoutLine, nullptr, false},
        {"a file, the first time", &withLine, &first, true},
        {"the same file again", &withLine, &first, false},
        {"the same file from the other window", &withoutLine, &first, false},
        {"another file", &withoutLine, &second, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        scripted().clear();
        withLine.statusBar()->clearMessage();
        QPrinter printer;
        if (row.file) {
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(*row.file);
        } else {
            printer.setOutputFormat(QPrinter::NativeFormat);
            printer.setPrinterName(QStringLiteral("Office"));
        }
        const QString where = row.file ? QStringLiteral("Printed into the file \"%1\".")
                                             .arg(QDir::toNativeSeparators(*row.file))
                                       : QStringLiteral("Printed on the printer \"%1\".").arg(printer.printerName());
        TellWherePrinted(row.window, printer);
        ASSERT_EQ(scripted().messages.size(), row.box ? 1u : 0u);
        if (row.box) {
            EXPECT_EQ(scripted().messages[0].text, where);
            EXPECT_EQ(scripted().messages[0].parent, row.window);
        } else if (row.window == &withLine) {
            EXPECT_EQ(withLine.statusBar()->currentMessage(), where);
        } else {
            EXPECT_EQ(TransientNoteText(), where);
        }
    }
}

// A print whose file did not come out (a folder that cannot hold it, a device that takes nothing) is a printer
// error for the caller's guard to report, and nothing says it was printed. The printer prints the next page into
// the next file whole: Qt's PDF writer, once a write failed, had written nothing more from then on.
TEST_F(CurrentPrinterTest, APrintThatFailsSaysSoAndNeverThatItWasPrinted)
{
    const QString blocker = QString::fromStdString(test::privateRoot()) + QStringLiteral("/a file");
    {
        QFile f(blocker);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    QMainWindow window;
    window.statusBar();
    window.show();
    const struct {
        const char* name;
        QString file;
    } rows[] = {
        {"a file where its folder should be", blocker + QStringLiteral("/page.pdf")},
        {"a device that takes nothing", QStringLiteral("/dev/full")},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        if (!QFileInfo(QFileInfo(row.file).absolutePath()).exists())
            GTEST_SKIP() << row.file.toStdString() << " is not on this system";
        scripted().clear();
        window.statusBar()->clearMessage();
        CurrentPrinter().setOutputFormat(QPrinter::PdfFormat);
        CurrentPrinter().setOutputFileName(row.file);
        scripted().messageAnswers = {MsgResult::Yes}; // /dev/full exists: printed over on the user's word
        expectFailedPrint(window);

        scripted().clear();
        CurrentPrinter().setOutputFileName(pdf);
        QFile::remove(pdf);
        ASSERT_TRUE(PrintCommand(&window, PrintRoute::AtOnce, printNoise));
        EXPECT_TRUE(PdfFileWhole(pdf));
        EXPECT_FALSE(test::pdfFirstPage(pdf).isNull()) << "the next page, whole";
    }
}

// A disk that fills up while the page is written (no file may grow past a few kilobytes): the file printed there
// before stays byte for byte, a new name stays unused, nothing is left beside it, and nothing says the page was
// printed, although the earlier file ends as a whole document does. The next print, with room again, replaces it.
TEST_F(CurrentPrinterTest, APrintTheDiskDoesNotTakeWholeLeavesTheEarlierFileOrNone)
{
    const QString folder = QString::fromStdString(test::privateRoot()) + QStringLiteral("/filling");
    const QString file = folder + QStringLiteral("/page.pdf");
    QMainWindow window;
    window.statusBar();
    window.show();
    const struct {
        const char* name;
        bool earlier; // a page printed into the file before
    } rows[] = {
        {"over a page printed before", true},
        {"into a new file", false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_TRUE(QDir(folder).removeRecursively() && QDir().mkpath(folder));
        CurrentPrinter().setOutputFormat(QPrinter::PdfFormat);
        CurrentPrinter().setOutputFileName(file);
        QByteArray before;
        if (row.earlier) {
            ASSERT_TRUE(printSomething(CurrentPrinter()));
            ASSERT_TRUE(PdfFileWhole(file));
            QFile earlier(file);
            ASSERT_TRUE(earlier.open(QIODevice::ReadOnly));
            before = earlier.readAll();
        }
        scripted().clear();
        scripted().messageAnswers = {MsgResult::Yes};
        window.statusBar()->clearMessage();
        {
            const test::FileSizeLimit full(8192);
            expectFailedPrint(window);
        }
        EXPECT_EQ(CurrentPrinter().outputFileName(), file) << "the printer is the file chosen";
        QFile kept(file);
        if (row.earlier) {
            ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
            EXPECT_EQ(kept.readAll(), before) << "the page printed before, byte for byte";
        } else {
            EXPECT_FALSE(kept.exists()) << "a document cut short under the name";
        }
        EXPECT_EQ(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                  row.earlier ? QStringList{QStringLiteral("page.pdf")} : QStringList{});

        scripted().clear();
        scripted().messageAnswers = {MsgResult::Yes};
        ASSERT_TRUE(PrintCommand(&window, PrintRoute::AtOnce, printNoise));
        EXPECT_TRUE(PdfFileWhole(file));
        EXPECT_FALSE(test::pdfFirstPage(file).isNull()) << "the next page, whole";
    }
}

// What counts as a whole document: a PDF file that ends as one and whose last cross-reference table stands where
// its end says. A file cut short, one that lost bytes in the middle (a write that failed and writes that went on
// after it), one grown at the end, and anything that is no regular file are not.
TEST_F(CurrentPrinterTest, OnlyAWholePdfFileCountsAsPrinted)
{
    CurrentPrinter().setOutputFormat(QPrinter::PdfFormat);
    CurrentPrinter().setOutputFileName(pdf);
    ASSERT_TRUE(printSomething(CurrentPrinter()));
    QFile printed(pdf);
    ASSERT_TRUE(printed.open(QIODevice::ReadOnly));
    const QByteArray whole = printed.readAll();
    ASSERT_GT(whole.size(), 200);
    const QString folder = QString::fromStdString(test::privateRoot()) + QStringLiteral("/whole");
    ASSERT_TRUE(QDir().mkpath(folder));
    const struct {
        const char* name;
        QByteArray bytes;
        bool counts;
    } rows[] = {
        {"as printed", whole, true},
        {"cut short", whole.left(whole.size() - 20), false},
        {"bytes lost in the middle", whole.left(100) + whole.mid(150), false},
        {"more after its end", whole + "more", false},
        {"empty", QByteArray(), false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const QString file = folder + QStringLiteral("/page.pdf");
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(f.write(row.bytes), row.bytes.size());
        f.close();
        EXPECT_EQ(PdfFileWhole(file), row.counts);
    }
    EXPECT_FALSE(PdfFileWhole(folder)) << "a folder";
    EXPECT_FALSE(PdfFileWhole(folder + QStringLiteral("/none.pdf"))) << "no file";
}

// A page printed over an earlier file is a new file put in the old one's place: it keeps the old one's permissions,
// a link at the chosen name stays a link and the file it names takes the page, and the temporary files of prints
// that were killed are cleared away, while one a print still writes (it holds its lock) stays.
TEST_F(CurrentPrinterTest, APrintInPlaceOfAFileKeepsItsModeAndItsLinkAndClearsDeadPrints)
{
    const QString folder = QString::fromStdString(test::privateRoot()) + QStringLiteral("/inplace");
    ASSERT_TRUE(QDir(folder).removeRecursively() && QDir().mkpath(folder));
    const QString file = folder + QStringLiteral("/page.pdf");
    const QString link = folder + QStringLiteral("/latest.pdf");
    const QString dead = folder + QStringLiteral("/.page.pdf.vemra-Ab12cD");
    const QString live = folder + QStringLiteral("/.page.pdf.vemra-Zy98xW");
    for (const QString& path : {file, dead, live}) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("%PDF-1.4 not a page");
    }
    ASSERT_TRUE(QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup));
    ASSERT_TRUE(QFile::link(file, link));
    QFile held(live);
    ASSERT_TRUE(held.open(QIODevice::ReadOnly));
    ASSERT_EQ(::flock(held.handle(), LOCK_EX | LOCK_NB), 0);

    QMainWindow window;
    window.statusBar();
    window.show();
    CurrentPrinter().setOutputFormat(QPrinter::PdfFormat);
    CurrentPrinter().setOutputFileName(link);
    scripted().messageAnswers = {MsgResult::Yes};
    ASSERT_TRUE(PrintCommand(&window, PrintRoute::AtOnce, printNoise));

    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_EQ(QFileInfo(link).symLinkTarget(), file);
    EXPECT_TRUE(PdfFileWhole(file));
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(file).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    EXPECT_FALSE(QFile::exists(dead)) << "a killed print's file";
    EXPECT_TRUE(QFile::exists(live)) << "the file of a print still at work";
    EXPECT_EQ(CurrentPrinter().outputFileName(), link);
}

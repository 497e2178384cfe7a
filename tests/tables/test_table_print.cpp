// The printed page, printed into a PDF file and read back with pdftotext: title, heading line, rows and "--" in
// the columns without a value, and a page turned to landscape when the table is wider than portrait.
#include "tables_fixture.h"

#include "core/MessageTexts.h"
#include "core/Print.h"
#include "core/TransientNote.h"
#include "library/Messages.h"
#include "support/gui_rect_text.h"
#include "tables/frmTableMTF.h"
#include "tables/frmTableSpeech.h"
#include "viewer/frmView.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QPrinter>
#include <QPrinterInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QScreen>

#include <algorithm>
#include <map>
#include <vector>

using namespace tabletest;
using tables::FormatPattern;

namespace {

class TablePrint : public TableTest {
protected:
    void TearDown() override
    {
        TableTest::TearDown();
        clsWave::setViewerFactory({});
        forgetPrinter();
    }

    static QString pdfPath(const QString& name)
    {
        return QString::fromStdString(test::privateRoot()) + "/" + name + ".pdf";
    }
    // The program's printer as it is before the user has chosen one (on this machine: none).
    static void forgetPrinter()
    {
        CurrentPrinter().setOutputFileName(QString());
        CurrentPrinter().setPageOrientation(QPageLayout::Portrait);
    }
    // Prints the table into a new PDF file on A4 and returns the file's name.
    static QString printToPdf(frmTable& t, const QString& name)
    {
        const QString path = pdfPath(name);
        QFile::remove(path);
        QPrinter& p = CurrentPrinter();
        p.setOutputFormat(QPrinter::PdfFormat);
        p.setOutputFileName(path);
        p.setPageSize(QPageSize(QPageSize::A4));
        t.cmdPrint()->click();
        return path;
    }
    static QString run(const QString& program, const QStringList& arguments)
    {
        QProcess p;
        p.start(program, arguments);
        EXPECT_TRUE(p.waitForFinished(60000)) << program.toStdString() << " (poppler-utils) must be installed";
        return QString::fromLocal8Bit(p.readAllStandardOutput());
    }
    // The page's text laid out as it stands, one line per printed line, blank lines dropped.
    static QStringList pageLines(const QString& pdf)
    {
        QStringList lines;
        for (const QString& l : run("pdftotext", {"-layout", pdf, "-"}).split('\n'))
            if (!l.trimmed().isEmpty() && l.trimmed() != "\f")
                lines << l.simplified();
        return lines;
    }
    static bool landscape(const QString& pdf)
    {
        const QRegularExpressionMatch m =
            QRegularExpression("Page size:\\s+([0-9.]+) x ([0-9.]+)").match(run("pdfinfo", {pdf}));
        EXPECT_TRUE(m.hasMatch());
        return m.captured(1).toDouble() > m.captured(2).toDouble();
    }
    // The row's values as printed, separated by single blanks.
    static QString values(clsWave& w, float (clsWave::*member)(int, int), int firstBand, int count,
                          const char* pattern, int channel = 0)
    {
        QStringList v;
        for (int k = 0; k < count; ++k)
            v << FormatPattern((w.*member)(channel, firstBand + k), QString::fromLatin1(pattern));
        return v.join(' ');
    }
};

TEST_F(TablePrint, IsoPageHoldsTitleHeadingsAndRows)
{
    Response r;
    r.fs = 8000; // the 4000 column has no values
    clsWave& wave = openDocument(r);
    frmTable* t = open(ParameterTable::Iso, wave);
    const QString pdf = printToPdf(*t, "iso");
    const QStringList lines = pageLines(pdf);
    ASSERT_GE(lines.size(), 8) << lines.join('\n').toStdString();
    EXPECT_EQ(lines[0], "ISO 3382 - File: " + wave.FileName().trimmed());
    EXPECT_EQ(lines[1], "Frequency [Hz]: 63 125 250 500 1000 2000 4000");
    EXPECT_EQ(lines[2], "EDT [s]: " + values(wave, &clsWave::EDT, 2, 6, "0.00") + " --");
    QStringList ts;
    for (int b = 2; b < 8; ++b)
        ts << FormatPattern(wave.ts(0, b) * 1000, "0.0");
    EXPECT_EQ(lines[5], "Ts [ms]: " + ts.join(' ') + " --");
    EXPECT_FALSE(lines.join('\n').contains("G [dB]:")); // not calibrated: no strength row
    EXPECT_FALSE(landscape(pdf));
    // Printed at once into a new file, with a word on where the page went.
    ASSERT_EQ(scripted().messages.size(), 1u);
    EXPECT_EQ(scripted().messages[0].text, PrintedWhereText(CurrentPrinter()));
    EXPECT_TRUE(scripted().messages[0].text.contains(QDir::toNativeSeparators(pdf)));
}

// The title names the file letter for letter, also where a font would join letters into one ligature glyph ("fi",
// "fl", "ff", "ffi"): read back from the page, a joined pair is another character and the name is not the file's.
// The private folder's random name held such a pair now and then, and the title of a table test then failed.
TEST_F(TablePrint, TheTitleNamesTheFileLetterForLetter)
{
    for (const char* name : {"office.wav", "fluffy fifths.wav", "afflicted-ffl.wav"}) {
        SCOPED_TRACE(name);
        clsWave& wave = openDocument(Response{}, QString::fromLatin1(name));
        frmTable* t = open(ParameterTable::Iso, wave);
        EXPECT_EQ(pageLines(printToPdf(*t, QStringLiteral("named"))).value(0).toStdString(),
                  ("ISO 3382 - File: " + wave.FileName().trimmed()).toStdString());
        t->close();
        wave.Die();
    }
}

// A file that takes nothing: the printer error says so, and nothing says that the table was printed.
TEST_F(TablePrint, APrintThatCannotBeWrittenSaysSoAndNotThatItWasPrinted)
{
    clsWave& wave = openDocument(Response{});
    frmTable* t = open(ParameterTable::Iso, wave);
    CurrentPrinter().setOutputFormat(QPrinter::PdfFormat);
    CurrentPrinter().setOutputFileName(QStringLiteral("/dev/full"));
    scripted().messageAnswers = {MsgResult::Yes}; // it exists: printed over on the user's word
    t->cmdPrint()->click();
    ASSERT_FALSE(scripted().messages.empty());
    EXPECT_TRUE(scripted().messages.back().text.contains(QStringLiteral("Printer error")))
        << scripted().messages.back().text.toStdString();
    for (const MessageRequest& m : scripted().messages)
        EXPECT_FALSE(m.text.startsWith(QStringLiteral("Printed"))) << m.text.toStdString();
}

// Where the page went, told in a note under the button that has the keyboard focus (Print when it was clicked, OK
// after Alt+P), where the user looks: not under the whole window, whose foot may be far from it or off the screen.
TEST_F(TablePrint, TheNoteOfWhereThePageWentIsUnderTheFocusedButton)
{
    clsWave& wave = openDocument(Response{});
    frmTable* t = open(ParameterTable::Iso, wave);
    t->move(QGuiApplication::primaryScreen()->availableGeometry().topLeft() + QPoint(30, 30));
    printToPdf(*t, "noted"); // the first page into a file is told in a box
    QApplication::setActiveWindow(t);
    for (QPushButton* focused : {t->cmdPrint(), t->cmdOK()}) {
        SCOPED_TRACE(focused->text().toStdString());
        scripted().clear();
        scripted().messageAnswers = {MsgResult::Yes}; // the file printed before is printed over
        focused->setFocus();
        ASSERT_EQ(t->focusWidget(), focused);
        t->PrintTable();
        ASSERT_EQ(TransientNoteText(), PrintedWhereText(CurrentPrinter()));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); // the note before
        const auto* note = t->findChild<QLabel*>(QStringLiteral("transientNote"));
        ASSERT_NE(note, nullptr);
        const QRect button(focused->mapToGlobal(QPoint(0, 0)), focused->size());
        const QRect shown = note->geometry();
        EXPECT_EQ(shown.left(), std::min(button.left(), QGuiApplication::primaryScreen()->availableGeometry().right() +
                                                            1 - shown.width()));
        SCOPED_TRACE("note " + test::RectText(shown) + " button " + test::RectText(button) + " window " +
                     test::RectText(t->frameGeometry()));
        EXPECT_GT(shown.top(), button.bottom());
        EXPECT_LE(shown.top(), button.bottom() + 4) << "right under the button";
    }
}

TEST_F(TablePrint, WideTableTurnsToLandscapeAndKeepsEveryColumn)
{
    clsWave& wave = openDocument(Response{});
    frmTable* t = open(ParameterTable::Reverberation, wave);
    const QString pdf = printToPdf(*t, "rev");
    const QStringList lines = pageLines(pdf);
    ASSERT_GE(lines.size(), 3);
    EXPECT_EQ(lines[1], "Frequency [Hz]: 31.5 63 125 250 500 1000 2000 4000 8000 16000");
    EXPECT_EQ(lines[2], "EDT [s]: " + values(wave, &clsWave::EDT, 1, 10, "0.000"));
    EXPECT_TRUE(landscape(pdf));
    // The turned page was the wide table's alone: the program's printer, and the next table on it, stay upright.
    EXPECT_EQ(CurrentPrinter().pageLayout().orientation(), QPageLayout::Portrait);
    frmTable* narrow = open(ParameterTable::Iso, wave);
    EXPECT_FALSE(landscape(printToPdf(*narrow, "iso-after-rev")));
}

TEST_F(TablePrint, ChannelInTheTitleOnlyForDualOmni)
{
    for (std::int16_t receiver : {ReceiverDualOmni, ReceiverHead}) {
        SCOPED_TRACE(receiver);
        Response r;
        r.receiver = receiver;
        r.length_s = 1.0;
        clsWave& wave = openDocument(r);
        frmTable* t = open(ParameterTable::Levels, wave);
        t->optChannel(1)->click();
        finish(t, 2);
        const QStringList lines = pageLines(printToPdf(*t, QStringLiteral("levels%1").arg(receiver)));
        ASSERT_FALSE(lines.isEmpty());
        EXPECT_EQ(lines[0].endsWith(" - Channel 2"), receiver == ReceiverDualOmni) << lines[0].toStdString();
        wave.Die();
    }
}

TEST_F(TablePrint, SpeechPageShowsTheWeightsBlockWithTheWeights)
{
    clsWave& wave = openDocument(Response{});
    auto* t = static_cast<frmTableSpeech*>(open(ParameterTable::Speech, wave));
    QString page = pageLines(printToPdf(*t, "speech-short")).join('\n');
    EXPECT_TRUE(page.contains("STI female: " + FormatPattern(wave.STI_female(0), "0.00") + " (" +
                              clsWave::Rating(wave.STI_female(0)) + ")"))
        << page.toStdString();
    EXPECT_FALSE(page.contains("RASTI"));
    t->cmdMore_Click();
    page = pageLines(printToPdf(*t, "speech-long")).join('\n');
    EXPECT_TRUE(page.contains("weight : 0.90 1.00 0.80 0.80 1.30 1.20 1.00")) << page.toStdString();
    EXPECT_TRUE(page.contains("RASTI"));
}

// On paper the SNR values stand under their headings as the EDT and D50 values do: each one's middle lies within a
// character of the middle of the D50 value printed below it (Courier New 10 is 6 pt a character).
TEST_F(TablePrint, SpeechPageSetsTheSnrUnderItsHeadingsLikeTheRowsBelow)
{
    Response r;
    r.inr1k_dB = 44; // noise under the decay: every band has its ratio
    clsWave& wave = openDocument(r);
    auto* t = static_cast<frmTableSpeech*>(open(ParameterTable::Speech, wave));
    // The words of the page with the middle of each, in points, line by line from the top.
    const QString html = run("pdftotext", {"-bbox", printToPdf(*t, "speech-columns"), "-"});
    const QRegularExpression word(
        R"re(<word xMin="([0-9.]+)" yMin="([0-9.]+)" xMax="([0-9.]+)" yMax="[0-9.]+">([^<]*)</word>)re");
    std::map<int, std::vector<std::pair<QString, double>>> lines;
    for (const QRegularExpressionMatch& m : word.globalMatch(html))
        lines[qRound(m.captured(2).toDouble())].emplace_back(
            m.captured(4), (m.captured(1).toDouble() + m.captured(3).toDouble()) / 2);
    // The middles of a row's values: the words after its caption.
    const auto row = [&](const QString& caption) {
        for (const auto& [y, words] : lines) {
            if (words.empty() || words.front().first != caption)
                continue;
            std::vector<double> middles;
            for (std::size_t i = 1; i < words.size(); ++i)
                if (words[i].first != ":" && !words[i].first.endsWith(':'))
                    middles.push_back(words[i].second);
            return middles;
        }
        return std::vector<double>{};
    };
    const std::vector<double> snr = row("SNR"), d50 = row("D50"), headings = row("Frequency");
    ASSERT_EQ(headings.size(), 7u) << html.toStdString();
    ASSERT_EQ(snr.size(), headings.size());
    ASSERT_EQ(d50.size(), headings.size());
    for (std::size_t k = 0; k < headings.size(); ++k) {
        SCOPED_TRACE(k);
        ASSERT_TRUE(tables::HasValue(wave.SNR(0, int(k) + 3)));
        EXPECT_NEAR(snr[k], d50[k], 6.0);
        EXPECT_NEAR(d50[k], headings[k], 6.0);
    }
}

TEST_F(TablePrint, ModulationPage)
{
    clsWave& wave = openDocument(Response{});
    auto* t = new frmTableMTF(wave.Key());
    t->show();
    finish(t);
    const QStringList lines = pageLines(printToPdf(*t, "mtf"));
    ASSERT_GE(lines.size(), 17);
    EXPECT_EQ(lines[0], "MTF - File: " + wave.FileName());
    EXPECT_EQ(lines[2], "MTF 0.63 " + [&] {
        QStringList v;
        for (int b = 3; b <= 9; ++b)
            v << FormatPattern(wave.MTF(0, b, 0), "0.000");
        return v.join(' ');
    }());
    EXPECT_TRUE(lines.last().startsWith("MTI :"));
}

// The program's printer is the one the user chose last: once the document window was printed to a PDF file through
// File > Print, each table's Print goes to that file at once. The file holds the page printed before, though: each
// table asks before it replaces it, and its No leads to the print dialog, where the user gives each table a file of
// its own. Every page printed is kept, and each print says where it went.
TEST_F(TablePrint, EveryTablePrintsOnThePrinterTheDocumentWindowPrintedOnAndKeepsWhatWasPrintedBefore)
{
    forgetPrinter();
    InstallDocumentWindows();
    Response r;
    r.receiver = ReceiverOmniFig8; // every table, the spatial one included
    clsWave& wave = *WaveByKey(NewWave());
    wave.setFileName(writeResponse(QStringLiteral("printed.wav"), r));
    wave.Show();
    auto* view = qobject_cast<frmView*>(wave.viewer()->widget());
    ASSERT_NE(view, nullptr);
    QString previous = pdfPath("document");
    QFile::remove(previous);
    scripted().printFiles = {previous};
    view->menuItem("mnFilePrint")->trigger();
    ASSERT_EQ(scripted().printDialogs, 1);
    ASSERT_TRUE(QFile::exists(previous));
    ASSERT_EQ(scripted().messages.size(), 1u);
    EXPECT_EQ(scripted().messages[0].text,
              QStringLiteral("Printed into the file \"%1\".").arg(QDir::toNativeSeparators(previous)));
    const auto contents = [](const QString& path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    std::vector<std::pair<QString, QByteArray>> printed{{previous, contents(previous)}};

    const std::function<frmTable*()> tables[] = {
        [&] { return open(ParameterTable::Iso, wave); },
        [&] { return open(ParameterTable::Reverberation, wave); },
        [&] { return open(ParameterTable::Spaciousness, wave); },
        [&] { return open(ParameterTable::EnergyRatios, wave); },
        [&] { return open(ParameterTable::Levels, wave); },
        [&] { return open(ParameterTable::Speech, wave); },
        [&] { return open(ParameterTable::Stage, wave); },
        [&]() -> frmTable* {
            auto* t = new frmTableMTF(wave.Key());
            t->show();
            finish(t);
            return t;
        },
    };
    int dialogs = 1;
    for (const auto& openTable : tables) {
        QPointer<frmTable> t = openTable();
        ASSERT_TRUE(t);
        SCOPED_TRACE(t->objectName().toStdString());
        const QString own = pdfPath(t->objectName());
        QFile::remove(own);
        scripted().messages.clear();
        scripted().messageAnswers = {MsgResult::No};
        scripted().printFiles = {own};
        t->cmdPrint()->click();
        EXPECT_EQ(scripted().printDialogs, ++dialogs);
        ASSERT_EQ(scripted().messages.size(), 2u);
        EXPECT_EQ(scripted().messages[0].text, ReplacePrintFileText(QDir::toNativeSeparators(previous)));
        EXPECT_EQ(scripted().messages[1].text,
                  QStringLiteral("Printed into the file \"%1\".").arg(QDir::toNativeSeparators(own)));
        const QStringList lines = pageLines(own);
        ASSERT_FALSE(lines.isEmpty()) << "nothing printed into " << own.toStdString();
        EXPECT_TRUE(lines[0].endsWith("File: " + wave.FileName().trimmed())) << lines[0].toStdString();
        for (const auto& [path, bytes] : printed)
            EXPECT_EQ(contents(path), bytes) << path.toStdString() << " was printed over";
        printed.emplace_back(own, contents(own));
        previous = own;
        t->close();
    }
}

// With no printer chosen and none installed, a table's Print says so in message 917 rather than reporting a
// program error; its OK leads on to the print dialog, and the page goes where the user chooses there.
TEST_F(TablePrint, WithoutAPrinterTheNumberedMessageLeadsToThePrintDialog)
{
    if (!QPrinterInfo::availablePrinterNames().isEmpty())
        GTEST_SKIP() << "this machine has a printer installed";
    forgetPrinter();
    clsWave& wave = openDocument(Response{});
    frmTable* t = open(ParameterTable::Iso, wave);
    const QString pdf = pdfPath("chosen-after-917");
    QFile::remove(pdf);
    scripted().printFiles = {pdf};
    for (const MsgResult answer : {MsgResult::Cancel, MsgResult::OK}) {
        SCOPED_TRACE(answer == MsgResult::OK ? "OK" : "Cancel");
        scripted().messages.clear();
        scripted().messageAnswers = {answer};
        t->cmdPrint()->click();
        // OK: the page is printed, and a second message says where.
        ASSERT_EQ(scripted().messages.size(), answer == MsgResult::OK ? 2u : 1u);
        EXPECT_EQ(scripted().messages[0].title, QStringLiteral("Vemra - error (917)"));
        EXPECT_EQ(scripted().messages[0].text, MessageText(msg::NoPrinter));
        EXPECT_EQ(scripted().printDialogs, answer == MsgResult::OK ? 1 : 0);
        EXPECT_EQ(QFile::exists(pdf), answer == MsgResult::OK);
    }
    EXPECT_EQ(pageLines(pdf).value(0), "ISO 3382 - File: " + wave.FileName().trimmed());
}

} // namespace

/*
 * Tests the numbered message table and the paths that show its texts. The table tests check the
 * exact texts, that the ids are sorted and unique, how many ids each group holds, and that an id
 * without text throws error 326. The fixture tests call HandleError, ReportError or guarded and
 * then read the message requests kept by the scripted UI services. One test opens the real Qt box
 * and measures it while it is open. The ErrorReportText tests check that the lines are centred
 * with a font and left as they are without one.
 */
#include "core/Errors.h"
#include "core/ErrorGuard.h"
#include "core/MessageTexts.h"
#include "core/UiServices.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFont>
#include <QFontMetrics>
#include <QMessageBox>
#include <QTimer>
#include <gtest/gtest.h>

using namespace vemra;

namespace {

ScriptedUiServices& scripted()
{
    // The static_cast is unchecked, so the services installed for the tests must really be
    // ScriptedUiServices.
    return static_cast<ScriptedUiServices&>(UiServices::get());
}

class ErrorsTest : public ::testing::Test {
protected:
    // Clearing before each test means messages.size() counts only the boxes that this test asked
    // for.
    void SetUp() override { scripted().clear(); }
};

} // namespace

TEST(MessageTable, TextsAreExact)
{
    const struct {
        int id;
        const char* text;
    } rows[] = {
        {100, "Not enough memory"},
        {161, "Sounddevice timeout"},
        {165, "No signal came back from the output: check the output volume, the mute switches and the cables"},
        {306, "The impuls response could not be found"},
        {402, "Conflicting values for decimal symbol in regional settings"},
        {911, "Unable to start your default browser and to connect to the Internet"},
        {914, "Warning: Unable to extract useful data from calibration file at 63 Hz"},
        {916, "Not enough signal for soundcard calibration. Abort calibration procedure? "},
        {917, "There is no printer. Press OK to choose a printer, or a PDF file to print to."},
        {1001, "Switch to 8 and press OK, or press 'Cancel' to abort"},
        {1005, "leading to it to your local ZX representative."},
        {1007, "Vemra is already running!"},
        {2000, "Invalid receiver type"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.id);
        EXPECT_EQ(MessageText(row.id), QString::fromUtf8(row.text));
    }
}

TEST(MessageTable, GroupsHoldTheirIdsAndNothingElse)
{
    const auto& ids = MessageIds();
    // Being sorted, with no two neighbours equal, together prove that every id appears once.
    EXPECT_TRUE(std::is_sorted(ids.begin(), ids.end()));
    EXPECT_EQ(std::adjacent_find(ids.begin(), ids.end()), ids.end());
    int sound = 0, files = 0, processing = 0, calibrationSteps = 0;
    for (int id : ids) {
        // Each comparison adds 0 or 1. Ids 150 to 165 are 16 numbers, so a count of 16 means every
        // id in the range is present. The same holds for 200 to 220 (21), 300 to 307 (8) and 1014
        // to 1024 (11).
        sound += id >= 150 && id <= 165;
        files += id >= 200 && id <= 220;
        processing += id >= 300 && id <= 307;
        calibrationSteps += id >= 1014 && id <= 1024;
    }
    EXPECT_EQ(sound, 16);
    EXPECT_EQ(files, 21);
    EXPECT_EQ(processing, 8);
    EXPECT_EQ(calibrationSteps, 11);
    // These ids lie just outside the groups or in the gaps between them.
    for (int missing : {0, 99, 101, 166, 221, 901, 905, 910, 1002, 1009, 1031, 1033, 1999})
        EXPECT_FALSE(HasMessage(missing)) << missing;
}

TEST(MessageTable, MissingIdIsARunTimeError)
{
    // Id 901 has no text, so MessageText must throw a VemraError numbered 326. FAIL is reached
    // only if nothing is thrown.
    try {
        MessageText(901);
        FAIL() << "no error";
    } catch (const VemraError& e) {
        EXPECT_EQ(e.number(), 326);
    }
}

TEST_F(ErrorsTest, HandleErrorShowsTheMessageWithItsNumberedTitleAndHelp)
{
    HandleError(402);
    ASSERT_EQ(scripted().messages.size(), 1u);
    const MessageRequest& box = scripted().messages[0];
    EXPECT_EQ(box.text, QStringLiteral("Conflicting values for decimal symbol in regional settings"));
    EXPECT_EQ(box.title, QStringLiteral("Vemra - error (402)"));
    EXPECT_EQ(box.icon, MsgIcon::Critical);
    EXPECT_EQ(box.buttons, MsgButtons::OK);
    EXPECT_EQ(box.helpContext, 402);
}

TEST_F(ErrorsTest, AMessageAboutAFileNamesItOnALineOfItsOwn)
{
    HandleError(207, QStringLiteral("/data/rooms/hall 3.wav"));
    ASSERT_EQ(scripted().messages.size(), 1u);
    const MessageRequest& box = scripted().messages[0];
    EXPECT_EQ(box.text, QStringLiteral("Cannot read file\n/data/rooms/hall 3.wav"));
    EXPECT_EQ(box.title, QStringLiteral("Vemra - error (207)"));
    EXPECT_EQ(box.helpContext, 207);
}

TEST(MessageBox, IsAtLeastAsWideAsItsTitle)
{
    // The Qt box itself, shown and measured while it is open, then answered.
    QtUiServices services;
    MessageRequest r;
    r.title = QStringLiteral("Vemra - error (402): a title much longer than the one word of the message");
    r.text = QStringLiteral("Short.");
    r.icon = MsgIcon::Critical;
    int width = 0;
    // The zero-delay timer fires inside the modal loop of messageBox. There the lambda reads the
    // open box's width and clicks OK, so messageBox returns. An ASSERT in the lambda returns only
    // from the lambda.
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        width = box->width();
        box->button(QMessageBox::Ok)->click();
    });
    EXPECT_EQ(services.messageBox(r), MsgResult::OK);
    // The box must be at least as wide as its title bar needs. That width is more than the title
    // text's own advance, so the box is wider than the title text alone.
    EXPECT_GE(width, titleBarWidth(r.title));
    EXPECT_GT(titleBarWidth(r.title), QFontMetrics(QApplication::font()).horizontalAdvance(r.title));
}

TEST_F(ErrorsTest, HandleErrorOfAnIdWithoutTextIsReportedUnderItsOwnName)
{
    // The missing text is itself reported as error 326, with the plain title and HandleError named
    // as the procedure.
    HandleError(901);
    ASSERT_EQ(scripted().messages.size(), 1u);
    const MessageRequest& box = scripted().messages[0];
    EXPECT_EQ(box.title, QStringLiteral("Vemra"));
    EXPECT_TRUE(box.text.contains(QStringLiteral("procedure 'HandleError':"))) << box.text.toStdString();
    EXPECT_TRUE(box.text.contains(QStringLiteral("(326 - Vemra)"))) << box.text.toStdString();
}

TEST_F(ErrorsTest, ReportShowsFourLinesInAnIconlessBox)
{
    ReportError(QStringLiteral("frmView's mnOpen"), VemraError(9, QStringLiteral("Subscript out of range")));
    ASSERT_EQ(scripted().messages.size(), 1u);
    const MessageRequest& box = scripted().messages[0];
    EXPECT_EQ(box.title, QStringLiteral("Vemra"));
    EXPECT_EQ(box.icon, MsgIcon::None);
    EXPECT_EQ(box.buttons, MsgButtons::OK);
    EXPECT_NE(box.helpContext, -2); // it has a Help button
    const QStringList lines = box.text.split(QLatin1Char('\n'));
    // Three parts separated by two blank lines make six lines, with the closing request split over
    // the last two.
    ASSERT_EQ(lines.size(), 6);
    EXPECT_EQ(lines[0].trimmed(), QStringLiteral("The following error has occurred in procedure 'frmView's mnOpen':"));
    EXPECT_EQ(lines[1], QString());
    EXPECT_EQ(lines[2].trimmed(), QStringLiteral("Subscript out of range (9 - Vemra)"));
    EXPECT_EQ(lines[3], QString());
    EXPECT_EQ(lines[4].trimmed(), QStringLiteral("Please report this problem and the circumstances"));
    EXPECT_EQ(lines[5].trimmed(), QStringLiteral("leading to it to your local ZX representative."));
}

TEST(ErrorReport, CentringPutsNoBlanksBeforeTheWidestAndMostBeforeTheShortest)
{
    const QString longDescription(200, QLatin1Char('x'));
    const QFont font(QStringLiteral("DejaVu Sans"), 10);
    const QString text = ErrorReportText(QStringLiteral("P"), VemraError(5, longDescription, QStringLiteral("S")), &font);
    const QStringList lines = text.split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 6);
    // Counts the spaces that centring put before a line.
    auto leading = [](const QString& s) {
        int n = 0;
        while (n < s.size() && s[n] == QLatin1Char(' '))
            ++n;
        return n;
    };
    // The 200-character description is the widest line, so it gets no blanks. The shorter of the
    // two closing lines gets more blanks than the opening line.
    EXPECT_EQ(leading(lines[2]), 0);
    const int shortest = leading(lines[4]) > leading(lines[5]) ? 4 : 5;
    EXPECT_GT(leading(lines[shortest]), leading(lines[0]));
    EXPECT_GT(leading(lines[0]), 0);
}

TEST(ErrorReport, WithoutAWindowTheLinesAreNotCentred)
{
    // With no font there is nothing to measure against, so the text has no padding and can be
    // compared exactly.
    const QString text = ErrorReportText(QStringLiteral("Main"), VemraError(7, QStringLiteral("Out of memory")), nullptr);
    EXPECT_EQ(text, QStringLiteral("The following error has occurred in procedure 'Main':\n\nOut of memory (7 - Vemra)\n\n"
                                   "Please report this problem and the circumstances\n"
                                   "leading to it to your local ZX representative."));
}

TEST_F(ErrorsTest, GuardReportsAndReturnsTheExitValue)
{
    // The thrown range error is reported under the given procedure name, and guarded returns -1,
    // the exit value it was given.
    const int r = guarded("clsWave::EDT", -1, [&]() -> int { throw VemraError::range(); });
    EXPECT_EQ(r, -1);
    ASSERT_EQ(scripted().messages.size(), 1u);
    EXPECT_TRUE(scripted().messages[0].text.contains(QStringLiteral("'clsWave::EDT':")));
}

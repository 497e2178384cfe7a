// Where the help window goes beside a window that waits for an answer: wholly on the screen and never narrower
// than a page reads in, also where the window that asked leaves little room beside it.
#include "core/Errors.h"
#include "core/HelpWindow.h"
#include "core/WindowPlacement.h"
#include "support/gui_rect_text.h"

#include <QApplication>
#include <QDialog>
#include <QFont>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QLayout>
#include <QList>
#include <QMainWindow>
#include <QMenuBar>
#include <QScreen>
#include <QTest>
#include <QTextBrowser>
#include <QToolBar>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace vemra;

using test::RectText;

// The frame beside the frame of the window that asked, on screens of several sizes: always within the screen's
// free area and at least the minimum; clear of the window wherever a side leaves room for the minimum, and
// otherwise covering the least of it.
TEST(HelpBeside, AtLeastTheMinimumWhollyOnTheAreaAndClearOfTheOwnerWhereRoomAllows)
{
    const QSize minimum(600, 320), preferred(916, 680);
    const QRect big(0, 0, 1280, 1024), small(0, 0, 800, 600), panel(0, 30, 1920, 1050), second(1920, 0, 1280, 1024);
    const struct {
        const char* name;
        QRect area, owner;
        bool clear;    // a side holds the minimum
        int covered;   // otherwise: the most of the owner's width or height the help may cover
    } cases[] = {
        {"owner at the left edge", big, QRect(0, 0, 1000, 700), true, 0},
        {"owner at the right edge", big, QRect(280, 0, 1000, 700), true, 0},
        {"tall owner at the left edge", big, QRect(0, 0, 1000, 1024), false, 320},
        {"tall owner at the right edge", big, QRect(280, 0, 1000, 1024), false, 320},
        {"owner over the whole screen", big, big, false, 1280},
        {"small box in the middle", big, QRect(440, 412, 400, 200), true, 0},
        {"small screen, owner in the middle", small, QRect(150, 100, 500, 400), false, 500},
        {"small screen, owner at the left edge", small, QRect(0, 0, 560, 600), false, 360},
        {"small screen, small box", small, QRect(300, 250, 200, 100), false, 400},
        {"panel above, owner at the left edge", panel, QRect(0, 30, 1400, 1050), false, 80},
        {"second screen, owner at its right edge", second, QRect(2400, 100, 800, 600), true, 0},
        {"owner partly off the screen", big, QRect(-300, -40, 1200, 700), true, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QRect placed = BesideRect(c.area, c.owner, minimum, preferred);
        SCOPED_TRACE("placed " + RectText(placed) + " beside " + RectText(c.owner) + " on " + RectText(c.area));
        EXPECT_TRUE(c.area.contains(placed));
        EXPECT_GE(placed.width(), minimum.width());
        EXPECT_GE(placed.height(), minimum.height());
        EXPECT_LE(placed.width(), preferred.width());
        EXPECT_LE(placed.height(), preferred.height());
        const QRect overlap = placed.intersected(c.owner);
        if (c.clear)
            EXPECT_TRUE(overlap.isEmpty());
        else
            EXPECT_LE(std::min(overlap.width(), overlap.height()), c.covered);
    }
}

// Of two free sides that both hold the whole window, the larger; where no side holds it, the owner's buttons stay
// uncovered if a place along the side leaves them so (an 800x600 screen with the options dialog on it).
TEST(HelpBeside, TheLargerFreeSideAndTheOwnersButtonsKeptClear)
{
    const QSize minimum(600, 320), preferred(916, 680);
    const QRect wide(0, 0, 2400, 1000), small(0, 0, 800, 600);
    // The options dialog in the middle of the small screen, its OK and Cancel at its lower right.
    const QRect options(150, 60, 500, 480);
    const QList<QRect> optionButtons{QRect(560, 470, 80, 26), QRect(560, 500, 80, 26)};
    const struct {
        const char* name;
        QRect area, owner;
        QList<QRect> buttons;
        bool left; // the help lies left of the owner (else right of it, or over it)
    } cases[] = {
        {"more room on the right", wide, QRect(1000, 200, 300, 400), {}, false},
        {"more room on the left", wide, QRect(1100, 200, 300, 400), {}, true},
        {"the small screen: the buttons stay clear", small, options, optionButtons, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QRect placed = BesideRect(c.area, c.owner, minimum, preferred, c.buttons);
        SCOPED_TRACE("placed " + RectText(placed) + " beside " + RectText(c.owner));
        EXPECT_TRUE(c.area.contains(placed));
        EXPECT_EQ(placed.right() < c.owner.left(), c.left);
        if (c.buttons.isEmpty()) {
            EXPECT_FALSE(placed.intersects(c.owner));
        }
        for (const QRect& button : c.buttons)
            EXPECT_FALSE(placed.intersects(button)) << "covers the button at " << RectText(button);
    }
}

// F1 in a window that waits for no answer (a table, the measurement window) at the right edge of the screen: the
// help goes beside it where the screen leaves room, as beside a box that waits, not into the middle over it.
TEST(HelpBeside, BesideAWindowThatWaitsForNoAnswerToo)
{
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    HelpWindow* help = HelpWindow::instance();
    help->hide();
    const QMargins frame = FrameAllowance(nullptr);
    const int helpWidth = help->minimumSizeHint().width() + frame.left() + frame.right();
    ASSERT_LT(helpWidth + 100, area.width()) << "the test screen is too small";
    QWidget owner;
    owner.setGeometry(area.left() + helpWidth + 20, area.top() + 40, area.width() - helpWidth - 40,
                      area.height() - 120);
    owner.show();
    ASSERT_EQ(QApplication::activeModalWidget(), nullptr);
    ShowHelp(&owner, -1);
    ASSERT_TRUE(help->isVisible());
    EXPECT_TRUE(area.contains(help->frameGeometry())) << RectText(help->frameGeometry());
    EXPECT_FALSE(help->frameGeometry().intersects(owner.frameGeometry()))
        << "help " << RectText(help->frameGeometry()) << " over " << RectText(owner.frameGeometry());
    help->hide();
}

// F1 beside a window with menus and a tool bar (a parameter graph) on a screen that leaves no side free for the
// help: it keeps clear of the window's menu bar and tool buttons, as it does of a box's push buttons.
TEST(HelpBeside, AWindowsMenuBarAndToolButtonsStayInView)
{
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    const QMargins frame = FrameAllowance(nullptr);
    HelpWindow* help = HelpWindow::instance();
    help->hide();
    // Above the window, the help would cover its top rows: its menu bar and its tool bar.
    const int helpHeight = help->minimumSizeHint().height() + frame.top() + frame.bottom();
    ASSERT_LT(helpHeight + 200, area.height()) << "the test screen is too small";
    const QRect low = area.marginsRemoved(frame + QMargins(0, helpHeight / 2, 0, 10));
    const struct {
        const char* name;
        QRect owner; // its client area
        bool menus, tools;
    } cases[] = {
        {"filling the screen", area.marginsRemoved(frame), true, true},
        {"low on the screen, less room above it than the help takes", low, true, true},
        {"low on the screen, a tool bar without menus", low, false, true},
        {"low on the screen, menus without a tool bar", low, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        help->hide();
        QMainWindow owner;
        QList<QWidget*> controls;
        if (c.menus) {
            for (const char* menu : {"&File", "&Edit", "&View", "&Window", "&Help"})
                owner.menuBar()->addMenu(QString::fromLatin1(menu));
            controls << owner.menuBar();
        }
        QToolBar* tools = c.tools ? owner.addToolBar(QStringLiteral("Tools")) : nullptr;
        if (tools)
            for (const char* tool : {"Open", "Save", "Copy", "Print", "Files", "Scale", "Bands", "Legend"})
                tools->addAction(QString::fromLatin1(tool));
        owner.setCentralWidget(new QWidget);
        owner.setGeometry(c.owner);
        owner.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&owner));
        if (tools)
            for (QToolButton* button : tools->findChildren<QToolButton*>())
                if (button->isVisible())
                    controls << button;
        ASSERT_GE(controls.size(), c.tools ? 8 : 1);
        ShowHelp(&owner, -1);
        ASSERT_TRUE(help->isVisible());
        const QRect placed = help->frameGeometry();
        SCOPED_TRACE("help " + RectText(placed) + " beside " + RectText(owner.frameGeometry()) + " on " +
                     RectText(area));
        EXPECT_TRUE(area.contains(placed));
        for (const QWidget* control : controls) {
            const QRect shown(control->mapToGlobal(QPoint(0, 0)), control->size());
            EXPECT_FALSE(placed.intersects(shown))
                << "over " << control->metaObject()->className() << " " << RectText(shown);
        }
    }
    help->hide();
}

// F1 in a large window that waits for an answer (a table, a file's properties, a calibration) at the edge of the
// test screen or covering it: the help window comes up on the screen with a page pane wide enough for a page's
// lines and for its heading whole, and tall enough for a good part of the page.
TEST(HelpBeside, APageReadsBesideAWindowThatLeavesLittleRoom)
{
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    QFont heading = QApplication::font();
    heading.setPointSize(15);
    heading.setBold(true);
    QFont body = QApplication::font();
    body.setPointSize(10);
    const int readable = std::max(QFontMetrics(heading).horizontalAdvance(QStringLiteral("Modulation transfer table")),
                                  40 * QFontMetrics(body).averageCharWidth());
    const struct {
        const char* name;
        QRect owner;
    } cases[] = {
        {"at the left edge", QRect(area.left(), area.top(), area.width() * 3 / 4, area.height())},
        {"at the right edge", QRect(area.left() + area.width() / 4, area.top(), area.width() * 3 / 4, area.height())},
        {"in the middle", QRect(area.left() + area.width() / 8, area.top() + area.height() / 8, area.width() * 3 / 4,
                                area.height() * 3 / 4)},
        {"over the whole screen", area},
    };
    HelpWindow* help = HelpWindow::instance();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        help->hide();
        QDialog owner;
        owner.setModal(true);
        owner.setGeometry(c.owner);
        owner.show();
        ASSERT_EQ(QApplication::activeModalWidget(), &owner);
        ShowHelp(&owner, -1);
        ASSERT_TRUE(help->isVisible());
        help->layout()->activate();
        const auto* page = help->findChild<QTextBrowser*>(QStringLiteral("txtPage"));
        ASSERT_NE(page, nullptr);
        EXPECT_TRUE(area.contains(help->frameGeometry()))
            << "help " << RectText(help->frameGeometry()) << " on " << RectText(area);
        EXPECT_GE(page->viewport()->width(), readable);
        EXPECT_GE(page->viewport()->height(), 10 * QFontMetrics(body).lineSpacing());
        owner.hide();
    }
    help->hide();
}

#include "core/Version.h"
#include "core/frmAbout.h"
#include "core/frmStartup.h"

#include <QCoreApplication>
#include <QDialog>
#include <QMenu>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace vemra;

namespace {
void flushDeletes()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}
} // namespace

TEST(Splash, TimersAndClosingByItself)
{
    frmStartup* s = frmStartup::instance();
    s->show();
    EXPECT_EQ(s->timer1()->interval(), 50);
    EXPECT_EQ(s->timer2()->interval(), 3500);
    EXPECT_TRUE(s->timer2()->isActive());
    s->Timer1_Timer();
    EXPECT_TRUE(s->ready());
    EXPECT_TRUE(frmStartup::loaded());
    s->Timer2_Timer();
    flushDeletes();
    EXPECT_FALSE(frmStartup::loaded());
}

TEST(Splash, AnEarlyClickClosesRightAfterTheFirstRepaint)
{
    frmStartup* s = frmStartup::instance();
    s->show();
    QTest::mouseClick(s->findChild<QLabel*>(QStringLiteral("lblClicker")), Qt::LeftButton);
    EXPECT_TRUE(s->ready());
    EXPECT_FALSE(s->timer2()->isActive());
    EXPECT_TRUE(frmStartup::loaded());
    s->Timer1_Timer();
    flushDeletes();
    EXPECT_FALSE(frmStartup::loaded());
}

TEST(Splash, AClickAfterTheRepaintClosesAtOnce)
{
    frmStartup* s = frmStartup::instance();
    s->show();
    s->Timer1_Timer();
    s->lblClicker_Click();
    flushDeletes();
    EXPECT_FALSE(frmStartup::loaded());
}

// A window opened while the picture is up is never hidden behind it: any window of the program shown then closes
// the picture at once, the first document window that start-up shows beneath it aside. Menus and tool tips are
// part of the window they open from.
TEST(Splash, GivesWayToAnyOtherWindowShownButTheDocumentWindowItWasShownOver)
{
    const struct {
        const char* name;
        std::function<QWidget*()> make;
        bool givesWay;
    } rows[] = {
        {"a window", [] { return new QWidget; }, true},
        {"a dialog", [] { return new QDialog; }, true},
        {"a tool window", [] { return new QWidget(nullptr, Qt::Tool); }, true},
        {"a menu", [] { return new QMenu; }, false},
        {"the document window it was shown over", [] { return nullptr; }, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        QWidget document;
        frmStartup* s = frmStartup::instance();
        s->show();
        s->keepOver(&document);
        document.show();
        s->raise();
        std::unique_ptr<QWidget> other(row.make());
        if (other) {
            other->move(100, 100);
            other->show();
            // At once, before the new window paints.
            EXPECT_EQ(s->isVisible(), !row.givesWay);
        }
        // The close that follows runs from the event loop, and the window it deletes goes on the next turn.
        flushDeletes();
        flushDeletes();
        if (row.givesWay)
            EXPECT_FALSE(frmStartup::loaded());
        else {
            EXPECT_TRUE(frmStartup::loaded() && s->isVisible());
            // Its timing stays: it closes by itself as before.
            EXPECT_TRUE(s->timer2()->isActive());
            s->Timer2_Timer();
            flushDeletes();
        }
        ASSERT_FALSE(frmStartup::loaded());
    }
}

TEST(About, CaptionVersionAndBuild)
{
    frmAbout* a = frmAbout::instance();
    EXPECT_EQ(a->windowTitle(), QStringLiteral("About Vemra..."));
    EXPECT_EQ(a->findChild<QLabel*>(QStringLiteral("lblVersion"))->text(),
              QStringLiteral("VEMRA %1.%2").arg(VersionMajor).arg(VersionMinor));
    EXPECT_EQ(a->findChild<QLabel*>(QStringLiteral("lblBuild"))->text(), QStringLiteral("build %1").arg(VersionRevision));
    QTimer::singleShot(0, a, [a] { QTest::mouseClick(a->findChild<QPushButton*>(QStringLiteral("cmdOK")), Qt::LeftButton); });
    frmAbout::ShowModal(nullptr);
    flushDeletes();
    EXPECT_NE(frmAbout::instance(), nullptr); // a fresh one after the last was unloaded
}

// The note a print leaves beside the control that printed: it stays through the release of the key that led to it,
// and goes at the user's next key or button, when its time is up, or with its window.
#include "core/TransientNote.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QStringList>
#include <QTest>
#include <QWidget>

#include <functional>
#include <memory>

using namespace vemra;

TEST(TransientNote, StaysThroughTheKeyThatLedToItAndGoesWithTheUsersNextStep)
{
    const struct {
        const char* name;
        std::function<void(QWidget& window, QPushButton& button)> then;
        bool stays;
    } rows[] = {
        {"the key that printed released", [](QWidget&, QPushButton& b) { QTest::keyRelease(&b, Qt::Key_P, Qt::AltModifier); }, true},
        {"a modifier pressed", [](QWidget&, QPushButton& b) { QTest::keyPress(&b, Qt::Key_Alt); }, true},
        {"the next key pressed", [](QWidget&, QPushButton& b) { QTest::keyPress(&b, Qt::Key_Tab); }, false},
        {"a button pressed", [](QWidget& w, QPushButton&) { QTest::mousePress(&w, Qt::LeftButton); }, false},
        {"its time up", [](QWidget&, QPushButton&) { QTest::qWait(300); }, false},
        {"a new note", [](QWidget&, QPushButton& b) { ShowTransientNote(&b, QStringLiteral("another"), 10000); }, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        QWidget window;
        auto* button = new QPushButton(QStringLiteral("&Print"), &window);
        window.show();
        ShowTransientNote(button, QStringLiteral("Printed on the printer \"Office\"."), 100);
        ASSERT_EQ(TransientNoteText(), QStringLiteral("Printed on the printer \"Office\"."));
        row.then(window, *button);
        QCoreApplication::processEvents();
        EXPECT_EQ(TransientNoteText() == QStringLiteral("Printed on the printer \"Office\"."), row.stays);
    }
    // With its window.
    auto window = std::make_unique<QWidget>();
    window->show();
    ShowTransientNote(window.get(), QStringLiteral("Printed."), 10000);
    window.reset();
    EXPECT_EQ(TransientNoteText(), QString());
}

// A control at an edge of the screen (a table pushed against it): the note stays wholly on the screen, its text read
// whole; under the control where there is room, over it at the screen's foot, never over the control itself.
TEST(TransientNote, StaysWhollyOnTheScreenBesideAControlAtItsEdge)
{
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    const QSize button(80, 24);
    const QString text = QStringLiteral("Printed into the file \"/home/user/measurements/hall/a long name.pdf\".");
    const struct {
        const char* name;
        QPoint at; // the button's top left on the screen
        bool under;
    } rows[] = {
        {"with room right of it and under it", area.topLeft() + QPoint(40, 100), true},
        {"at the right edge", QPoint(area.right() + 1 - button.width(), area.top() + 100), true},
        {"at the foot", QPoint(area.left() + 100, area.bottom() + 1 - button.height()), false},
        {"in the lower right corner", area.bottomRight() + QPoint(1, 1) - QPoint(button.width(), button.height()), false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        QWidget window;
        window.setGeometry(QRect(row.at, button));
        auto* print = new QPushButton(QStringLiteral("&Print"), &window);
        print->setGeometry(QRect(QPoint(0, 0), button));
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        ASSERT_EQ(print->mapToGlobal(QPoint(0, 0)), row.at);
        ShowTransientNote(print, text, 10000);
        const auto* note = window.findChild<QLabel*>(QStringLiteral("transientNote"));
        ASSERT_NE(note, nullptr);
        ASSERT_LT(note->width(), area.width()) << "the test's text is wider than the test screen";
        const QRect shown = note->geometry();
        const QRect control(row.at, button);
        EXPECT_TRUE(area.contains(shown)) << shown.x() << "," << shown.y() << " " << shown.width() << "x"
                                          << shown.height();
        EXPECT_FALSE(shown.intersects(control));
        EXPECT_EQ(shown.top() > control.bottom(), row.under);
    }
}

// A name wider than the screen (a measurement folder deep in the tree, a small screen): the note shows every
// character of it, on as many lines as it takes, each line within the note and the note within the screen. Sized as
// a window is by default, the note was cut at two thirds of the screen, and the file's own name was lost.
TEST(TransientNote, ATextWiderThanTheScreenIsShownWholeOnSeveralLines)
{
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    QWidget window;
    auto* print = new QPushButton(QStringLiteral("&Print"), &window);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    const QFontMetrics metrics(QApplication::font("QLabel"));
    const auto wide = [&](const QString& folder, const QString& file) {
        QString path = QStringLiteral("/home/user");
        while (metrics.horizontalAdvance(path) < 2 * area.width())
            path += folder;
        return QStringLiteral("Printed into the file \"%1\".").arg(path + file);
    };
    const struct {
        const char* name;
        QString text;
    } rows[] = {
        {"folders without spaces", wide(QStringLiteral("/Concert-hall-stalls"), QStringLiteral("/Row-I.pdf"))},
        {"folders with spaces", wide(QStringLiteral("/Concert hall stalls"), QStringLiteral("/Row I.pdf"))},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        ShowTransientNote(print, row.text, 10000);
        auto* note = window.findChild<QLabel*>(QStringLiteral("transientNote"));
        ASSERT_NE(note, nullptr);
        EXPECT_EQ(TransientNoteText(), row.text);
        EXPECT_TRUE(area.contains(note->geometry())) << note->width() << "x" << note->height();
        const QStringList lines = note->text().split(QLatin1Char('\n'));
        EXPECT_GT(lines.size(), 1);
        QString shown = lines.join(QString()), given = row.text;
        EXPECT_EQ(shown.remove(QLatin1Char(' ')).toStdString(), given.remove(QLatin1Char(' ')).toStdString())
            << "every character, in order";
        const QFontMetrics used(note->font());
        const int room = note->contentsRect().width() - 2 * note->margin();
        for (const QString& line : lines)
            EXPECT_LE(used.horizontalAdvance(line), room) << line.toStdString();
        note->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

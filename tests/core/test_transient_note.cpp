// The note a print leaves beside the control that printed: it stays through the release of the key that led to it,
// and goes at the user's next key or button, when its time is up, or with its window.
#include "core/TransientNote.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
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

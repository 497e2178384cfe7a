// The start-up picture on a desktop with a window manager: it comes up over the first document window, but it is
// no window kept above others, and a table opened from the keyboard while it is up is not hidden behind it.
#include "app/VemraGlobal.h"
#include "core/Globals.h"
#include "core/UiServices.h"
#include "core/frmStartup.h"
#include "document/Waves.h"
#include "document/clsWave.h"
#include "support/ResponseFile.h"
#include "viewer/frmView.h"
#include "x11/X11Session.h"

#include <QPointer>

#include <gtest/gtest.h>

#include <cstdlib>

using namespace vemra;

namespace {

// The window manager's stacking of the managed windows, bottom first.
QList<QByteArray> stacking()
{
    QByteArray text;
    x11test::runTool(QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("_NET_CLIENT_LIST_STACKING")},
                     &text);
    const int hash = text.indexOf('#');
    QList<QByteArray> ids;
    for (const QByteArray& id : text.mid(hash + 1).split(','))
        ids << id.trimmed();
    return ids;
}

qsizetype stackPosition(QWidget* window)
{
    return stacking().indexOf("0x" + QByteArray::number(qulonglong(window->winId()), 16));
}

} // namespace

TEST(X11Splash, ComesUpOverTheDocumentWindowAndGivesWayToATableOpenedMeanwhile)
{
    const QString file = QString::fromStdString(
        test::ResponseFile("decay.wav").rate(48000).frames(24000).sample([](std::int64_t i, int) {
            return (i % 97) * 100.0 * (i < 12000 ? 1 : 0);
        }).write());
    setenv("VEMRA_SOUND_BACKEND", "virtual", 1);
    ASSERT_TRUE(Main({file}));
    const QPointer<frmStartup> splash = frmStartup::loaded() ? frmStartup::instance() : nullptr;
    ASSERT_TRUE(splash);
    auto* view = qobject_cast<frmView*>(WaveAt(1)->viewer()->widget());
    ASSERT_TRUE(x11test::waitFramed(view));
    ASSERT_TRUE(x11test::waitUntil([&] { return splash && splash->windowHandle()->isExposed(); }));

    // Over the document window, and not held above everything: the window manager is not told to keep it on top.
    ASSERT_TRUE(x11test::waitUntil([&] { return splash && stackPosition(splash) > stackPosition(view); }, 5000));
    QByteArray state;
    x11test::runTool(QStringLiteral("xprop"),
                     {QStringLiteral("-id"), QString::number(splash->winId()), QStringLiteral("_NET_WM_STATE")}, &state);
    EXPECT_FALSE(state.contains("_NET_WM_STATE_ABOVE")) << state.toStdString();

    // Parameters > ISO 3382 from the keyboard, well within the picture's 3.5 s: the table is on the screen and the
    // picture has gone.
    ASSERT_TRUE(x11test::activate(view));
    ASSERT_TRUE(splash) << "closed before the table was asked for";
    ASSERT_TRUE(x11test::pressKeys("alt+p"));
    ASSERT_TRUE(x11test::waitMenuShown(QStringLiteral("mnPar")));
    ASSERT_TRUE(x11test::pressKeys("i"));
    QWidget* table = nullptr;
    ASSERT_TRUE(x11test::waitUntil([&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == QLatin1String("frmTableISO") && w->isVisible())
                table = w;
        return table != nullptr;
    }));
    EXPECT_TRUE(!splash || !splash->isVisible());
    ASSERT_TRUE(x11test::waitFramed(table));
    EXPECT_TRUE(x11test::waitUntil([&] { return !splash; }, 2000));

    static_cast<ScriptedUiServices&>(UiServices::get()).messageAnswers = {MsgResult::Yes};
    ExitVemra();
    EXPECT_EQ(Options, nullptr);
}

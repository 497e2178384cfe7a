#include "core/TransientNote.h"

#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QToolTip>

#include <algorithm>

namespace vemra {
namespace {

constexpr int kGap = 2; // between the control and the note

class Note : public QLabel {
public:
    explicit Note(QWidget* window) : QLabel(window, Qt::ToolTip | Qt::FramelessWindowHint | Qt::BypassGraphicsProxyWidget)
    {
        setObjectName(QStringLiteral("transientNote"));
        setAttribute(Qt::WA_DeleteOnClose);
        setAttribute(Qt::WA_ShowWithoutActivating);
        setForegroundRole(QPalette::ToolTipText);
        setBackgroundRole(QPalette::ToolTipBase);
        setPalette(QToolTip::palette());
        setAutoFillBackground(true);
        setFrameStyle(QFrame::Box | QFrame::Plain);
        setMargin(4);
        timer_.setSingleShot(true);
        connect(&timer_, &QTimer::timeout, this, &QWidget::close);
        qApp->installEventFilter(this);
    }

    // Under `at`, wholly on its screen: beside a control at the screen's right edge (a table pushed against it) the
    // note ran off the screen, and the file name it gave could not be read. Over the control where there is no room
    // under it.
    void showFor(const QWidget& at, int shown_ms)
    {
        adjustSize();
        QRect placed(at.mapToGlobal(QPoint(0, at.height() + kGap)), size());
        if (const QScreen* screen = at.screen()) {
            const QRect area = screen->availableGeometry();
            if (placed.bottom() > area.bottom())
                placed.moveBottom(at.mapToGlobal(QPoint(0, -kGap)).y());
            placed.moveLeft(std::max(area.left(), std::min(placed.left(), area.right() + 1 - placed.width())));
            placed.moveTop(std::max(area.top(), std::min(placed.top(), area.bottom() + 1 - placed.height())));
        }
        move(placed.topLeft());
        show();
        timer_.start(shown_ms);
    }

protected:
    // The user goes on: the next key or button pressed takes the note away (releases do not, so the key that led
    // to it leaves it in view; nor do the modifiers alone, which only begin the next key).
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::KeyPress:
            if (const int key = static_cast<QKeyEvent*>(event)->key(); key < Qt::Key_Shift || key > Qt::Key_ScrollLock)
                close();
            break;
        case QEvent::MouseButtonPress:
        case QEvent::NonClientAreaMouseButtonPress:
        case QEvent::Wheel:
            close();
            break;
        default:
            break;
        }
        return QLabel::eventFilter(watched, event);
    }

private:
    QTimer timer_;
};

QPointer<Note>& current()
{
    static QPointer<Note> note;
    return note;
}

} // namespace

void ShowTransientNote(QWidget* at, const QString& text, int shown_ms)
{
    if (!at)
        return;
    if (current())
        current()->close();
    auto* note = new Note(at->window());
    note->setText(text);
    note->showFor(*at, shown_ms);
    current() = note;
}

QString TransientNoteText()
{
    const Note* note = current();
    return note && note->isVisible() ? note->text() : QString();
}

} // namespace vemra

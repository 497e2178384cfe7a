#include "core/TransientNote.h"

#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QTimer>
#include <QToolTip>

namespace vemra {
namespace {

class Note : public QLabel {
public:
    explicit Note(QWidget* window) : QLabel(window, Qt::ToolTip | Qt::BypassGraphicsProxyWidget)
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

    void showFor(int shown_ms)
    {
        adjustSize();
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
    note->move(at->mapToGlobal(QPoint(0, at->height() + 2)));
    note->showFor(shown_ms);
    current() = note;
}

QString TransientNoteText()
{
    const Note* note = current();
    return note && note->isVisible() ? note->text() : QString();
}

} // namespace vemra

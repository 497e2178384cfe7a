#include "core/TransientNote.h"

#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QScreen>
#include <QStringList>
#include <QTextLayout>
#include <QTimer>
#include <QToolTip>

#include <algorithm>

namespace vemra {
namespace {

constexpr int kGap = 2; // between the control and the note

// The text broken into lines no wider than `width` in `font`: at spaces where a line has them, anywhere in a word
// (a file's path) that is wider alone.
QString wrapped(const QString& text, const QFont& font, int width)
{
    QStringList lines;
    for (const QString& paragraph : text.split(QLatin1Char('\n'))) {
        QTextLayout layout(paragraph, font);
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(width);
            lines << paragraph.mid(line.textStart(), line.textLength()).trimmed();
        }
        layout.endLayout();
        if (paragraph.isEmpty())
            lines << QString();
    }
    return lines.join(QLatin1Char('\n'));
}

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
        setTextFormat(Qt::PlainText); // a file's name is shown as it is, whatever it holds
        timer_.setSingleShot(true);
        connect(&timer_, &QTimer::timeout, this, &QWidget::close);
        qApp->installEventFilter(this);
    }

    // Under `at`, wholly on its screen: beside a control at the screen's right edge (a table pushed against it) the
    // note ran off the screen, and the file name it gave could not be read. Over the control where there is no room
    // under it. A text wider than the screen is shown whole on several lines: sized as a window is by default, the
    // note was cut at two thirds of the screen's width, in the middle of the name of the file a page went to.
    void showFor(const QWidget& at, const QString& text, int shown_ms)
    {
        text_ = text;
        setText(text);
        const QScreen* screen = at.screen();
        const QRect area = screen ? screen->availableGeometry() : QRect();
        if (screen && sizeHint().width() > area.width()) {
            const int chrome = sizeHint().width() - fontMetrics().boundingRect(QRect(), 0, text).width();
            setText(wrapped(text, font(), std::max(1, area.width() - chrome - 2 * kGap)));
        }
        resize(sizeHint());
        QRect placed(at.mapToGlobal(QPoint(0, at.height() + kGap)), size());
        if (screen) {
            if (placed.bottom() > area.bottom())
                placed.moveBottom(at.mapToGlobal(QPoint(0, -kGap)).y());
            placed.moveLeft(std::max(area.left(), std::min(placed.left(), area.right() + 1 - placed.width())));
            placed.moveTop(std::max(area.top(), std::min(placed.top(), area.bottom() + 1 - placed.height())));
        }
        move(placed.topLeft());
        show();
        timer_.start(shown_ms);
    }

    QString shownText() const { return text_; }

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
    QString text_; // as given, before it was broken into lines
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
    note->showFor(*at, text, shown_ms);
    current() = note;
}

QString TransientNoteText()
{
    const Note* note = current();
    return note && note->isVisible() ? note->shownText() : QString();
}

} // namespace vemra

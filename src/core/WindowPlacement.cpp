#include "core/WindowPlacement.h"

#include <QGuiApplication>
#include <QLayout>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QToolButton>
#include <QWidget>

#include <algorithm>

namespace vemra {
namespace {

// A title bar and borders at least as large as the usual decorations (a resizable window may get a grip along its
// bottom that a fixed-size box does not have).
constexpr QMargins kUsualFrame(8, 40, 8, 8);

QRect availableArea(const QWidget* near)
{
    const QScreen* screen = near ? near->screen() : nullptr;
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect();
}

// The smallest client size the window takes.
QSize minimumClientSize(QWidget* window)
{
    // A window never shown has not laid itself out: its minimum is known only once its layout has run.
    window->ensurePolished();
    if (QLayout* layout = window->layout())
        layout->activate();
    return window->minimumSizeHint().expandedTo(window->minimumSize());
}

// The client size for a window that must fit, with `frame`, into `room`: at most `preferred`, at least the
// window's minimum.
QSize clientSizeFor(QWidget* window, QSize preferred, QSize room, const QMargins& frame)
{
    const QSize inner(room.width() - frame.left() - frame.right(), room.height() - frame.top() - frame.bottom());
    return preferred.boundedTo(inner).expandedTo(minimumClientSize(window));
}

QSize outerSize(QSize client, const QMargins& frame)
{
    return client.grownBy(frame);
}

} // namespace

QMargins FrameAllowance(const QWidget* sample)
{
    QMargins frame = kUsualFrame;
    if (sample && sample->isVisible()) {
        const QRect inner = sample->geometry();
        const QRect outer = sample->frameGeometry();
        frame = QMargins(std::max(frame.left(), inner.left() - outer.left()),
                         std::max(frame.top(), inner.top() - outer.top()),
                         std::max(frame.right(), outer.right() - inner.right()),
                         std::max(frame.bottom(), outer.bottom() - inner.bottom()));
    }
    return frame;
}

void FitOnScreen(QWidget* window, QSize preferred, const QWidget* near)
{
    const QRect area = availableArea(near);
    if (area.isEmpty())
        return;
    const QMargins frame = FrameAllowance(near);
    const QSize client = clientSizeFor(window, preferred, area.size(), frame);
    window->resize(client);
    const QSize outer = outerSize(client, frame);
    // A hidden window's position is that of its frame's corner. One never shown has no position of its own yet: left
    // to the window manager, it may be put where its lower part runs off the screen.
    const QRect placed(window->pos(), outer);
    if (!window->testAttribute(Qt::WA_WState_Created) || !area.contains(placed))
        window->move(area.x() + std::max(0, (area.width() - outer.width()) / 2),
                     area.y() + std::max(0, (area.height() - outer.height()) / 2));
}

void PlaceBeside(QWidget* window, QSize preferred, const QWidget* box)
{
    const QRect area = availableArea(box);
    if (area.isEmpty() || !box || !box->isVisible()) {
        FitOnScreen(window, preferred, box);
        return;
    }
    const QMargins frame = FrameAllowance(box);
    // What the box covers: its frame, and at least its own size hint, since a box whose size the window system
    // has not confirmed yet reports less than it shows.
    QRect inner = box->geometry();
    inner.setSize(inner.size().expandedTo(box->sizeHint()));
    const QRect taken = inner.marginsAdded(frame).united(box->frameGeometry());
    const QSize minimum = minimumClientSize(window);
    // The box's command buttons (OK, Cancel, Help, ...), and a window's menu bar and the tool buttons of its tool
    // bars, stay in view wherever a place allows: beside a parameter graph on a small screen the help window covered
    // the graph's menus and its whole tool bar.
    QList<QRect> buttons;
    for (const QWidget* control : box->findChildren<QWidget*>())
        if ((qobject_cast<const QPushButton*>(control) || qobject_cast<const QToolButton*>(control) ||
             qobject_cast<const QMenuBar*>(control)) &&
            control->isVisible())
            buttons << QRect(control->mapToGlobal(QPoint(0, 0)), control->size());
    const QRect placed =
        BesideRect(area, taken, outerSize(minimum, frame), outerSize(preferred.expandedTo(minimum), frame), buttons);
    window->resize(placed.size().shrunkBy(frame));
    window->move(placed.topLeft());
}

QRect BesideRect(const QRect& area, const QRect& taken, QSize minimum, QSize preferred, const QList<QRect>& keepClear)
{
    minimum = minimum.boundedTo(area.size());
    preferred = preferred.expandedTo(minimum).boundedTo(area.size());
    enum Side { Right, Left, Below, Above };
    // What makes one place better than another, in this order: fewer of the owner's buttons covered, less of the
    // owner covered, a larger window, more free room on its side; on a tie the place found first (centred on the
    // owner, then at either end of the side).
    struct Rank {
        int buttons = 0;
        qint64 covered = 0, size = 0, room = 0;
        bool betterThan(const Rank& o) const
        {
            if (buttons != o.buttons)
                return buttons < o.buttons;
            if (covered != o.covered)
                return covered < o.covered;
            if (size != o.size)
                return size > o.size;
            return room > o.room;
        }
    };
    QRect best;
    Rank bestRank;
    bool found = false;
    for (const Side side : {Right, Left, Below, Above}) {
        // The free part on that side, widened (over the box) where it is narrower than the minimum.
        QRect room = area;
        int free = 0;
        if (side == Right) {
            room.setLeft(std::min(taken.right() + 1, area.right() + 1 - minimum.width()));
            free = area.right() - taken.right();
        } else if (side == Left) {
            room.setRight(std::max(taken.left() - 1, area.left() + minimum.width() - 1));
            free = taken.left() - area.left();
        } else if (side == Below) {
            room.setTop(std::min(taken.bottom() + 1, area.bottom() + 1 - minimum.height()));
            free = area.bottom() - taken.bottom();
        } else {
            room.setBottom(std::max(taken.top() - 1, area.top() + minimum.height() - 1));
            free = taken.top() - area.top();
        }
        room = room.intersected(area);
        const QSize size = preferred.boundedTo(room.size()).expandedTo(minimum);
        // Against the box on its side; along the side centred on it within the room, or at either end of the room.
        const QPoint centre = taken.center();
        const bool across = side == Right || side == Left;
        const int centred = across ? std::clamp(centre.y() - size.height() / 2, room.top(), room.bottom() + 1 - size.height())
                                   : std::clamp(centre.x() - size.width() / 2, room.left(), room.right() + 1 - size.width());
        const int start = across ? room.top() : room.left();
        const int end = across ? room.bottom() + 1 - size.height() : room.right() + 1 - size.width();
        const int against = side == Right ? room.left()
                            : side == Left ? room.right() + 1 - size.width()
                            : side == Below ? room.top()
                                            : room.bottom() + 1 - size.height();
        for (const int along : {centred, start, end}) {
            const QRect rect = across ? QRect(QPoint(against, along), size) : QRect(QPoint(along, against), size);
            Rank rank;
            for (const QRect& button : keepClear)
                rank.buttons += rect.intersects(button) ? 1 : 0;
            const QRect overlap = rect.intersected(taken);
            rank.covered = overlap.isEmpty() ? 0 : qint64(overlap.width()) * overlap.height();
            rank.size = qint64(size.width()) * size.height();
            rank.room = free;
            if (!found || rank.betterThan(bestRank)) {
                found = true;
                best = rect;
                bestRank = rank;
            }
        }
    }
    return best;
}

} // namespace vemra

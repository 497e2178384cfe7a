#pragma once
// Where new top-level windows go: wholly on the available area of a screen (the desktop without its panels),
// with the frame the window manager puts around them. A window that is still hidden has no frame yet: room is
// left for one as large as that of the window it opens from, and at least for a title bar and borders of the
// usual size.
// Calling thread: the user-interface thread.
#include <QList>
#include <QMargins>
#include <QRect>
#include <QSize>

class QWidget;

namespace vemra {

// The room to leave around a window not yet framed: the frame of `sample` (a shown window), at least the usual
// one.
QMargins FrameAllowance(const QWidget* sample);

// For a hidden window: at most `preferred` in size (never below its minimum), small enough for the available area
// of the screen `near` is on (the primary screen without it) with its frame, and placed wholly on that area:
// where it stands when it fits there, centred otherwise.
void FitOnScreen(QWidget* window, QSize preferred, const QWidget* near);

// For a hidden window that opens from `box` (a shown window: a message box, a dialog, a document window): beside the
// box's frame as BesideRect places it, at most `preferred` and at least the window's minimum size, keeping clear of
// the box's push buttons, tool buttons and menu bar, so that the box and its controls stay in view wherever the
// screen leaves room for the window beside it.
void PlaceBeside(QWidget* window, QSize preferred, const QWidget* box);

// The frame rectangle of a window beside `taken` (another window's frame) within `area`, its size at most
// `preferred` and at least `minimum` (frames included): in the largest free part right of, left of, below or
// above `taken` that holds the minimum (of two that hold the whole preferred size, the larger), against `taken`
// and centred on it along that side as far as the part allows. Where no part holds the minimum, the window keeps
// its minimum across and covers as little of `taken` as a side allows, flush with the area's edge there, and slides
// along that edge to leave the rectangles of `keepClear` (the owner's buttons) uncovered where it can; keeping them
// clear comes first. Always wholly within `area` when the minimum fits in it.
QRect BesideRect(const QRect& area, const QRect& taken, QSize minimum, QSize preferred,
                 const QList<QRect>& keepClear = {});

} // namespace vemra

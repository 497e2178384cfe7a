#pragma once
// A word shown beside a control without stopping the user: a small frameless note under the control (over it at the
// screen's foot), wholly on the screen, in the colours of a tooltip, gone after a few seconds or at the next key or
// button pressed anywhere in the program. Qt's own
// tooltip went at the release of the key that had led to it (Alt+P of a Print button, the Y that answered a question
// before the print), so that a keyboard user never saw it. One note at a time; a new one replaces the last.
// Calling thread: the user-interface thread.
#include <QString>

class QWidget;

namespace vemra {

// Shows `text` under `at` (the note belongs to at's window and goes with it) for `shown_ms` milliseconds, whole: on
// several lines where it is wider than the screen.
void ShowTransientNote(QWidget* at, const QString& text, int shown_ms);

// The text of the note on screen as it was given (not broken into lines), "" when none is shown.
QString TransientNoteText();

} // namespace vemra

/*
 * Builds message boxes and hands them to UiServices: coded messages from the message table with a
 * Help topic, "nothing to" notices, and the general report of trapped errors. That report's lines
 * are centred with blanks, measured in the font of the first top-level window. Help opens the
 * shared HelpWindow at a context or a page, restored from a minimised state and raised. Two
 * start-up installers route the settings store's file reports and message boxes' Help buttons to
 * these functions. Failures while building reports or opening help go through passOver, so the
 * reporter itself raises nothing.
 */
#include "core/Errors.h"

#include "core/ErrorGuard.h"
#include "core/HelpWindow.h"
#include "core/MessageTexts.h"
#include "core/Settings.h"
#include "core/UiServices.h"
#include "library/Messages.h"

#include <QApplication>
#include <QDir>
#include <QFontMetricsF>
#include <QWidget>
#include <cmath>

namespace vemra {
namespace {

// The font that reports are measured with: that of the first window of the program, as the box shows it.
QWidget* firstWindow()
{
    // Only a plain window or dialog counts; tooltips, popups and other top-level kinds are
    // skipped.
    for (QWidget* w : QApplication::topLevelWidgets()) {
        const Qt::WindowType type = w->windowType();
        if (type == Qt::Window || type == Qt::Dialog)
            return w;
    }
    return nullptr;
}

// Help is never worth stopping the program for: whatever goes wrong here is left unsaid.
void showHelpWindow(QWidget* window, const std::function<void(HelpWindow&)>& turnTo)
{
    passOver([&] {
        HelpWindow* help = HelpWindow::instance();
        help->followModal();
        turnTo(*help);
        // The window is placed only when it is not yet visible, so a help window the user has
        // moved stays where it is.
        if (!help->isVisible())
            help->placeNear(window ? window : QApplication::activeWindow());
        // A help window the user minimised would take the new page out of sight.
        help->setWindowState(help->windowState() & ~Qt::WindowMinimized);
        help->show();
        help->raise();
        help->activateWindow();
    });
}

} // namespace

QStringList CentreLines(const QStringList& lines, const QFont& font)
{
    const QFontMetricsF fm(font);
    const double blank = fm.horizontalAdvance(QLatin1Char(' '));
    // A zero-width blank would make the division below meaningless, so the lines are left as they
    // are.
    if (blank <= 0)
        return lines;
    std::vector<double> widths;
    double widest = 0;
    for (const QString& line : lines) {
        widths.push_back(fm.horizontalAdvance(line));
        widest = std::max(widest, widths.back());
    }
    widest = std::round(widest);
    QStringList centred;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        // For example, with the widest line at 200, a line at 120 and a blank at 4, the blanks are
        // (200-120)/2/4 = 10.
        const long blanks = std::lround((widest - widths[size_t(i)]) / 2.0 / blank);
        // Rounding the widest can leave it just below the widest line, so the count is kept at
        // zero or more.
        centred << QString(int(std::max(0L, blanks)), QLatin1Char(' ')) + lines[i];
    }
    return centred;
}

QString ErrorReportText(const QString& procedure, const VemraError& error, const QFont* font)
{
    // Line 2 comes from the error itself and is made before anything else can fail.
    const QString line2 = QStringLiteral("%1 (%2 - %3)").arg(error.description()).arg(error.number()).arg(error.source());
    QStringList lines{QString(), line2, QString(), QString()};
    passOver([&] {
        lines[0] = MessageText(msg::ErrorInProcedure) + QStringLiteral(" '") + procedure + QStringLiteral("':");
    });
    passOver([&] { lines[2] = MessageText(msg::PleaseReport); });
    passOver([&] { lines[3] = MessageText(msg::LeadingToIt); });
    passOver([&] {
        if (font)
            lines = CentreLines(lines, *font);
    });
    return lines[0] + QStringLiteral("\n\n") + lines[1] + QStringLiteral("\n\n") + lines[2] + QLatin1Char('\n') +
           lines[3];
}

void HandleError(int code) { HandleError(code, QString()); }

MessageRequest ErrorBox(int code, const QString& file)
{
    MessageRequest r;
    r.text = MessageText(code);
    if (!file.isEmpty())
        r.text += QLatin1Char('\n') + QDir::toNativeSeparators(file);
    r.title = QStringLiteral("Vemra - error (%1)").arg(code);
    r.icon = MsgIcon::Critical;
    r.buttons = MsgButtons::OK;
    // The Help button opens the page of this message's code.
    r.helpContext = code;
    return r;
}

void HandleError(int code, const QString& file)
{
    // A failure while showing the box is trapped by the guard rather than thrown to the caller.
    guarded("HandleError", [&] { UiServices::get().messageBox(ErrorBox(code, file)); });
}

void TellNothingTo(QWidget* window, const QString& action, const QString& reason)
{
    MessageRequest r;
    r.text = QStringLiteral("There is nothing to %1: %2.").arg(action, reason);
    r.title = window ? window->windowTitle() : QStringLiteral("Vemra");
    r.icon = MsgIcon::Exclamation;
    r.parent = window;
    UiServices::get().messageBox(r);
}

void ReportError(const QString& procedure, const VemraError& error)
{
    QString text;
    try {
        QWidget* window = firstWindow();
        const QFont font = window ? window->font() : QFont();
        text = ErrorReportText(procedure, error, window ? &font : nullptr);
    } catch (...) {
        text = ErrorReportText(procedure, error, nullptr);
    }
    MessageRequest r;
    r.text = text;
    r.title = QStringLiteral("Vemra");
    r.icon = MsgIcon::None;
    r.buttons = MsgButtons::OK;
    // The report has no topic of its own: its Help button opens the contents.
    r.helpContext = -1;
    // A box that fails to show is not reported again, so reporting cannot start a loop.
    passOver([&] { UiServices::get().messageBox(r); });
}

void ShowHelp(QWidget* window, int context)
{
    showHelpWindow(window, [context](HelpWindow& help) { help.showContext(context); });
}

void ShowHelpPage(QWidget* window, const QString& page)
{
    showHelpWindow(window, [&page](HelpWindow& help) { help.showPage(page); });
}

void InstallSettingsNotSavedMessage()
{
    // Each report from the settings store becomes an error box, with its message code and file.
    SetSettingsFileReport([](int message, const QString& file) { HandleError(message, file); });
}

void InstallHelpHandler()
{
    UiServices::setHelpHandler([](QWidget* window, int context) { ShowHelp(window, context); });
}

} // namespace vemra

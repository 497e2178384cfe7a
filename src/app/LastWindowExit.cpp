#include "app/LastWindowExit.h"

#include "app/VemraGlobal.h"
#include "core/Globals.h"

#include <QApplication>
#include <QEvent>
#include <QWidget>

namespace vemra {
namespace {

class LastWindowWatch final : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* object, QEvent* event) override
    {
        if (event->type() == QEvent::Hide && !checkPending_ && object->isWidgetType() &&
            static_cast<QWidget*>(object)->isWindow()) {
            checkPending_ = true;
            // Looked at once the code that hid the window has run on: a window that takes another's place (the
            // new document window of a saved response) is shown by then.
            QMetaObject::invokeMethod(this, &LastWindowWatch::check, Qt::QueuedConnection);
        }
        return false;
    }

private:
    void check()
    {
        checkPending_ = false;
        // Options lives from start-up to the exit: without it the program is not running, or is already ending.
        if (Options && !AnyWindowShown())
            ExitAfterLastWindow();
    }

    bool checkPending_ = false;
};

} // namespace

void EndWhenNoWindowIsLeft()
{
    static LastWindowWatch* watch = nullptr;
    if (watch)
        return;
    watch = new LastWindowWatch(qApp);
    qApp->installEventFilter(watch);
}

} // namespace vemra

#include "core/SharedFileDialog.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QPointer>
#include <QSignalBlocker>
#include <QTimer>

namespace vemra {
namespace {

constexpr int kRereadInterval_ms = 2000;
int g_rereadInterval_ms = kRereadInterval_ms;

QPointer<QFileDialog>& dialogHolder()
{
    static QPointer<QFileDialog> dialog;
    return dialog;
}

// What the user chose last time is no choice of this request: the files selected in the lists (typed names would
// be added to them, or toggle them off) and the name typed or proposed, which selectFile() with no name leaves.
void forgetLastChoice(QFileDialog& dialog)
{
    for (QAbstractItemView* view : dialog.findChildren<QAbstractItemView*>())
        view->clearSelection();
    if (auto* name = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
        name->clear();
}

// Reads the folder the dialog lists again. Qt lists a folder once and then relies on its watcher, which sees files
// come and go but not a file that grows in place (a recording, a copy): its size and date stayed as first listed,
// also in a later request for the same folder, where the dialog does not list it again by itself. Rooting the list
// at no folder marks the folder unread, so rooting it there again lists it afresh; the dialog is not told of that
// detour, which its look-in box and its Back button would otherwise keep.
void rereadFolder(QFileDialog& dialog)
{
    auto* model = dialog.findChild<QFileSystemModel*>();
    if (!model)
        return;
    const QString folder = model->rootPath();
    const QSignalBlocker quiet(model);
    model->setRootPath(QString());
    model->setRootPath(folder);
}

// The folder the dialog starts in and the file it proposes: a folder, or a file's folder and name (empty: the
// folder the dialog was in last), listed as it is now.
void startAt(QFileDialog& dialog, const QString& directory)
{
    const QFileInfo info(directory);
    const bool folder = directory.isEmpty() || info.isDir();
    if (!directory.isEmpty())
        dialog.setDirectory(folder ? directory : info.absolutePath());
    rereadFolder(dialog);
    if (!folder)
        dialog.selectFile(info.fileName());
}

} // namespace

QFileDialog* sharedFileDialog() { return dialogHolder().data(); }

void setFolderRereadInterval(int interval_ms) { g_rereadInterval_ms = interval_ms > 0 ? interval_ms : kRereadInterval_ms; }

FileDialogResult runSharedFileDialog(const FileDialogRequest& r, bool save)
{
    QPointer<QFileDialog>& dialog = dialogHolder();
    if (!dialog) {
        dialog = new QFileDialog;
        QObject::connect(qApp, &QCoreApplication::aboutToQuit, dialog, &QObject::deleteLater);
    }
    // Modal over the asking window while shown; parentless between requests, so that it outlives that window.
    const Qt::WindowFlags flags = dialog->windowFlags();
    dialog->setParent(r.parent, flags);
    dialog->setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog->setFileMode(save ? QFileDialog::AnyFile : r.multiple ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
    dialog->setWindowTitle(!r.caption.isEmpty() ? r.caption
                           : save               ? QFileDialog::tr("Save As")
                                                : QFileDialog::tr("Open"));
    dialog->setNameFilter(r.filter);
    if (!r.selectedFilter.isEmpty())
        dialog->selectNameFilter(r.selectedFilter);
    // Before the file: the suffix and the filter decide how a proposed name is shown.
    dialog->setDefaultSuffix(r.defaultSuffix);
    forgetLastChoice(*dialog);
    startAt(*dialog, r.directory);

    // While it is shown, too, the list follows the files as they change.
    QTimer reread;
    QObject::connect(&reread, &QTimer::timeout, dialog, [&dialog] { rereadFolder(*dialog); });
    reread.start(g_rereadInterval_ms);

    FileDialogResult result;
    result.selectedFilter = r.selectedFilter;
    if (dialog->exec() == QDialog::Accepted && !dialog->selectedFiles().isEmpty()) {
        result.fileNames = dialog->selectedFiles();
        if (save)
            result.fileNames = result.fileNames.mid(0, 1);
        result.fileName = result.fileNames.constFirst();
        result.selectedFilter = dialog->selectedNameFilter();
    }
    if (dialog) // the asking window may have gone while the dialog was shown, and the dialog with it
        dialog->setParent(nullptr, flags);
    return result;
}

} // namespace vemra

#include "core/SharedFileDialog.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractProxyModel>
#include <QApplication>
#include <QCompleter>
#include <QDateTime>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QHash>
#include <QIcon>
#include <QIdentityProxyModel>
#include <QImage>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QListView>
#include <QPointer>
#include <QSet>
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

// The file list as Qt's model gives it, but with one lasting image in front of the first column's title. The model
// makes that image (a blank, the width of the files' icons) afresh each time the header is painted, and each new
// image is a new entry in Qt's pixmap cache under a key never asked for again: some hundred bytes of memory that the
// cache counts as 64 bytes, so that some 16,000 paintings per MB of its limit would pass before it let any go.
class LastingHeaderImage : public QIdentityProxyModel {
public:
    explicit LastingHeaderImage(QObject* parent) : QIdentityProxyModel(parent) {}

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        QVariant data = QIdentityProxyModel::headerData(section, orientation, role);
        if (role != Qt::DecorationRole || data.metaType() != QMetaType::fromType<QImage>())
            return data;
        const auto image = data.value<QImage>();
        if (image.size() != imageSize_) {
            image_ = QIcon(QPixmap::fromImage(image));
            imageSize_ = image.size();
        }
        return image_;
    }

private:
    mutable QIcon image_;
    mutable QSize imageSize_;
};

// The names typed into the name box, as the dialog reads them, in the order typed: the dialog returns the files
// selected in its list in the list's order, and a parameter graph shows its files in the order the user gave them.
QStringList& typedFiles()
{
    static QStringList files;
    return files;
}

// The files chosen, in the order typed where they are the names typed: the list's selection, which the typed names
// made, has the list's order.
QStringList inTypedOrder(const QStringList& chosen)
{
    QStringList typed = typedFiles();
    typed.removeDuplicates();
    if (QSet<QString>(chosen.cbegin(), chosen.cend()) != QSet<QString>(typed.cbegin(), typed.cend()))
        return chosen;
    return typed;
}

// Qt's dialog selects in its list the files whose names are being typed, key by key, and then returns the files
// selected there rather than the names typed. It matches the rows selected in the list against the typed files' rows
// of its file model; through the proxy (the lasting header image) the list's rows are the proxy's and never match,
// so each key toggled the rows of the names typed so far off or on again, and Return took whichever the last key
// left selected: one name of three. Run after Qt's own handler of the typed text, this makes the list's selection
// what the typed names say, read as Qt reads them (each name between quotes, relative to the folder, the default
// suffix added); where a name has no row in the list (no such file, or one the filter hides) nothing is selected,
// so that the dialog returns the typed names themselves and says which one it cannot find. Text the dialog sets
// from the list, the name box not having the focus, stays as it is.
void selectTypedFiles(QFileDialog& dialog, const QLineEdit& name)
{
    auto* list = dialog.findChild<QListView*>(QStringLiteral("listView"));
    const auto* model = dialog.findChild<QFileSystemModel*>();
    if (!name.hasFocus() || !list || !list->selectionModel() || !model)
        return;
    QItemSelectionModel& selection = *list->selectionModel();
    selection.clearSelection();
    typedFiles().clear();
    if (name.text().isEmpty())
        return;
    // With nothing selected, the dialog's choice is the names typed.
    const QStringList typed = dialog.selectedFiles();
    typedFiles() = typed;
    const QAbstractProxyModel* shown = dialog.proxyModel();
    QModelIndexList rows;
    for (const QString& path : typed) {
        const QModelIndex file = model->index(path);
        const QModelIndex row = shown && file.isValid() ? shown->mapFromSource(file) : file;
        if (!row.isValid())
            return;
        rows << row;
    }
    for (const QModelIndex& row : rows)
        selection.select(row, QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

// The completion list of the name box is a window of its own: left open when the dialog closes (Return accepts the
// dialog while it shows), it stayed on the screen over the next window and took the next key or click.
void closeCompletionList(QFileDialog& dialog)
{
    if (const auto* name = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
        if (const QCompleter* completer = name->completer(); completer && completer->popup())
            completer->popup()->hide();
}

// Qt's dialog makes its Open (or Save) and Cancel buttons afresh whenever its accept mode is set, as each request
// does, with new images of the style's standard icons; where buttons show icons (under X11), each image painted
// stayed in Qt's pixmap cache under a key never asked for again, some 2 KB a request until the cache's limit. The
// buttons are given the images of the first ones instead.
class LastingButtonIcons : public QObject {
public:
    explicit LastingButtonIcons(QFileDialog& dialog) : QObject(&dialog) {}

    void apply(QDialogButtonBox& buttons)
    {
        for (QAbstractButton* button : buttons.buttons()) {
            QIcon& kept = icons_[int(buttons.standardButton(button))];
            if (kept.isNull())
                kept = button->icon();
            else
                button->setIcon(kept);
        }
    }

private:
    QHash<int, QIcon> icons_;
};

// What the user chose last time is no choice of this request: the files selected in the lists (typed names would
// be added to them, or toggle them off) and the name typed or proposed, which selectFile() with no name leaves.
void forgetLastChoice(QFileDialog& dialog)
{
    for (QAbstractItemView* view : dialog.findChildren<QAbstractItemView*>())
        view->clearSelection();
    if (auto* name = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
        name->clear();
    typedFiles().clear();
}

// Reads the folder the dialog lists again. Qt lists a folder once and then relies on its watcher, which sees files
// come and go but not a file that grows in place (a recording, a copy): its size and date stayed as first listed,
// also in a later request for the same folder, where the dialog does not list it again by itself. Rooting the list
// at no folder marks the folder unread, so going there again lists it afresh; the dialog is not told of that
// detour, which its look-in box and its Back button would otherwise keep. (Rooting the model there directly, past
// the dialog, made each later showing slower than the one before.)
void rereadFolder(QFileDialog& dialog)
{
    auto* model = dialog.findChild<QFileSystemModel*>();
    if (!model)
        return;
    const QString folder = model->rootPath();
    {
        const QSignalBlocker quiet(model);
        model->setRootPath(QString());
    }
    dialog.setDirectory(folder);
}

// The same while the user is at work in the dialog: the files selected stay selected (going to a folder clears
// the selection).
void rereadFolderKeepingSelection(QFileDialog& dialog)
{
    auto* model = dialog.findChild<QFileSystemModel*>();
    auto* list = dialog.findChild<QListView*>(QStringLiteral("listView"));
    if (!model || !list || !list->selectionModel())
        return;
    // The list shows the model through the dialog's proxy.
    const QAbstractProxyModel* shown = dialog.proxyModel();
    QStringList selected;
    for (const QModelIndex& row : list->selectionModel()->selectedRows())
        selected << model->filePath(shown ? shown->mapToSource(row) : row);
    rereadFolder(dialog);
    for (const QString& path : selected) {
        const QModelIndex row = model->index(path);
        list->selectionModel()->select(shown ? shown->mapFromSource(row) : row,
                                       QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
}

// What the list shows of a folder: each entry's name, size and time of its last change.
QStringList folderState(const QString& folder)
{
    QStringList state;
    if (folder.isEmpty() || folder == QLatin1String("."))
        return state;
    const auto entries =
        QDir(folder).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Name);
    for (const QFileInfo& entry : entries)
        state << entry.fileName() + QLatin1Char('\t') + QString::number(entry.size()) + QLatin1Char('\t') +
                     QString::number(entry.lastModified().toMSecsSinceEpoch());
    return state;
}

// While the dialog is shown: reads its folder again when a file there has changed, come or gone.
class FolderFollower {
public:
    explicit FolderFollower(QFileDialog& dialog) : dialog_(&dialog)
    {
        remember();
        QObject::connect(&timer_, &QTimer::timeout, &dialog, [this] { look(); });
        timer_.start(g_rereadInterval_ms);
    }

private:
    QString folder() const
    {
        const auto* model = dialog_ ? dialog_->findChild<QFileSystemModel*>() : nullptr;
        return model ? model->rootPath() : QString();
    }
    void remember()
    {
        folder_ = folder();
        state_ = folderState(folder_);
    }
    void look()
    {
        const QString now = folder();
        if (now == folder_ && folderState(now) != state_)
            rereadFolderKeepingSelection(*dialog_);
        remember();
    }

    QPointer<QFileDialog> dialog_;
    QTimer timer_;
    QString folder_;
    QStringList state_;
};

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
    static QPointer<LastingButtonIcons> buttonIcons; // the dialog's own
    if (!dialog) {
        dialog = new QFileDialog;
        dialog->setProxyModel(new LastingHeaderImage(dialog));
        buttonIcons = new LastingButtonIcons(*dialog);
        QFileDialog* made = dialog;
        if (auto* name = made->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
            QObject::connect(name, &QLineEdit::textChanged, made, [made, name] { selectTypedFiles(*made, *name); });
        QObject::connect(made, &QDialog::finished, made, [made] { closeCompletionList(*made); });
        QObject::connect(qApp, &QCoreApplication::aboutToQuit, dialog, &QObject::deleteLater);
    }
    // Modal over the asking window while shown; parentless between requests, so that it outlives that window.
    const Qt::WindowFlags flags = dialog->windowFlags();
    dialog->setParent(r.parent, flags);
    dialog->setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    if (auto* buttons = dialog->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox")); buttons && buttonIcons)
        buttonIcons->apply(*buttons);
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
    const FolderFollower follower(*dialog);

    FileDialogResult result;
    result.selectedFilter = r.selectedFilter;
    if (dialog->exec() == QDialog::Accepted && !dialog->selectedFiles().isEmpty()) {
        result.fileNames = inTypedOrder(dialog->selectedFiles());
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

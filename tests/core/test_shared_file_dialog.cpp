// The one file dialog of the session: opening file after file must not make a new Qt dialog each time (each one's
// icons stay in Qt's pixmap cache), and nothing of one request may carry over into the next.
#include "core/SharedFileDialog.h"
#include "core/UiServices.h"

#include <gtest/gtest.h>

#include <QAbstractProxyModel>
#include <QAbstractItemView>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QIcon>
#include <QLineEdit>
#include <QListView>
#include <QPixmap>
#include <QPointer>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>

using namespace vemra;

namespace {

// What the dialog showed while it was open.
struct Shown {
    QFileDialog* dialog = nullptr;
    QWidget* parent = nullptr;
    QString title, nameField, directory, selectedFilter, defaultSuffix;
    QStringList filters;
    QFileDialog::AcceptMode acceptMode{};
    QFileDialog::FileMode fileMode{};
};

// Runs a request through the real Qt services; once the dialog shows, records it and lets `answer` close it (asked
// again until it says it has).
Shown showAndAnswer(const FileDialogRequest& r, bool save, FileDialogResult& result,
                    const std::function<bool(QFileDialog&)>& answer)
{
    Shown shown;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* d = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!d || !d->isVisible())
            return;
        if (shown.dialog) {
            if (answer(*d))
                poll.stop();
            return;
        }
        shown.dialog = d;
        shown.parent = d->parentWidget();
        shown.title = d->windowTitle();
        if (auto* name = d->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
            shown.nameField = name->text();
        shown.directory = QDir(d->directory()).absolutePath();
        shown.filters = d->nameFilters();
        shown.selectedFilter = d->selectedNameFilter();
        shown.defaultSuffix = d->defaultSuffix();
        shown.acceptMode = d->acceptMode();
        shown.fileMode = d->fileMode();
        if (answer(*d))
            poll.stop();
    });
    poll.start(5);
    QtUiServices services;
    result = save ? services.saveFileName(r) : services.openFileName(r);
    return shown;
}

// An Open request of wave files in `folder`, from `parent`.
FileDialogRequest openWaves(QWidget* parent, const QString& folder)
{
    FileDialogRequest open;
    open.parent = parent;
    open.directory = folder;
    open.filter = QStringLiteral("Wave files (*.wav)");
    return open;
}

// The row of the dialog's lists that shows the file system model's `index`.
QModelIndex rowShown(const QFileDialog& d, const QModelIndex& index)
{
    return d.proxyModel() ? d.proxyModel()->mapFromSource(index) : index;
}

} // namespace

TEST(SharedFileDialog, EachRequestShowsItsOwnDialogStateInTheSameDialog)
{
    QTemporaryDir saveDir, openDir;
    ASSERT_TRUE(saveDir.isValid() && openDir.isValid());
    for (const char* name : {"one.wav", "two.wav"}) {
        QFile f(openDir.filePath(QString::fromLatin1(name)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    auto window = std::make_unique<QWidget>();
    window->show();

    // A save, proposing a name in its folder, then cancelled.
    FileDialogRequest save;
    save.parent = window.get();
    save.caption = QStringLiteral("Save Table As");
    save.directory = saveDir.filePath(QStringLiteral("table.txt"));
    save.filter = QStringLiteral("Text (*.txt);;All files (*)");
    save.selectedFilter = QStringLiteral("All files (*)");
    save.defaultSuffix = QStringLiteral("txt");
    FileDialogResult saved;
    const Shown first = showAndAnswer(save, true, saved, [](QFileDialog& d) {
        d.reject();
        return true;
    });
    ASSERT_NE(first.dialog, nullptr);
    EXPECT_EQ(first.parent, window.get()); // modal over the asking window
    EXPECT_EQ(first.title, save.caption);
    EXPECT_EQ(first.acceptMode, QFileDialog::AcceptSave);
    EXPECT_EQ(first.nameField, QStringLiteral("table.txt"));
    EXPECT_EQ(first.directory, QDir(saveDir.path()).absolutePath());
    EXPECT_EQ(first.selectedFilter, save.selectedFilter);
    EXPECT_EQ(first.defaultSuffix, save.defaultSuffix);
    EXPECT_TRUE(saved.cancelled());
    EXPECT_EQ(first.dialog->parentWidget(), nullptr); // between requests it belongs to no window

    // The asking window goes; the next request, from another window, opens two files in another folder.
    window.reset();
    auto other = std::make_unique<QWidget>();
    other->show();
    FileDialogRequest open;
    open.parent = other.get();
    open.caption = QStringLiteral("Select Files");
    open.directory = openDir.path();
    open.filter = QStringLiteral("Wave files (*.wav)");
    open.multiple = true;
    // Once the folder is listed (on a thread of the dialog's own), the names chosen in its list as a user
    // Ctrl+clicks them, then the Open button's own check of them.
    auto choose = [](QStringList names) {
        return [names](QFileDialog& d) {
            const auto* model = d.findChild<QFileSystemModel*>();
            if (!model || model->rowCount(model->index(model->rootPath())) < 2)
                return false;
            auto* list = d.findChild<QListView*>(QStringLiteral("listView"));
            for (const QString& name : names)
                list->selectionModel()->select(rowShown(d, model->index(QDir(model->rootPath()).filePath(name))),
                                               QItemSelectionModel::Select | QItemSelectionModel::Rows);
            static_cast<QDialog&>(d).accept();
            return true;
        };
    };
    FileDialogResult opened;
    const Shown second =
        showAndAnswer(open, false, opened, choose({QStringLiteral("one.wav"), QStringLiteral("two.wav")}));
    EXPECT_EQ(second.dialog, first.dialog); // the same dialog: its icons are already in the pixmap cache
    EXPECT_EQ(second.parent, other.get());
    EXPECT_EQ(second.title, open.caption);
    EXPECT_EQ(second.acceptMode, QFileDialog::AcceptOpen);
    EXPECT_EQ(second.fileMode, QFileDialog::ExistingFiles);
    EXPECT_EQ(second.nameField, QString()); // the save's name is not proposed again
    EXPECT_EQ(second.directory, QDir(openDir.path()).absolutePath());
    EXPECT_EQ(second.filters, QStringList{open.filter});
    EXPECT_EQ(second.defaultSuffix, QString());
    ASSERT_EQ(opened.fileNames.size(), 2);
    EXPECT_EQ(opened.fileName, QDir(openDir.path()).absoluteFilePath(QStringLiteral("one.wav")));
    EXPECT_EQ(opened.selectedFilter, open.filter);

    // Once more, one of them: what was chosen last time is no part of this time's choice.
    FileDialogResult again;
    showAndAnswer(open, false, again, choose({QStringLiteral("two.wav")}));
    EXPECT_EQ(again.fileNames, QStringList{QDir(openDir.path()).absoluteFilePath(QStringLiteral("two.wav"))});

    // One file at a time when the request does not allow more.
    open.multiple = false;
    const Shown third = showAndAnswer(open, false, opened, [](QFileDialog& d) {
        d.reject();
        return true;
    });
    EXPECT_EQ(third.fileMode, QFileDialog::ExistingFile);
    EXPECT_TRUE(opened.cancelled());
}

// Files chosen in the list, and a name typed beside them: the list puts the chosen names into the name box, the user
// types another after them, and all of them come back in that order. Names typed in place of them replace them, and
// come back in the order typed.
TEST(SharedFileDialog, NamesChosenInTheListAndTypedBesideThemAllComeBack)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (const char* name : {"a.wav", "b.wav", "c.wav"}) {
        QFile f(dir.filePath(QString::fromLatin1(name)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    auto window = std::make_unique<QWidget>();
    window->show();
    FileDialogRequest open = openWaves(window.get(), dir.path());
    open.multiple = true;
    const struct {
        const char* name;
        QStringList chosen; // in the list
        QString typed;      // then in the name box: appended, or in place of the chosen names
        bool replace;
        QStringList files;
    } rows[] = {
        {"chosen only", {"a.wav", "c.wav"}, "", false, {"a.wav", "c.wav"}},
        {"one typed after two chosen", {"a.wav", "b.wav"}, " \"c.wav\"", false, {"a.wav", "b.wav", "c.wav"}},
        {"typed in place of the chosen", {"a.wav"}, "\"c.wav\" \"b.wav\"", true, {"c.wav", "b.wav"}},
        {"a name typed twice", {}, "\"b.wav\" \"b.wav\"", true, {"b.wav"}},
        // The order the user gives is the order of a parameter graph's files; the list's is alphabetical.
        {"three typed out of the list's order", {}, "\"c.wav\" \"a.wav\" \"b.wav\"", true, {"c.wav", "a.wav", "b.wav"}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        FileDialogResult result;
        showAndAnswer(open, false, result, [&](QFileDialog& d) {
            const auto* model = d.findChild<QFileSystemModel*>();
            if (!model || model->rowCount(model->index(model->rootPath())) < 3)
                return false;
            // Chosen with the list in hand, as a click puts it there; then the name box.
            QApplication::setActiveWindow(&d);
            auto* list = d.findChild<QListView*>(QStringLiteral("listView"));
            // The list or its detailed view, whichever the dialog shows (they share the selection).
            for (auto* view : d.findChildren<QAbstractItemView*>())
                if (view->isVisible() && (view == list || view->objectName() == QStringLiteral("treeView")))
                    view->setFocus();
            EXPECT_FALSE(d.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->hasFocus());
            for (const QString& name : row.chosen)
                list->selectionModel()->select(rowShown(d, model->index(QDir(dir.path()).filePath(name))),
                                               QItemSelectionModel::Select | QItemSelectionModel::Rows);
            auto* box = d.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            box->setFocus();
            if (row.replace)
                box->selectAll();
            else
                box->end(false);
            QTest::keyClicks(box, row.typed);
            // The file model sorts its list again whenever files or their details come in (as they do while the
            // user types, in a folder being written to or a large one), and the list's selection then comes in the
            // list's order.
            auto* files = const_cast<QFileSystemModel*>(model);
            files->sort(0, Qt::DescendingOrder);
            files->sort(0, Qt::AscendingOrder);
            QTest::keyClick(box, Qt::Key_Return);
            return true;
        });
        QStringList files;
        for (const QString& name : row.files)
            files << QDir(dir.path()).absoluteFilePath(name);
        EXPECT_EQ(result.fileNames.join('\n').toStdString(), files.join('\n').toStdString());
    }
}

// The dialog is shown again and again, but its list is read anew each time, in another folder or the one it showed
// last, and while it is shown: a file listed while it was still being written (by a recorder, a copy) shows the
// size it has now, not the empty file of then.
TEST(SharedFileDialog, EachRequestReadsTheFolderAnew)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("growing.wav"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    auto window = std::make_unique<QWidget>();
    window->show();
    FileDialogRequest open = openWaves(window.get(), dir.path());
    // The size the list shows once the file is listed, with the dialog closed then; -1 while it is not listed.
    qint64 listed = -1;
    qint64 awaited = 0;
    int polls = 0;
    auto sizeShown = [&](QFileDialog& d) {
        const auto* model = d.findChild<QFileSystemModel*>();
        const QModelIndex index = model ? model->index(path) : QModelIndex();
        if (!index.isValid() || model->size(index) != awaited) {
            if (++polls < 2000) // 10 s: the list is read on a thread of the dialog's own
                return false;
        }
        listed = index.isValid() ? model->size(index) : -1;
        d.reject();
        return true;
    };
    // Between requests the list is read anew by the request itself: no reading while shown helps it.
    setFolderRereadInterval(3600 * 1000);
    struct Restore {
        ~Restore() { setFolderRereadInterval(0); }
    } restore;
    FileDialogResult result;
    showAndAnswer(open, false, result, sizeShown);
    ASSERT_EQ(listed, 0);

    ASSERT_EQ(file.write(QByteArray(9000, 'x')), 9000);
    file.close();
    awaited = 9000;
    polls = 0;
    showAndAnswer(open, false, result, sizeShown);
    EXPECT_EQ(listed, 9000);

    // Also in the folder the dialog was in last.
    ASSERT_TRUE(file.open(QIODevice::Append));
    ASSERT_EQ(file.write(QByteArray(1000, 'x')), 1000);
    file.close();
    awaited = 10000;
    polls = 0;
    open.directory.clear();
    showAndAnswer(open, false, result, sizeShown);
    EXPECT_EQ(listed, 10000);

    // And while it is shown: Qt's watcher sees files come and go, not a file that grows in place.
    setFolderRereadInterval(20);
    awaited = 10000;
    polls = 0;
    bool grown = false;
    bool stillChosen = false;
    showAndAnswer(open, false, result, [&](QFileDialog& d) {
        if (!grown) {
            const auto* model = d.findChild<QFileSystemModel*>();
            const QModelIndex index = model ? model->index(path) : QModelIndex();
            if (!index.isValid() || model->size(index) != 10000)
                return ++polls >= 2000;
            // The user has chosen the file in the list; reading the folder again keeps it chosen.
            d.findChild<QListView*>(QStringLiteral("listView"))
                ->selectionModel()
                ->select(rowShown(d, index), QItemSelectionModel::Select | QItemSelectionModel::Rows);
            QFile more(path);
            EXPECT_TRUE(more.open(QIODevice::Append));
            EXPECT_EQ(more.write(QByteArray(5000, 'x')), 5000);
            grown = true;
            awaited = 15000;
            polls = 0;
            return false;
        }
        if (!sizeShown(d))
            return false;
        const auto* model = d.findChild<QFileSystemModel*>();
        const QModelIndex row = rowShown(d, model->index(path));
        stillChosen = d.findChild<QListView*>(QStringLiteral("listView"))
                          ->selectionModel()
                          ->isRowSelected(row.row(), row.parent());
        return true;
    });
    EXPECT_EQ(listed, 15000);
    EXPECT_TRUE(stillChosen);
}

// Qt's file list makes the blank image in front of its first column's title afresh each time the header is painted,
// and each new image stays in Qt's pixmap cache under a key never asked for again: opening file after file, the
// memory grew by about 0.6 KB a showing. The header is given one image that lasts, in every showing.
TEST(SharedFileDialog, TheListHeaderPaintsOneLastingImage)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    auto window = std::make_unique<QWidget>();
    window->show();
    FileDialogRequest open;
    open.parent = window.get();
    open.directory = dir.path();
    // The image as the header takes it for painting: an icon, else a pixmap made of what it was given.
    auto headerImage = [](QFileDialog& d) {
        const auto* header = d.findChild<QHeaderView*>();
        const QVariant data = header ? header->model()->headerData(0, Qt::Horizontal, Qt::DecorationRole) : QVariant();
        QIcon icon = qvariant_cast<QIcon>(data);
        if (icon.isNull())
            icon = QIcon(qvariant_cast<QPixmap>(data));
        return icon.isNull() ? 0 : icon.pixmap(QSize(16, 1)).cacheKey();
    };
    QSet<qint64> images;
    for (int showing = 0; showing < 2; ++showing) {
        FileDialogResult result;
        showAndAnswer(open, false, result, [&](QFileDialog& d) {
            d.findChild<QHeaderView*>()->repaint();
            images << headerImage(d) << headerImage(d);
            d.reject();
            return true;
        });
    }
    EXPECT_EQ(images.size(), 1);
    EXPECT_FALSE(images.contains(0)) << "the header shows no image at all";
}

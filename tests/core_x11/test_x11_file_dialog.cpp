// The program's one file dialog under a window manager, with names typed through the X server as a user types
// them (a key at a time, the completion list coming and going): every name typed comes back, in the order typed,
// and once the dialog has closed nothing of it stays on the screen to take the next key.
#include "core/SharedFileDialog.h"
#include "core/UiServices.h"
#include "x11/X11Session.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QCompleter>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QHash>
#include <QLineEdit>
#include <QPointer>
#include <QSet>
#include <QTemporaryDir>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

#include <memory>

using namespace vemra;

namespace {

// A folder of responses as a user keeps them, and a window with a text box that asks for them.
class X11FileDialog : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        for (const char* name : {"example-room.wav", "mls034.wav", "sweep034.wav", "mls035.wav", "notes.txt"}) {
            QFile f(folder.filePath(QString::fromLatin1(name)));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        }
        window = std::make_unique<QWidget>();
        window->setWindowTitle(QStringLiteral("Asks for files"));
        box = new QLineEdit(window.get());
        (new QVBoxLayout(window.get()))->addWidget(box);
        window->resize(400, 100);
        window->show();
        ASSERT_TRUE(x11test::activate(window.get()));
    }

    QString path(const char* name) const { return QDir(folder.path()).absoluteFilePath(QString::fromLatin1(name)); }

    // Asks for several files; once the dialog shows its folder, `keys` are typed into its name box through the X
    // server at a user's pace and Return is pressed. What the dialog returned.
    FileDialogResult typeInto(const QString& keys)
    {
        bool typed = false;
        QTimer poll;
        poll.setInterval(50);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            QPointer<QFileDialog> dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            const auto* model = dialog ? dialog->findChild<QFileSystemModel*>() : nullptr;
            if (!model || model->rowCount(model->index(model->rootPath())) < 4)
                return;
            poll.stop();
            if (const auto* buttons = dialog->findChild<QDialogButtonBox*>())
                for (QAbstractButton* button : buttons->buttons())
                    buttonImages[int(buttons->standardButton(button))] << button->icon().cacheKey();
            if (x11test::activate(dialog)) {
                x11test::runTool(QStringLiteral("xdotool"),
                                 {QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("90"), keys});
                x11test::pressKeys(QStringLiteral("Return"));
                typed = x11test::waitUntil([&] { return !dialog || !dialog->isVisible(); }, 5000);
            }
            // Never left open: a dialog the keys did not close is cancelled.
            if (dialog && dialog->isVisible())
                dialog->reject();
        });
        poll.start();
        FileDialogRequest r;
        r.parent = window.get();
        r.caption = QStringLiteral("Select Files");
        r.directory = folder.path();
        r.filter = QStringLiteral("Wave files (*.wav);;All files (*)");
        r.multiple = true;
        const FileDialogResult result = QtUiServices().openFileName(r);
        EXPECT_TRUE(typed) << "Return did not close the dialog";
        return result;
    }

    // Once the dialog has gone, the asking window has the keys again: nothing the dialog left takes them.
    void expectNothingLeftOnScreen()
    {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w != window.get() && w->isVisible())
                ADD_FAILURE() << "left on the screen: " << w->metaObject()->className() << " "
                              << w->objectName().toStdString() << " " << w->width() << "x" << w->height();
        box->clear();
        ASSERT_TRUE(x11test::activate(window.get()));
        box->setFocus();
        x11test::runTool(QStringLiteral("xdotool"), {QStringLiteral("type"), QStringLiteral("ok")});
        EXPECT_TRUE(x11test::waitUntil([&] { return box->text() == QStringLiteral("ok"); }, 5000))
            << "the next keys went elsewhere: the box holds \"" << box->text().toStdString() << "\"";
    }

    QTemporaryDir folder;
    std::unique_ptr<QWidget> window;
    QLineEdit* box = nullptr;
    QHash<int, QSet<qint64>> buttonImages; // of each button (Open, Cancel), as each showing showed it
};

} // namespace

// One name, then two, then three in a later request of the same dialog: each request returns what was typed in it.
TEST_F(X11FileDialog, EveryTypedNameComesBackAndNothingStaysOnTheScreen)
{
    const struct {
        const char* name;
        QString keys;
        QStringList files;
    } rows[] = {
        {"one name", QStringLiteral("mls034.wav"), {path("mls034.wav")}},
        {"two names", QStringLiteral("\"mls034.wav\" \"sweep034.wav\""), {path("mls034.wav"), path("sweep034.wav")}},
        {"three names",
         QStringLiteral("\"example-room.wav\" \"mls034.wav\" \"sweep034.wav\""),
         {path("example-room.wav"), path("mls034.wav"), path("sweep034.wav")}},
        {"three names out of the list's order",
         QStringLiteral("\"sweep034.wav\" \"example-room.wav\" \"mls034.wav\""),
         {path("sweep034.wav"), path("example-room.wav"), path("mls034.wav")}},
        {"a name the filter hides beside one it shows",
         QStringLiteral("\"notes.txt\" \"mls035.wav\""),
         {path("notes.txt"), path("mls035.wav")}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const FileDialogResult result = typeInto(row.keys);
        EXPECT_EQ(result.fileNames.join('\n').toStdString(), row.files.join('\n').toStdString());
        EXPECT_EQ(result.fileName, row.files.value(0));
        expectNothingLeftOnScreen();
    }
    // The Open and Cancel buttons, made afresh by Qt for each request, show the same images each time: a new image
    // painted on each stayed in Qt's pixmap cache, some 2 KB a request.
    EXPECT_EQ(buttonImages.size(), 2);
    for (const QSet<qint64>& images : buttonImages) {
        EXPECT_EQ(images.size(), 1);
        EXPECT_FALSE(images.contains(0)) << "a button shows no image under X11";
    }
}

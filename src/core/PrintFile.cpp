#include "core/PrintFile.h"

#include "library/Messages.h"
#include "library/files/FileIo.h"

#include <QFile>
#include <QFileInfo>
#include <QPrinter>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <string_view>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vemra {
namespace {

// The temporary file's name: hidden, the chosen file's name in it for whoever finds one, and the mark and the six
// letters of the program's other temporary files.
constexpr std::string_view kMark = ".vemra-";
constexpr int kUniqueLetters = 6;

QString uniqueLetters()
{
    static const char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    QString letters;
    for (int i = 0; i < kUniqueLetters; ++i)
        letters += QLatin1Char(kLetters[QRandomGenerator::global()->bounded(int(sizeof kLetters) - 1)]);
    return letters;
}

// The prints into this file that were killed left their temporary files: those whose lock anyone can take.
void removeDeadPrints(const QString& target)
{
    const QFileInfo info(target);
    const std::string prefix = ("." + info.fileName()).toStdString() + std::string(kMark);
    files::removeLeftOverFiles(
        info.absolutePath().toStdString(),
        [&](std::string_view name) {
            return name.size() == prefix.size() + kUniqueLetters && name.substr(0, prefix.size()) == prefix &&
                   files::isMkstempEnding(name.substr(prefix.size()));
        },
        [](int fd) { return ::flock(fd, LOCK_EX | LOCK_NB) == 0; });
}

// A new temporary file beside the target, with the mode the target has (or a new file gets), locked; -1 when none
// can be made.
int createTemporary(const QString& target, QString& temp)
{
    const QFileInfo info(target);
    struct stat st {};
    const bool exists = ::stat(QFile::encodeName(target).constData(), &st) == 0;
    for (int attempt = 0; attempt < 8; ++attempt) {
        temp = info.absolutePath() + "/." + info.fileName() + QLatin1String(kMark.data(), qsizetype(kMark.size())) +
               uniqueLetters();
        const int fd = ::open(QFile::encodeName(temp).constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            return -1;
        }
        if (exists)
            ::fchmod(fd, st.st_mode & 07777);
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
            return fd;
        // Another print's cleaner took the fresh file for a dead one before we could lock it; it removes the file.
        ::close(fd);
        ::unlink(QFile::encodeName(temp).constData());
    }
    return -1;
}

} // namespace

bool PdfFileWhole(const QString& path)
{
    QFile file(path);
    if (!QFileInfo(file).isFile() || !file.open(QIODevice::ReadOnly))
        return false;
    constexpr qint64 kTail = 64;
    const qint64 size = file.size();
    if (!file.seek(std::max<qint64>(0, size - kTail)))
        return false;
    static const QRegularExpression kEnd(QStringLiteral("startxref\\s+(\\d+)\\s+%%EOF\\s*$"));
    const QRegularExpressionMatch end = kEnd.match(QString::fromLatin1(file.read(kTail)));
    if (!end.hasMatch())
        return false;
    const qint64 table = end.captured(1).toLongLong();
    return table < size && file.seek(table) && file.read(4) == "xref";
}

PrintFile::PrintFile(QPrinter& printer) : printer_(printer), chosen_(printer.outputFileName())
{
    if (chosen_.isEmpty() || printer.outputFormat() != QPrinter::PdfFormat)
        return;
    // A link is kept and the file it names replaced; a name not taken yet becomes a new file.
    const QFileInfo info(chosen_);
    if (info.exists() && info.isFile())
        target_ = info.canonicalFilePath();
    else if (!info.exists() && !info.isSymLink())
        target_ = info.absoluteFilePath();
    if (target_.isEmpty())
        return;
    removeDeadPrints(target_);
    lock_ = createTemporary(target_, temp_);
    if (lock_ < 0) {
        temp_.clear();
        return;
    }
    printer_.setOutputFileName(temp_);
}

PrintFile::~PrintFile()
{
    if (temp_.isEmpty() && lock_ < 0)
        return;
    printer_.setOutputFileName(chosen_);
    if (!temp_.isEmpty())
        QFile::remove(temp_);
    if (lock_ >= 0)
        ::close(lock_);
}

bool PrintFile::commit()
{
    if (temp_.isEmpty())
        return chosen_.isEmpty() || PdfFileWhole(chosen_);
    if (!PdfFileWhole(temp_))
        return false;
    // Renamed while still locked, so that no cleaner takes it for a dead print's until it has its final name.
    const VResult placed = files::replaceFileAtomically(QFile::encodeName(temp_).toStdString(),
                                                        QFile::encodeName(target_).toStdString());
    if (placed != Ok && placed != msg::WrittenUnconfirmed)
        return false;
    temp_.clear();
    return true;
}

} // namespace vemra

#include "core/PrintFile.h"

#include "library/Messages.h"
#include "library/files/FileIo.h"

#include <QFile>
#include <QFileInfo>
#include <QPrinter>
#include <QRegularExpression>

#include <algorithm>
#include <string>

#include <unistd.h>

namespace vemra {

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
    // The temporary file of an atomic save, whose lock keeps any other save's cleaner off it until it is in place.
    std::string temp;
    lock_ = files::createSaveFileBeside(QFile::encodeName(target_).toStdString(), temp);
    if (lock_ < 0)
        return;
    temp_ = QFile::decodeName(temp.c_str());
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

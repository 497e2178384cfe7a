#pragma once
// A page printed into a file comes out whole or not at all. Qt's PDF writer writes straight into the file chosen and
// says nothing of a failed write: a disk that filled up during the print left a document cut short under the name,
// in place of the page printed there before. While a PrintFile lives, the printer writes into a temporary file
// beside the chosen one, and commit() puts that in the chosen one's place in one step only when it holds a whole
// document; otherwise the chosen file stays as it was, or absent.
// Calling thread: the user-interface thread.
#include <QString>

class QPrinter;

namespace vemra {

// Whether the file holds a whole PDF document: a regular file that ends in the end mark, whose last cross-reference
// table stands where the end says it does (a file that lost bytes on the way has it elsewhere).
bool PdfFileWhole(const QString& path);

class PrintFile {
public:
    // Points a printer that prints into a PDF file at a temporary file beside it. A file that is no regular file (a
    // device) is printed into directly, as is one where no temporary file can be made beside it.
    explicit PrintFile(QPrinter& printer);
    // The printer's file is the chosen one again; a temporary file not put in place is removed.
    ~PrintFile();
    PrintFile(const PrintFile&) = delete;
    PrintFile& operator=(const PrintFile&) = delete;

    // After the print: true when the chosen file now holds the whole document (for a printer that is no file: what
    // it did with the job is not ours to see, true). False leaves the chosen file as it was before the print.
    bool commit();

private:
    QPrinter& printer_;
    QString chosen_; // the printer's file as the user chose it
    QString target_; // the file the document replaces: the chosen one, or the file a link there names
    QString temp_;   // "" when the printer prints directly
    int lock_ = -1;  // held on the temporary file, so that no cleaner takes it for one a dead print left
};

} // namespace vemra

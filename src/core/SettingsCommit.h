#pragma once
// Qt commits the settings file by linking its written temporary file to "<file>.XXXXXX" (six ASCII letters) and
// renaming that over the file: a writer killed between the two leaves a whole copy under that name, which by its name
// alone is a copy a person may have made ("<file>.backup"). So the store notes the text it is about to commit, beside
// the file, in a hidden note ".<file>.committing-XXXXXX" that holds the text's SHA-256 and carries an flock(2) while
// its writer lives. A later save removes each "<file>.XXXXXX" that holds the text a dead writer's note names, and the
// note; a living writer's note and every other file stay.
// Calling thread: the user-interface thread (while QSettings holds the settings lock, so no other writer commits).
#include <QByteArrayView>
#include <QString>

#include <string>

namespace vemra {

class SettingsCommitNote {
public:
    // Removes what dead writers left beside `file`, then notes `text` as being committed (no note where none can be
    // made: then a kill in the commit leaves its copy as before).
    SettingsCommitNote(const QString& file, QByteArrayView text);
    // The commit is over (done or failed): the note goes.
    ~SettingsCommitNote();
    SettingsCommitNote(const SettingsCommitNote&) = delete;
    SettingsCommitNote& operator=(const SettingsCommitNote&) = delete;

private:
    int fd_ = -1;
    std::string path_;
};

} // namespace vemra

#pragma once
// The lock file QSettings holds beside the settings file ("<file>.lock") while it writes the file. Qt names the
// lock's owner in it (its process id on the first line) and holds an flock(2) on it from the moment it makes it; a
// lock that names no owner counts as stale for Qt only once it is 30 s old, and each save waits that long. A writer
// killed between making the lock and writing into it leaves such a lock: empty.
// Calling thread: any (it keeps no state).
#include <QString>

namespace vemra {

// Removes the lock file `lock` when it names no owner (empty, or no process id and line end on its first line), no
// living writer holds its flock, and it is older than a moment (no writer that made it this instant can be about to
// lock it). A lock that names its owner is Qt's to judge; anything but a regular file of our own user stays.
void RemoveOwnerlessSettingsLock(const QString& lock);

} // namespace vemra

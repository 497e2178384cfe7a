#pragma once
// Plain file access for the response readers and writers.
#include "library/api_common.h"

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <sys/stat.h>
#include <sys/types.h>

namespace vemra::files {

// Opens `path` read-only and keeps it only when it is a regular file, without waiting: a FIFO (which would wait for
// a writer), a device, a terminal (which could become ours) or a folder is refused at once. The descriptor, with the
// file's status in `st`; -1 otherwise, errno then ENOENT only when nothing has that name. With `followLink` false a
// link at the end of the path is refused too.
int openRegularFile(const std::string& path, struct stat& st, bool followLink);

// Writes every byte to `fd`, taking an interrupted write up again and going on after a short one. False, with errno
// set, when a write fails (or takes no byte at all: EIO).
bool writeAll(int fd, std::span<const std::uint8_t> bytes);
// For tests: how writeAll writes (write(2) by default; -1 with errno set fails, fewer bytes than asked is a short
// write). Empty for write(2) again.
void setFileWriteForTests(std::function<ssize_t(int fd, const void* data, std::size_t size)> write);

// The bytes a reader asks for by offset: bytes already in memory, or a file read as the reader goes.
class ByteSource {
public:
    virtual ~ByteSource() = default;
    virtual std::uint64_t size() const = 0;
    // Fills `out` with the bytes from `offset` on; false (out's content then unspecified) when any of them lies
    // beyond size() or cannot be read.
    virtual bool read(std::uint64_t offset, std::span<std::uint8_t> out) = 0;
    // Every byte: those in memory where they stand, a file's read into `buffer`. Empty when they cannot be read.
    virtual std::span<const std::uint8_t> whole(std::vector<std::uint8_t>& buffer);
    // False when what was read may not be the file as it stood: a read failed, or the file shrank or changed while
    // it was read. Whatever a reader concluded from such bytes is then void.
    virtual bool intact() { return true; }
};

class MemoryBytes final : public ByteSource {
public:
    explicit MemoryBytes(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
    std::uint64_t size() const override { return bytes_.size(); }
    bool read(std::uint64_t offset, std::span<std::uint8_t> out) override;
    std::span<const std::uint8_t> whole(std::vector<std::uint8_t>&) override { return bytes_; }

private:
    std::span<const std::uint8_t> bytes_;
};

// A regular file opened for reading and read with pread, so that a file another program cuts short while it is
// read gives a failed read, never a fault. ok() is false when it cannot be opened or is not a regular file (a
// FIFO, a device or a folder is refused at once, never waited on). size() is the size at opening.
class InputFile : public ByteSource {
public:
    explicit InputFile(const std::string& path);
    ~InputFile() override;
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;
    bool ok() const { return fd_ >= 0; }
    std::uint64_t size() const override { return size_; }
    bool read(std::uint64_t offset, std::span<std::uint8_t> out) override;
    // True while every read came whole and the file still has the size and modification time it was opened with.
    bool intact() override;

private:
    int fd_ = -1;
    std::uint64_t size_ = 0;
    std::int64_t modified_s_ = 0, modified_ns_ = 0;
    bool failed_ = false;
};

// Writes a temporary file beside the target, flushes it to disk and renames it over the target, so a failure
// never damages an existing file and a symlink at the target is replaced, never written through. 0, or
// msg::CannotCreateFile (the temporary file cannot be created), msg::CannotWrite (write or rename failed),
// msg::DiskFull (disk full), msg::WrittenUnconfirmed (the file is in place, but the disk failed to store the folder's
// entry: a power cut may still lose it). The target keeps its permissions when it exists.
// The temporary file is named ".<target's name>.vemra-XXXXXX" and holds an exclusive flock(2) while it exists;
// each save first removes the folder's files of that name whose lock can be taken (left by a save that was
// killed), and never another file.
VResult writeFileAtomically(const std::string& path, std::span<const std::uint8_t> bytes);

// The temporary file of an atomic save of `path`, for a writer of its own (a print): the folder's stale ones removed
// first, a new one made beside the target under the same name and lock, with the target's mode (or a new file's).
// The descriptor, locked, with the name in `temp`; -1 when none can be made. The writer puts it in place with
// replaceFileAtomically while it still holds the lock, or removes it.
int createSaveFileBeside(const std::string& path, std::string& temp);

// Puts the regular file `from` in place of `to` in one step (rename(2)), both in one file system: `to` is at every
// moment either its earlier file or the whole of `from`, also after a power cut, as from's data are flushed before
// the rename and the folders after it. 0, or msg::CannotWrite (from is no regular file or cannot be flushed, or the
// rename failed: then both are as they were), or msg::WrittenUnconfirmed (the move is done, but the disk failed to
// store a folder's entries).
VResult replaceFileAtomically(const std::string& from, const std::string& to);

// The folder a path lies in, as open(2) takes it: "." for a bare name, "/" for a name at the root.
std::string folderOf(const std::string& path);

// Flushes a folder's entries (the names made, renamed and removed in it) to the disk. False when the disk reports a
// failure, also when opening the folder fails (it is gone, or the disk fails); true where the file system cannot
// flush a folder at all or we may not open it for reading (nothing more can be done there).
bool syncFolder(const std::string& folder);
// For tests: how a folder, opened read-only, is flushed (fsync(2) by default; -1 with errno set fails). Empty for
// fsync(2) again.
void setFolderSyncForTests(std::function<int(int fd)> sync);

// True when `ending` is six characters mkstemp(3) or mkdtemp(3) put in place of "XXXXXX": ASCII letters and digits.
bool isMkstempEnding(std::string_view ending);

// Removes from folder what killed saves left behind: each entry whose name `leftOver` accepts that is a regular file
// of our own user (a link is never followed) and that `stale` judges stale, given the file opened read-only; only
// that very file goes, and only while it still has that name. Failures are ignored: what cannot be removed now is
// tried next time. writeFileAtomically does this for its own temporary files.
void removeLeftOverFiles(const std::string& folder, const std::function<bool(std::string_view name)>& leftOver,
                         const std::function<bool(int fd)>& stale);

} // namespace vemra::files

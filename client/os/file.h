#pragma once
// Files as the operating system has them, for the logic layer: an open file (read, write,
// flush, lock), and the few things done to names (replace, link, remove, look). The one
// place where the logic meets POSIX or Win32 file calls (client/os/posix/, client/os/win32/).
//
// Failures are std::error_code values. Where the system's failure has a portable meaning
// (no such file, already exists, permission denied) the code compares equal to that
// std::errc on both systems; its message() is the system's own text, the one the program
// shows after its own words.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

namespace orufax::os {

// The system's own name for an open file: a descriptor on POSIX, a HANDLE on Windows.
#ifdef _WIN32
using NativeFile = void*;
#else
using NativeFile = int;
#endif

// What a look at a file tells.
struct FileInfo {
    enum class Kind { Regular, Folder, Other };
    Kind kind = Kind::Other;
    std::uint64_t size = 0;
    // The permission bits (07777); none where the system has no such bits (Windows).
    std::optional<unsigned> mode;
    // When the content last changed: seconds since 1970-01-01 UTC and the nanoseconds
    // after them.
    std::int64_t modifiedSeconds = 0;
    std::int64_t modifiedNanoseconds = 0;
    // The file itself, whatever its names: equal for two looks at one file.
    std::uint64_t device = 0;
    std::uint64_t id = 0;
};

struct OpenOptions {
    enum class Access { Read, Write, ReadWrite, Append };
    enum class Create {
        No,         // the file must exist
        IfMissing,  // made when missing
        New,        // made, and it must not exist yet (a name taken by someone else fails)
    };
    Access access = Access::Read;
    Create create = Create::No;
    bool noFollow = false;  // a symbolic link at the name is not followed: the open fails
    unsigned mode = 0644;   // of a file made here, less the user's umask (POSIX only)
};

// An open file. Never inherited by a program started meanwhile (close-on-exec, or a
// handle that is not inheritable). On Windows it is opened so that others may read,
// write, rename and remove it while it is open, as on POSIX.
class File {
public:
    File() = default;
    ~File();
    File(File&& other) noexcept;
    File& operator=(File&& other) noexcept;
    File(const File&) = delete;
    File& operator=(const File&) = delete;

    // A closed File and `ec` set when the file cannot be opened.
    static File Open(const std::filesystem::path& path, const OpenOptions& options, std::error_code& ec);

    bool IsOpen() const;
    NativeFile Native() const { return native_; }

    // Up to `n` bytes into `to`; 0 at the end of the file. An interrupted read goes on.
    std::size_t Read(char* to, std::size_t n, std::error_code& ec);
    // The same from `offset` on; the position of later reads is the system's business.
    std::size_t ReadAt(char* to, std::size_t n, std::uint64_t offset, std::error_code& ec);
    void Seek(std::uint64_t offset, std::error_code& ec);
    // All of `bytes`, going on after short writes and interruptions. Bytes are written as
    // they are: no line end is ever changed (CR LF stays CR LF, LF stays LF).
    void WriteAll(std::string_view bytes, std::error_code& ec);
    // What was written is on the disk when this returns.
    void Flush(std::error_code& ec);
    FileInfo Info(std::error_code& ec) const;
    // The permission bits, exactly (nothing where the system has none).
    void SetMode(unsigned mode, std::error_code& ec);

    enum class LockKind { Exclusive, Shared };
    // Takes a lock on the whole file, waiting as long as another holds one that excludes
    // it; `ec` set where the file system has no locks.
    void Lock(LockKind kind, std::error_code& ec);
    // Takes a lock on the whole file without waiting: true when taken, false when another
    // open file holds a lock that excludes it (or the wait was interrupted). The lock is
    // held until this file is closed, and the system releases it when its holder ends,
    // killed or not. It keeps nobody from reading or writing the file's bytes.
    bool TryLock(LockKind kind, std::error_code& ec);
    // Whether `path` still names this very file (not another one put under its name).
    bool IsNamed(const std::filesystem::path& path) const;

    // The close's own failure (some file systems report a failed write only there).
    void Close(std::error_code& ec);
    void Close() noexcept;

private:
    friend class Folder;
    explicit File(NativeFile native) : native_(native) {}
#ifdef _WIN32
    NativeFile native_ = nullptr;
#else
    NativeFile native_ = -1;
#endif
};

// An open folder whose files are opened by name, without walking the whole path again
// for each (POSIX: openat). Where the system has no such thing, it keeps the path.
class Folder {
public:
    Folder() = default;
    ~Folder();
    Folder(Folder&& other) noexcept;
    Folder& operator=(Folder&&) = delete;
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;

    static Folder Open(const std::filesystem::path& path, std::error_code& ec);
    bool IsOpen() const { return open_; }
    // The file `name` of the folder, read-only.
    File OpenFile(const std::string& name, std::error_code& ec) const;

private:
    std::filesystem::path path_;
    bool open_ = false;
    int fd_ = -1;
};

// Looks at `path` (at a symbolic link itself when `followLinks` is false); nullopt and
// `ec` set when that cannot be done (`ec` compares equal to errc::no_such_file_or_directory
// when nothing has that name).
std::optional<FileInfo> Look(const std::filesystem::path& path, bool followLinks, std::error_code& ec);

// Gives the file `from` the name `to` in one step, replacing the file of that name: anyone
// opening `to` finds the old file or the new one, never neither. `from` may be open.
// Windows refuses to replace a file that another program holds open without letting
// others remove it: that is tried again for a while (kReplaceRetry), and then fails with
// errc::device_or_resource_busy.
void Replace(const std::filesystem::path& from, const std::filesystem::path& to, std::error_code& ec);
inline constexpr std::chrono::milliseconds kReplaceRetry{2000};

enum class LinkOutcome {
    Linked,       // `to` is a second name of `from`
    Taken,        // `to` exists; nothing changed
    Unsupported,  // the file system has no second names (FAT); nothing changed
    Failed,       // `ec` says why
};
// Gives the file `from` the further name `to`, only when no file has that name yet.
LinkOutcome Link(const std::filesystem::path& from, const std::filesystem::path& to, std::error_code& ec);

// Removes the name `path` (a file, not a folder); false when that failed. A file that is
// open somewhere stays readable to those who have it open.
bool Remove(const std::filesystem::path& path) noexcept;

// The names in `folder` are on the disk when this returns (after a rename into it).
// Nothing where the system does that by itself or cannot do it.
void FlushFolder(const std::filesystem::path& folder) noexcept;

}  // namespace orufax::os

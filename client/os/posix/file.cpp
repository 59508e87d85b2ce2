/*
 * POSIX side of File, Folder and the free path functions, built on raw descriptors and paths.
 * Every call reports through its error_code, which is cleared on success and set from errno on
 * failure. A File owns one descriptor, with -1 meaning closed; moves hand it over through
 * std::exchange, so only one object ever closes it. Info and Look both turn a stat result into a
 * FileInfo through InfoOf.
 */
#include "client/os/file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace orufax::os {

namespace {

// Must run right after the failing call, before any other call can overwrite errno.
std::error_code LastError() { return std::error_code(errno, std::generic_category()); }

FileInfo InfoOf(const struct stat& st) {
    FileInfo info;
    info.kind = S_ISREG(st.st_mode)   ? FileInfo::Kind::Regular
                : S_ISDIR(st.st_mode) ? FileInfo::Kind::Folder
                                      : FileInfo::Kind::Other;
    // st_size is signed, so a value that is not positive reads as 0 instead of wrapping to a huge
    // unsigned size.
    info.size = st.st_size > 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
    // Keeps the permission, setuid, setgid and sticky bits; the type bits are dropped because kind
    // already carries them.
    info.mode = static_cast<unsigned>(st.st_mode & 07777);
    info.modifiedSeconds = st.st_mtim.tv_sec;
    info.modifiedNanoseconds = st.st_mtim.tv_nsec;
    info.device = static_cast<std::uint64_t>(st.st_dev);
    info.id = static_cast<std::uint64_t>(st.st_ino);
    return info;
}

}  // namespace

File::~File() { Close(); }

// The moved-from object is left at -1, so its destructor closes nothing.
File::File(File&& other) noexcept : native_(std::exchange(other.native_, -1)) {}

File& File::operator=(File&& other) noexcept {
    if (this != &other) {
        // Closes the descriptor held now before taking the other; the self check keeps a self-move
        // from closing its own descriptor.
        Close();
        native_ = std::exchange(other.native_, -1);
    }
    return *this;
}

File File::Open(const std::filesystem::path& path, const OpenOptions& options, std::error_code& ec) {
    // O_CLOEXEC keeps programs started meanwhile from inheriting the descriptor.
    int flags = O_CLOEXEC;
    switch (options.access) {
        case OpenOptions::Access::Read:
            flags |= O_RDONLY;
            break;
        case OpenOptions::Access::Write:
            flags |= O_WRONLY;
            break;
        case OpenOptions::Access::ReadWrite:
            flags |= O_RDWR;
            break;
        case OpenOptions::Access::Append:
            flags |= O_WRONLY | O_APPEND;
            break;
    }
    if (options.create == OpenOptions::Create::IfMissing) flags |= O_CREAT;
    // With O_EXCL, open fails with EEXIST when the name exists, so only one caller can create the
    // file; IfMissing opens an existing file instead.
    if (options.create == OpenOptions::Create::New) flags |= O_CREAT | O_EXCL;
    // Makes open fail when the last part of the path is a symbolic link.
    if (options.noFollow) flags |= O_NOFOLLOW;
    // The mode is used only when the file is created, and the process umask still clears bits from
    // it.
    const int fd = ::open(path.c_str(), flags, static_cast<mode_t>(options.mode));
    if (fd < 0) {
        ec = LastError();
        return File();
    }
    ec.clear();
    return File(fd);
}

bool File::IsOpen() const { return native_ >= 0; }

std::size_t File::Read(char* to, std::size_t n, std::error_code& ec) {
    for (;;) {
        // A short count is returned as it is, and 0 means end of file; a caller that wants n bytes
        // must loop.
        const ssize_t got = ::read(native_, to, n);
        if (got >= 0) {
            ec.clear();
            return static_cast<std::size_t>(got);
        }
        // A signal that arrived before any byte was read just retries the call.
        if (errno == EINTR) continue;
        ec = LastError();
        return 0;
    }
}

std::size_t File::ReadAt(char* to, std::size_t n, std::uint64_t offset, std::error_code& ec) {
    for (;;) {
        // pread leaves the descriptor's offset where it was, so ReadAt does not move where the
        // next Read starts.
        const ssize_t got = ::pread(native_, to, n, static_cast<off_t>(offset));
        if (got >= 0) {
            ec.clear();
            return static_cast<std::size_t>(got);
        }
        if (errno == EINTR) continue;
        ec = LastError();
        return 0;
    }
}

void File::Seek(std::uint64_t offset, std::error_code& ec) {
    if (::lseek(native_, static_cast<off_t>(offset), SEEK_SET) < 0)
        ec = LastError();
    else
        ec.clear();
}

void File::WriteAll(std::string_view bytes, std::error_code& ec) {
    const char* p = bytes.data();
    std::size_t left = bytes.size();
    // write may take fewer bytes than asked: with 10 bytes and 4 written, the next call starts at
    // byte 4 with 6 left.
    while (left > 0) {
        const ssize_t put = ::write(native_, p, left);
        if (put < 0) {
            if (errno == EINTR) continue;
            ec = LastError();
            return;
        }
        p += put;
        left -= static_cast<std::size_t>(put);
    }
    ec.clear();
}

void File::Flush(std::error_code& ec) {
    // Returns only once the data has reached the device.
    if (::fsync(native_) != 0)
        ec = LastError();
    else
        ec.clear();
}

FileInfo File::Info(std::error_code& ec) const {
    struct stat st {};
    if (::fstat(native_, &st) != 0) {
        ec = LastError();
        return {};
    }
    ec.clear();
    return InfoOf(st);
}

void File::SetMode(unsigned mode, std::error_code& ec) {
    if (::fchmod(native_, static_cast<mode_t>(mode)) != 0)
        ec = LastError();
    else
        ec.clear();
}

void File::Lock(LockKind kind, std::error_code& ec) {
    // flock locks the whole file for the open descriptor and waits until the lock is granted.
    if (::flock(native_, kind == LockKind::Exclusive ? LOCK_EX : LOCK_SH) != 0)
        ec = LastError();
    else
        ec.clear();
}

bool File::TryLock(LockKind kind, std::error_code& ec) {
    ec.clear();
    if (::flock(native_, (kind == LockKind::Exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB) == 0) return true;
    // A lock held elsewhere returns false with ec clear, so a caller can tell a busy file from a
    // failure.
    if (errno != EWOULDBLOCK && errno != EINTR) ec = LastError();
    return false;
}

bool File::IsNamed(const std::filesystem::path& path) const {
    struct stat held {
    }, named{};
    // The name still points at the held file only when the inode and the device both match; it is
    // false when either stat fails, for example when the name was removed.
    return ::fstat(native_, &held) == 0 && ::stat(path.c_str(), &named) == 0 && held.st_ino == named.st_ino &&
           held.st_dev == named.st_dev;
}

void File::Close(std::error_code& ec) {
    ec.clear();
    if (native_ < 0) return;
    // native_ is -1 before close returns, so even a failed close leaves nothing to close a second
    // time.
    if (::close(std::exchange(native_, -1)) != 0) ec = LastError();
}

void File::Close() noexcept {
    // This noexcept form ignores close errors; the destructor uses it.
    if (native_ >= 0) ::close(std::exchange(native_, -1));
}

Folder::~Folder() {
    if (fd_ >= 0) ::close(fd_);
}

// The source is left closed, with open_ false and fd_ at -1, so its destructor closes nothing.
Folder::Folder(Folder&& other) noexcept
    : path_(std::move(other.path_)),
      open_(std::exchange(other.open_, false)),
      fd_(std::exchange(other.fd_, -1)) {}

Folder Folder::Open(const std::filesystem::path& path, std::error_code& ec) {
    Folder folder;
    folder.path_ = path;
    // O_DIRECTORY makes a path that is not a folder fail with ENOTDIR.
    folder.fd_ = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder.fd_ < 0) {
        ec = LastError();
        return folder;
    }
    folder.open_ = true;
    ec.clear();
    return folder;
}

File Folder::OpenFile(const std::string& name, std::error_code& ec) const {
    // openat resolves name against the folder that was opened, not against its path, so a later
    // rename of the path does not change which file opens.
    const int fd = fd_ < 0 ? -1 : ::openat(fd_, name.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        // When the folder never opened, openat was not called and errno is stale, so a fixed error
        // is reported instead.
        ec = fd_ < 0 ? std::make_error_code(std::errc::bad_file_descriptor) : LastError();
        return File();
    }
    ec.clear();
    return File(fd);
}

std::optional<FileInfo> Look(const std::filesystem::path& path, bool followLinks, std::error_code& ec) {
    struct stat st {};
    // lstat describes a symbolic link itself rather than its target.
    if ((followLinks ? ::stat(path.c_str(), &st) : ::lstat(path.c_str(), &st)) != 0) {
        ec = LastError();
        return std::nullopt;
    }
    ec.clear();
    return InfoOf(st);
}

void Replace(const std::filesystem::path& from, const std::filesystem::path& to, std::error_code& ec) {
    // rename replaces an existing target in one step when both paths are on the same file system.
    if (::rename(from.c_str(), to.c_str()) != 0)
        ec = LastError();
    else
        ec.clear();
}

LinkOutcome Link(const std::filesystem::path& from, const std::filesystem::path& to, std::error_code& ec) {
    ec.clear();
    if (::link(from.c_str(), to.c_str()) == 0) return LinkOutcome::Linked;
    // errno is copied once, so every check below tests the same value.
    const int err = errno;
    ec = std::error_code(err, std::generic_category());
    if (err == EEXIST) return LinkOutcome::Taken;
    // These errors mean the file system or its link count refuses hard links, so a caller can pick
    // another way.
    if (err == EPERM || err == EOPNOTSUPP || err == EMLINK || err == ENOSYS) return LinkOutcome::Unsupported;
    return LinkOutcome::Failed;
}

// Any failure just gives false, without a reason.
bool Remove(const std::filesystem::path& path) noexcept { return ::unlink(path.c_str()) == 0; }

// fsync on the folder makes names created or renamed in it last; every failure is ignored.
void FlushFolder(const std::filesystem::path& folder) noexcept {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

}  // namespace orufax::os

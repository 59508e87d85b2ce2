#include "client/core/atomic_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <utility>
#include <vector>

#include "client/core/errors.h"

namespace orufax {

namespace {
std::string Describe(const std::filesystem::path& path, const char* what, int err) {
    return std::string(what) + " " + path.string() + ": " + std::strerror(err);
}
}  // namespace

namespace {

// Reads the open file `fd` (closing it) into a string.
std::string ReadOpenFile(int fd, const std::filesystem::path& path) {
    std::string out;
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
        ::close(fd);
        throw FileError("cannot read " + path.string() + ": it is a folder");
    }
    // Straight into the string as far as the size goes, then on until the end in case
    // the file grew.
    std::size_t have = 0;
    if (st.st_size > 0) out.resize(static_cast<std::size_t>(st.st_size));
    char buf[1 << 16];
    for (;;) {
        const bool inPlace = have < out.size();
        ssize_t got =
            inPlace ? ::read(fd, out.data() + have, out.size() - have) : ::read(fd, buf, sizeof buf);
        if (got < 0) {
            if (errno == EINTR) continue;
            int e = errno;
            ::close(fd);
            throw FileError(Describe(path, "cannot read", e));
        }
        if (got == 0) break;
        if (!inPlace) out.append(buf, static_cast<std::size_t>(got));
        have += static_cast<std::size_t>(got);
    }
    out.resize(have);
    ::close(fd);
    return out;
}

}  // namespace

std::string ReadFileBytes(const std::filesystem::path& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw FileError(Describe(path, "cannot open", errno));
    return ReadOpenFile(fd, path);
}

std::optional<std::string> ReadFileBytesIfPresent(const std::filesystem::path& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0) return ReadOpenFile(fd, path);
    if (errno == ENOENT) return std::nullopt;
    // Anything else is decided as a look at the file would decide it: a file that cannot
    // be looked at is not there, one that is there but cannot be opened is an error.
    std::error_code ec;
    if (!std::filesystem::exists(path, ec)) return std::nullopt;
    return ReadFileBytes(path);
}

FolderFileReader::FolderFileReader(std::filesystem::path folder)
    : folder_(std::move(folder)), folderFd_(::open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {}

FolderFileReader::~FolderFileReader() {
    if (folderFd_ >= 0) ::close(folderFd_);
}

std::optional<std::string_view> FolderFileReader::ReadIfPresent(const std::string& name) {
    const int fd = folderFd_ < 0 ? -1 : ::openat(folderFd_, name.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (folderFd_ >= 0 && errno == ENOENT) return std::nullopt;
        // A folder that did not open, or a file that does not: decided and told by the path.
        auto bytes = ReadFileBytesIfPresent(folder_ / name);
        if (!bytes) return std::nullopt;
        buffer_ = std::move(*bytes);
        return buffer_;
    }
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
        ::close(fd);
        throw FileError("cannot read " + (folder_ / name).string() + ": it is a folder");
    }
    // Room for one byte more than the file has: a regular file that gives less than was
    // asked for has been read to its end, and one that grew goes on into a larger buffer.
    const bool regular = S_ISREG(st.st_mode);
    std::size_t have = 0;
    const auto need = static_cast<std::size_t>(std::max<off_t>(st.st_size, 0)) + 1;
    if (buffer_.size() < need) buffer_.resize(std::max<std::size_t>(need, 2 * buffer_.size()));
    for (;;) {
        if (have == buffer_.size()) buffer_.resize(2 * buffer_.size());
        const ssize_t got = ::read(fd, buffer_.data() + have, buffer_.size() - have);
        if (got < 0) {
            if (errno == EINTR) continue;
            const int e = errno;
            ::close(fd);
            throw FileError(Describe(folder_ / name, "cannot read", e));
        }
        if (got == 0) break;
        have += static_cast<std::size_t>(got);
        if (regular && have < buffer_.size()) break;
    }
    ::close(fd);
    return std::string_view(buffer_.data(), have);
}

void WriteAll(int fd, std::string_view bytes, const std::string& name) {
    const char* p = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        ssize_t put = ::write(fd, p, left);
        if (put < 0) {
            if (errno == EINTR) continue;
            throw FileError("cannot write " + name + ": " + std::strerror(errno));
        }
        p += put;
        left -= static_cast<std::size_t>(put);
    }
}

namespace {

// A new file `prefix` + six letters or digits in `dir`, as mkostemp makes one, but
// created with `mode` so that the kernel applies the user's umask to it.
int CreateUnique(const std::filesystem::path& dir, std::string_view prefix, mode_t mode, std::string& name) {
    static constexpr char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    thread_local std::mt19937_64 random{std::random_device{}()};
    for (int attempt = 0; attempt < 1000; ++attempt) {
        std::string tail(6, '0');
        for (char& c : tail) c = kLetters[random() % (sizeof kLetters - 1)];
        name = (dir / (std::string(prefix) + tail)).string();
        const int fd = ::open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    errno = EEXIST;
    return -1;
}

// Names that CreateUnique made from `prefix`.
bool MadeFrom(std::string_view name, std::string_view prefix) {
    if (name.size() != prefix.size() + 6 || name.substr(0, prefix.size()) != prefix) return false;
    for (unsigned char c : name.substr(prefix.size()))
        if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))) return false;
    return true;
}

template <typename Pick>
void ForEachFile(const std::filesystem::path& folder, Pick pick) {
    std::error_code ec;
    std::filesystem::directory_iterator it(folder.empty() ? std::filesystem::path(".") : folder, ec);
    if (ec) return;
    for (const auto& entry : it) {
        std::error_code kind;
        if (entry.is_regular_file(kind)) pick(entry.path());
    }
}

}  // namespace

void RemoveLeftTemporaries(const std::filesystem::path& folder, std::string_view prefix) {
    ForEachFile(folder, [&](const std::filesystem::path& file) {
        if (MadeFrom(file.filename().string(), prefix)) ::unlink(file.c_str());
    });
}

void RemoveLeftDownloads(const std::filesystem::path& folder) {
    ForEachFile(folder, [&](const std::filesystem::path& file) {
        const std::string name = file.filename().string();
        const auto part = name.rfind(".part-");
        if (name.size() < 2 || name[0] != '.' || part == std::string::npos ||
            !MadeFrom(name, name.substr(0, part + 6)))
            return;
        const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
        if (fd < 0) return;
        struct stat held {
        }, named{};
        // Removed only while this lock is held and the name still is this file: a
        // downloader that locks it later finds its name gone and makes another.
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fstat(fd, &held) == 0 &&
            ::stat(file.c_str(), &named) == 0 && held.st_ino == named.st_ino && held.st_dev == named.st_dev)
            ::unlink(file.c_str());
        ::close(fd);
    });
}

void WriteFileAsDownload(const std::filesystem::path& path, std::string_view bytes, unsigned mode) {
    TemporaryFile file =
        TemporaryFile::Beside(path, {.mode = mode, .keepMode = true, .hold = true}, ".part-");
    file.Write(bytes);
    file.RenameTo(path);
}

void RemoveLeftTemporaries(const std::filesystem::path& file) {
    RemoveLeftTemporaries(file.parent_path(), "." + file.filename().string() + ".");
}

TemporaryFile::TemporaryFile(int fd, std::string path, std::filesystem::path target, bool flush)
    : fd_(fd), path_(std::move(path)), target_(std::move(target)), flush_(flush) {}

TemporaryFile::TemporaryFile(TemporaryFile&& other) noexcept
    : fd_(other.fd_), path_(std::move(other.path_)), target_(std::move(other.target_)), flush_(other.flush_) {
    other.fd_ = -1;
    other.path_.clear();
}

TemporaryFile TemporaryFile::Create(const std::filesystem::path& folder, std::string_view prefix,
                                    const std::filesystem::path& target, Options options) {
    const std::filesystem::path dir = folder.empty() ? std::filesystem::path(".") : folder;
    for (;;) {
        std::string name;
        const int fd = CreateUnique(dir, prefix, options.exactMode ? 0600 : options.mode, name);
        if (fd < 0) throw FileError(Describe(target, "cannot write", errno));
        TemporaryFile file(fd, std::move(name), target, options.flush);
        if (options.hold && ::flock(fd, LOCK_EX) == 0) {
            // A writer's leftovers are removed by whoever can lock them: one removed
            // between its creation and flock is made again. Where the file system has no
            // flock, nobody can remove the file either.
            struct stat held {
            }, named{};
            if (::fstat(fd, &held) != 0 || ::stat(file.path_.c_str(), &named) != 0 ||
                held.st_ino != named.st_ino || held.st_dev != named.st_dev) {
                ::close(file.fd_);
                file.fd_ = -1;
                file.path_.clear();  // the name is gone or someone else's
                continue;
            }
        }
        // A replacement that keeps the old file's permission, and a program file, are
        // given theirs; every other file has what the umask left of `mode`.
        struct stat old {};
        if (options.keepMode && ::stat(target.c_str(), &old) == 0) {
            if (::fchmod(fd, old.st_mode & 07777) != 0) file.Fail("cannot write", errno);
        } else if (options.exactMode) {
            if (::fchmod(fd, static_cast<mode_t>(options.mode)) != 0) file.Fail("cannot write", errno);
        }
        return file;
    }
}

TemporaryFile TemporaryFile::Beside(const std::filesystem::path& target, Options options,
                                    std::string_view suffix) {
    return Create(target.parent_path(), "." + target.filename().string() + std::string(suffix), target,
                  options);
}

void TemporaryFile::Fail(const char* what, int err) {
    Discard();
    throw FileError(Describe(target_, what, err));
}

void TemporaryFile::Write(std::string_view bytes) {
    try {
        WriteAll(fd_, bytes, target_.string());
    } catch (const FileError&) {
        Discard();
        throw;
    }
}

void TemporaryFile::Close() {
    if (fd_ < 0) return;
    if (flush_ && ::fsync(fd_) != 0) Fail("cannot write", errno);
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0) Fail("cannot write", errno);
}

void TemporaryFile::RenameTo(const std::filesystem::path& target) {
    if (path_.empty()) return;
    target_ = target;
    if (fd_ >= 0 && flush_ && ::fsync(fd_) != 0) Fail("cannot write", errno);
    // Renamed while still open: a held file stays its writer's until it has its final
    // name, so another run's clean-up can never take it between the close and the rename.
    if (::rename(path_.c_str(), target.c_str()) != 0) Fail("cannot replace", errno);
    path_.clear();
    // The bytes are on the disk already; a close that fails now loses nothing.
    if (fd_ >= 0) ::close(std::exchange(fd_, -1));
}

bool TemporaryFile::LinkTo(const std::filesystem::path& target) {
    if (path_.empty()) return false;
    target_ = target;
    if (fd_ >= 0 && flush_ && ::fsync(fd_) != 0) Fail("cannot write", errno);
    if (::link(path_.c_str(), target.c_str()) != 0) {
        const int err = errno;
        if (err == EPERM || err == EOPNOTSUPP || err == EMLINK || err == ENOSYS) {
            // A file system without hard links (FAT on a stick with a portable copy): the
            // name is taken by a rename while it is free, which only a lock held by
            // every writer of the name makes safe.
            struct stat st {};
            if (::lstat(target.c_str(), &st) == 0) {
                Discard();
                return false;
            }
            RenameTo(target);
            return true;
        }
        if (err != EEXIST) Fail("cannot write", err);
        Discard();
        return false;
    }
    Discard();  // the file lives on under its final name
    return true;
}

void TemporaryFile::Discard() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    if (!path_.empty()) ::unlink(path_.c_str());
    path_.clear();
}

PreparedFile::PreparedFile(std::filesystem::path path, TemporaryFile file)
    : path_(std::move(path)), file_(std::move(file)) {}

PreparedFile::PreparedFile(PreparedFile&& other) noexcept = default;

PreparedFile::~PreparedFile() = default;

PreparedFile PreparedFile::Write(const std::filesystem::path& path, std::string_view bytes, unsigned mode) {
    TemporaryFile file = TemporaryFile::Beside(path, {.mode = mode, .keepMode = true});
    file.Write(bytes);
    file.Close();
    return PreparedFile(path, std::move(file));
}

void PreparedFile::Commit() { file_.RenameTo(path_); }

void WriteFileAtomic(const std::filesystem::path& path, std::string_view bytes, unsigned mode) {
    PreparedFile::Write(path, bytes, mode).Commit();
}

}  // namespace orufax

/*
 * Whole-file reads, and replacements that leave either the old or the new content. A replacement
 * writes a temporary file named after the target in its folder, sets its permissions, writes and
 * fsyncs it, then renames it over the target. PreparedFile splits this into Write and Commit so
 * that two files can be replaced together. Download-style writes use partial files locked with
 * flock from creation until rename, which lets RemoveLeftDownloads tell an abandoned partial file
 * from a living one. RemoveLeftTemporaries clears PreparedFile's leftovers for a caller holding
 * the writers' lock.
 */
#include "client/shell/atomic_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "client/shell/errors.h"

namespace orufax {

namespace {
std::string Describe(const std::filesystem::path& path, const char* what, int err) {
    return std::string(what) + " " + path.string() + ": " + std::strerror(err);
}
}  // namespace

std::string ReadFileBytes(const std::filesystem::path& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw FileError(Describe(path, "cannot open", errno));
    std::string out;
    struct stat st {};
    // A folder opens read-only but cannot be read as bytes, so it is refused by name. If fstat
    // fails, the size stays 0 and the read goes on without reserving.
    if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
        ::close(fd);
        throw FileError("cannot read " + path.string() + ": it is a folder");
    }
    if (st.st_size > 0) out.reserve(static_cast<std::size_t>(st.st_size));
    char buf[1 << 16];
    for (;;) {
        ssize_t got = ::read(fd, buf, sizeof buf);
        if (got < 0) {
            // An interrupted read is retried, not reported.
            if (errno == EINTR) continue;
            int e = errno;
            ::close(fd);
            throw FileError(Describe(path, "cannot read", e));
        }
        if (got == 0) break;
        out.append(buf, static_cast<std::size_t>(got));
    }
    ::close(fd);
    return out;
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
        // A short write moves past what was written and writes the rest.
        p += put;
        left -= static_cast<std::size_t>(put);
    }
}

namespace {

// Names that mkstemp made from `prefix` + "XXXXXX".
bool MadeFrom(std::string_view name, std::string_view prefix) {
    // Example: prefix ".a.txt." matches ".a.txt.Q3x9Lz", but not a download part
    // ".a.txt.part-Q3x9Lz", whose tail is longer than six.
    if (name.size() != prefix.size() + 6 || name.substr(0, prefix.size()) != prefix) return false;
    for (unsigned char c : name.substr(prefix.size()))
        if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))) return false;
    return true;
}

template <typename Pick>
void ForEachFile(const std::filesystem::path& folder, Pick pick) {
    std::error_code ec;
    // An empty folder means the working folder, and a folder that cannot be listed is skipped
    // silently.
    std::filesystem::directory_iterator it(folder.empty() ? std::filesystem::path(".") : folder, ec);
    if (ec) return;
    for (const auto& entry : it) {
        std::error_code kind;
        // An entry whose type cannot be read counts as not a regular file.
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
        // The prefix is the name up to and including the last ".part-": ".r.pdf.part-a1B2c3" gives
        // ".r.pdf.part-", followed by six letters or digits.
        if (name.size() < 2 || name[0] != '.' || part == std::string::npos || !MadeFrom(name, name.substr(0, part + 6)))
            return;
        // O_NOFOLLOW makes the open fail on a symbolic link, so such a name is skipped and its
        // target is never locked.
        const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
        if (fd < 0) return;
        struct stat held {}, named {};
        // Removed only while this lock is held and the name still is this file: a
        // downloader that locks it later finds its name gone and makes another.
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fstat(fd, &held) == 0 && ::stat(file.c_str(), &named) == 0 &&
            held.st_ino == named.st_ino && held.st_dev == named.st_dev)
            ::unlink(file.c_str());
        ::close(fd);
    });
}

int CreateHeldPart(const std::filesystem::path& target, std::string& name) {
    std::filesystem::path folder = target.parent_path();
    if (folder.empty()) folder = ".";
    // One removed between mkstemp and flock is made again.
    for (;;) {
        std::string pattern = (folder / ("." + target.filename().string() + ".part-XXXXXX")).string();
        const int fd = ::mkstemp(pattern.data());
        if (fd < 0) return -1;
        name = pattern;
        // Without flock support, the descriptor is returned unlocked.
        if (::flock(fd, LOCK_EX) != 0) return fd;
        struct stat held {}, named {};
        // If a cleaner removed the name before the lock was taken, the locked file no longer
        // carries it. That file is dropped and a new name is made.
        if (::fstat(fd, &held) == 0 && ::stat(pattern.c_str(), &named) == 0 && held.st_ino == named.st_ino &&
            held.st_dev == named.st_dev)
            return fd;
        ::close(fd);
    }
}

void WriteFileAsDownload(const std::filesystem::path& path, std::string_view bytes, unsigned mode) {
    std::string tmp;
    const int fd = CreateHeldPart(path, tmp);
    if (fd < 0) throw FileError(Describe(path, "cannot write", errno));
    auto fail = [&](const char* what, int e) {
        ::close(fd);
        ::unlink(tmp.c_str());
        throw FileError(Describe(path, what, e));
    };
    struct stat old {};
    const mode_t want = (::stat(path.c_str(), &old) == 0) ? (old.st_mode & 07777) : static_cast<mode_t>(mode);
    if (::fchmod(fd, want) != 0) fail("cannot write", errno);
    try {
        // A write error also removes the partial file before the FileError goes on.
        WriteAll(fd, bytes, path.string());
    } catch (const FileError&) {
        ::close(fd);
        ::unlink(tmp.c_str());
        throw;
    }
    // The file is flushed before the rename, so the name never points at content not yet on disk.
    if (::fsync(fd) != 0) fail("cannot write", errno);
    // Renamed while the lock is still held: until then the partial file is this writer's.
    if (::rename(tmp.c_str(), path.c_str()) != 0) fail("cannot replace", errno);
    ::close(fd);
}

void RemoveLeftTemporaries(const std::filesystem::path& file) {
    RemoveLeftTemporaries(file.parent_path(), "." + file.filename().string() + ".");
}

PreparedFile::PreparedFile(std::filesystem::path path, std::string temporary)
    : path_(std::move(path)), temporary_(std::move(temporary)) {}

PreparedFile::PreparedFile(PreparedFile&& other) noexcept
    : path_(std::move(other.path_)), temporary_(std::move(other.temporary_)) {
    // Cleared so that only one of the two objects removes the temporary file.
    other.temporary_.clear();
}

PreparedFile::~PreparedFile() {
    if (!temporary_.empty()) ::unlink(temporary_.c_str());
}

PreparedFile PreparedFile::Write(const std::filesystem::path& path, std::string_view bytes, unsigned mode) {
    std::filesystem::path dir = path.parent_path();
    if (dir.empty()) dir = ".";
    std::string tmpl = (dir / ("." + path.filename().string() + ".XXXXXX")).string();
    // mkstemp rewrites the X's in place, so it gets a writable, NUL-ended copy of the pattern.
    std::vector<char> name(tmpl.begin(), tmpl.end());
    name.push_back('\0');
    int fd = ::mkstemp(name.data());
    if (fd < 0) throw FileError(Describe(path, "cannot write", errno));
    std::string tmp(name.data());
    auto fail = [&](const char* what) {
        // errno is taken first, before close and unlink can change it.
        int e = errno;
        ::close(fd);
        ::unlink(tmp.c_str());
        throw FileError(Describe(path, what, e));
    };
    struct stat old {};
    mode_t want = (::stat(path.c_str(), &old) == 0) ? (old.st_mode & 07777) : static_cast<mode_t>(mode);
    if (::fchmod(fd, want) != 0) fail("cannot write");
    try {
        WriteAll(fd, bytes, path.string());
    } catch (const FileError&) {
        ::close(fd);
        ::unlink(tmp.c_str());
        throw;
    }
    if (::fsync(fd) != 0) fail("cannot write");
    // close is checked too, since a deferred write error can surface there.
    if (::close(fd) != 0) {
        int e = errno;
        ::unlink(tmp.c_str());
        throw FileError(Describe(path, "cannot write", e));
    }
    return PreparedFile(path, std::move(tmp));
}

void PreparedFile::Commit() {
    if (temporary_.empty()) return;
    if (::rename(temporary_.c_str(), path_.c_str()) != 0) {
        int e = errno;
        ::unlink(temporary_.c_str());
        // After a failed rename the temporary file is removed and the name cleared, so the
        // destructor does not unlink again and a second Commit does nothing.
        temporary_.clear();
        throw FileError(Describe(path_, "cannot replace", e));
    }
    temporary_.clear();
}

void WriteFileAtomic(const std::filesystem::path& path, std::string_view bytes, unsigned mode) {
    // If Write throws, no temporary file is left; if Commit throws, it has already removed its
    // own.
    PreparedFile::Write(path, bytes, mode).Commit();
}

}  // namespace orufax

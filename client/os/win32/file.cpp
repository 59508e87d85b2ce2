#include "client/os/file.h"

#include <windows.h>

#include <algorithm>
#include <thread>
#include <utility>

#include "client/os/path_text.h"
#include "client/os/win32/system_error.h"

namespace orufax::os {

using win32::LastError;

namespace {

// Every file is opened so that others may read, write, rename and remove it meanwhile, as
// a POSIX descriptor lets them: a reader must never keep a writer from replacing a file.
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// Locks are taken on one byte far past the end of any file the program writes: Windows
// locks keep others from reading and writing the bytes they cover, a POSIX lock does not.
constexpr std::uint64_t kLockByte = std::uint64_t(1) << 62;

// The largest piece one ReadFile or WriteFile call takes.
constexpr std::size_t kPiece = std::size_t(1) << 30;

HANDLE AsHandle(NativeFile native) { return static_cast<HANDLE>(native); }

std::int64_t FromFileTime(const FILETIME& t, std::int64_t& nanoseconds) {
    // 100-nanosecond steps since 1601-01-01; 11644473600 seconds lie between 1601 and 1970.
    const std::int64_t ticks =
        static_cast<std::int64_t>(ULARGE_INTEGER{{t.dwLowDateTime, t.dwHighDateTime}}.QuadPart);
    const std::int64_t sinceUnix = ticks - 116444736000000000LL;
    std::int64_t seconds = sinceUnix / 10000000;
    std::int64_t rest = sinceUnix % 10000000;
    if (rest < 0) {
        rest += 10000000;
        --seconds;
    }
    nanoseconds = rest * 100;
    return seconds;
}

FileInfo InfoOf(const BY_HANDLE_FILE_INFORMATION& by) {
    FileInfo info;
    info.kind = (by.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)       ? FileInfo::Kind::Folder
                : (by.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) ? FileInfo::Kind::Other
                                                                       : FileInfo::Kind::Regular;
    info.size = std::uint64_t(by.nFileSizeHigh) << 32 | by.nFileSizeLow;
    info.modifiedSeconds = FromFileTime(by.ftLastWriteTime, info.modifiedNanoseconds);
    info.device = by.dwVolumeSerialNumber;
    info.id = std::uint64_t(by.nFileIndexHigh) << 32 | by.nFileIndexLow;
    return info;
}

// An open handle for a look at `path` (none when `ec` is set).
HANDLE OpenForLook(const std::filesystem::path& path, bool followLinks, std::error_code& ec) {
    const HANDLE h =
        ::CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr, OPEN_EXISTING,
                      FILE_FLAG_BACKUP_SEMANTICS | (followLinks ? 0 : FILE_FLAG_OPEN_REPARSE_POINT), nullptr);
    if (h == INVALID_HANDLE_VALUE)
        ec = LastError();
    else
        ec.clear();
    return h;
}

OVERLAPPED At(std::uint64_t offset) {
    OVERLAPPED ov{};
    ov.Offset = static_cast<DWORD>(offset);
    ov.OffsetHigh = static_cast<DWORD>(offset >> 32);
    return ov;
}

}  // namespace

File::~File() { Close(); }

File::File(File&& other) noexcept : native_(std::exchange(other.native_, nullptr)) {}

File& File::operator=(File&& other) noexcept {
    if (this != &other) {
        Close();
        native_ = std::exchange(other.native_, nullptr);
    }
    return *this;
}

File File::Open(const std::filesystem::path& path, const OpenOptions& options, std::error_code& ec) {
    DWORD access = 0;
    DWORD flags = FILE_ATTRIBUTE_NORMAL;
    switch (options.access) {
        case OpenOptions::Access::Read:
            access = GENERIC_READ;
            flags |= FILE_FLAG_BACKUP_SEMANTICS;  // a folder opens too, and is told as one
            break;
        case OpenOptions::Access::Write:
            access = GENERIC_WRITE | FILE_READ_ATTRIBUTES;
            break;
        case OpenOptions::Access::ReadWrite:
            access = GENERIC_READ | GENERIC_WRITE;
            break;
        case OpenOptions::Access::Append:
            // Only appending: each write lands whole at the end, whoever else appends.
            access = FILE_APPEND_DATA | FILE_READ_ATTRIBUTES | SYNCHRONIZE;
            break;
    }
    if (options.noFollow) flags |= FILE_FLAG_OPEN_REPARSE_POINT;
    const DWORD disposition = options.create == OpenOptions::Create::New         ? CREATE_NEW
                              : options.create == OpenOptions::Create::IfMissing ? OPEN_ALWAYS
                                                                                 : OPEN_EXISTING;
    // No security attributes: the handle is not inherited by programs started meanwhile.
    const HANDLE h = ::CreateFileW(path.c_str(), access, kShareAll, nullptr, disposition, flags, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        ec = LastError();
        return File();
    }
    ec.clear();
    return File(h);
}

bool File::IsOpen() const { return native_ != nullptr; }

std::size_t File::Read(char* to, std::size_t n, std::error_code& ec) {
    DWORD got = 0;
    if (!::ReadFile(AsHandle(native_), to, static_cast<DWORD>(std::min(n, kPiece)), &got, nullptr)) {
        const DWORD err = ::GetLastError();
        if (err == ERROR_BROKEN_PIPE || err == ERROR_HANDLE_EOF) {
            ec.clear();
            return 0;
        }
        ec = win32::Error(err);
        return 0;
    }
    ec.clear();
    return got;
}

std::size_t File::ReadAt(char* to, std::size_t n, std::uint64_t offset, std::error_code& ec) {
    OVERLAPPED ov = At(offset);
    DWORD got = 0;
    if (!::ReadFile(AsHandle(native_), to, static_cast<DWORD>(std::min(n, kPiece)), &got, &ov)) {
        const DWORD err = ::GetLastError();
        if (err == ERROR_HANDLE_EOF) {
            ec.clear();
            return 0;
        }
        ec = win32::Error(err);
        return 0;
    }
    ec.clear();
    return got;
}

void File::Seek(std::uint64_t offset, std::error_code& ec) {
    LARGE_INTEGER to;
    to.QuadPart = static_cast<LONGLONG>(offset);
    if (!::SetFilePointerEx(AsHandle(native_), to, nullptr, FILE_BEGIN))
        ec = LastError();
    else
        ec.clear();
}

void File::WriteAll(std::string_view bytes, std::error_code& ec) {
    // WriteFile takes the bytes as they are: there is no text mode here that would turn
    // LF into CR LF.
    while (!bytes.empty()) {
        DWORD put = 0;
        if (!::WriteFile(AsHandle(native_), bytes.data(), static_cast<DWORD>(std::min(bytes.size(), kPiece)),
                         &put, nullptr)) {
            ec = LastError();
            return;
        }
        bytes.remove_prefix(put);
    }
    ec.clear();
}

void File::Flush(std::error_code& ec) {
    if (!::FlushFileBuffers(AsHandle(native_)))
        ec = LastError();
    else
        ec.clear();
}

FileInfo File::Info(std::error_code& ec) const {
    BY_HANDLE_FILE_INFORMATION by{};
    if (!::GetFileInformationByHandle(AsHandle(native_), &by)) {
        ec = LastError();
        return {};
    }
    ec.clear();
    return InfoOf(by);
}

void File::SetMode(unsigned, std::error_code& ec) { ec.clear(); }

void File::Lock(LockKind kind, std::error_code& ec) {
    OVERLAPPED ov = At(kLockByte);
    if (!::LockFileEx(AsHandle(native_), kind == LockKind::Exclusive ? LOCKFILE_EXCLUSIVE_LOCK : 0, 0, 1, 0,
                      &ov))
        ec = LastError();
    else
        ec.clear();
}

bool File::TryLock(LockKind kind, std::error_code& ec) {
    ec.clear();
    OVERLAPPED ov = At(kLockByte);
    const DWORD flags =
        LOCKFILE_FAIL_IMMEDIATELY | (kind == LockKind::Exclusive ? LOCKFILE_EXCLUSIVE_LOCK : 0);
    if (::LockFileEx(AsHandle(native_), flags, 0, 1, 0, &ov)) return true;
    const DWORD err = ::GetLastError();
    if (err != ERROR_LOCK_VIOLATION && err != ERROR_IO_PENDING) ec = win32::Error(err);
    return false;
}

bool File::IsNamed(const std::filesystem::path& path) const {
    std::error_code ec;
    const HANDLE named = OpenForLook(path, true, ec);
    if (ec) return false;
    BY_HANDLE_FILE_INFORMATION a{}, b{};
    const bool same = ::GetFileInformationByHandle(AsHandle(native_), &a) &&
                      ::GetFileInformationByHandle(named, &b) &&
                      a.dwVolumeSerialNumber == b.dwVolumeSerialNumber &&
                      a.nFileIndexHigh == b.nFileIndexHigh && a.nFileIndexLow == b.nFileIndexLow;
    ::CloseHandle(named);
    return same;
}

void File::Close(std::error_code& ec) {
    ec.clear();
    if (!native_) return;
    if (!::CloseHandle(AsHandle(std::exchange(native_, nullptr)))) ec = LastError();
}

void File::Close() noexcept {
    if (native_) ::CloseHandle(AsHandle(std::exchange(native_, nullptr)));
}

Folder::~Folder() = default;

Folder::Folder(Folder&& other) noexcept
    : path_(std::move(other.path_)), open_(std::exchange(other.open_, false)), fd_(-1) {}

Folder Folder::Open(const std::filesystem::path& path, std::error_code& ec) {
    Folder folder;
    folder.path_ = path;
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        ec = LastError();
        return folder;
    }
    if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        ec = std::make_error_code(std::errc::not_a_directory);
        return folder;
    }
    folder.open_ = true;
    ec.clear();
    return folder;
}

File Folder::OpenFile(const std::string& name, std::error_code& ec) const {
    if (!open_) {
        ec = std::make_error_code(std::errc::bad_file_descriptor);
        return File();
    }
    return File::Open(path_ / PathFromUtf8(name), {}, ec);
}

std::optional<FileInfo> Look(const std::filesystem::path& path, bool followLinks, std::error_code& ec) {
    const HANDLE h = OpenForLook(path, followLinks, ec);
    if (ec) return std::nullopt;
    BY_HANDLE_FILE_INFORMATION by{};
    const bool ok = ::GetFileInformationByHandle(h, &by);
    if (!ok) ec = LastError();
    ::CloseHandle(h);
    if (!ok) return std::nullopt;
    return InfoOf(by);
}

void Replace(const std::filesystem::path& from, const std::filesystem::path& to, std::error_code& ec) {
    const auto deadline = std::chrono::steady_clock::now() + kReplaceRetry;
    for (;;) {
        if (::MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
            ec.clear();
            return;
        }
        const DWORD err = ::GetLastError();
        ec = win32::Error(err);
        // Windows refuses to replace a file that another program holds open without
        // leave to remove it (an editor, a virus scanner, a spreadsheet program reading
        // it): such a program lets go soon, most of the time. A folder or a read-only
        // file under the name is refused for good.
        if (err != ERROR_ACCESS_DENIED && err != ERROR_SHARING_VIOLATION && err != ERROR_LOCK_VIOLATION)
            return;
        const DWORD attributes = ::GetFileAttributesW(to.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES &&
            (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY)))
            return;
        if (std::chrono::steady_clock::now() >= deadline) {
            if (attributes != INVALID_FILE_ATTRIBUTES) ec = win32::Error(win32::kHeldOpen);
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

LinkOutcome Link(const std::filesystem::path& from, const std::filesystem::path& to, std::error_code& ec) {
    ec.clear();
    if (::CreateHardLinkW(to.c_str(), from.c_str(), nullptr)) return LinkOutcome::Linked;
    const DWORD err = ::GetLastError();
    ec = win32::Error(err);
    if (err == ERROR_ALREADY_EXISTS || err == ERROR_FILE_EXISTS) return LinkOutcome::Taken;
    if (err == ERROR_INVALID_FUNCTION || err == ERROR_NOT_SUPPORTED || err == ERROR_TOO_MANY_LINKS)
        return LinkOutcome::Unsupported;
    return LinkOutcome::Failed;
}

bool Remove(const std::filesystem::path& path) noexcept { return ::DeleteFileW(path.c_str()) != 0; }

void FlushFolder(const std::filesystem::path&) noexcept {
    // The names of NTFS are in its journal, and a rename here asks for write-through.
}

}  // namespace orufax::os

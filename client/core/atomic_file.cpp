#include "client/core/atomic_file.h"

#include <algorithm>
#include <random>
#include <utility>
#include <vector>

#include "client/core/errors.h"
#include "client/os/file.h"
#include "client/os/path_text.h"

namespace orufax {

namespace {
std::string Describe(const std::filesystem::path& path, const char* what, const std::error_code& err) {
    return std::string(what) + " " + path.string() + ": " + err.message();
}

using os::OpenOptions;
constexpr OpenOptions kReadOnly{};
}  // namespace

namespace {

// Reads the open file (closing it) into a string.
std::string ReadOpenFile(os::File file, const std::filesystem::path& path) {
    std::string out;
    std::error_code ec;
    const os::FileInfo info = file.Info(ec);
    if (!ec && info.kind == os::FileInfo::Kind::Folder)
        throw FileError("cannot read " + path.string() + ": it is a folder");
    // Straight into the string as far as the size goes, then on until the end in case
    // the file grew.
    std::size_t have = 0;
    if (!ec && info.size > 0) out.resize(static_cast<std::size_t>(info.size));
    char buf[1 << 16];
    for (;;) {
        const bool inPlace = have < out.size();
        const std::size_t got =
            inPlace ? file.Read(out.data() + have, out.size() - have, ec) : file.Read(buf, sizeof buf, ec);
        if (ec) throw FileError(Describe(path, "cannot read", ec));
        if (got == 0) break;
        if (!inPlace) out.append(buf, got);
        have += got;
    }
    out.resize(have);
    return out;
}

}  // namespace

std::string ReadFileBytes(const std::filesystem::path& path) {
    std::error_code ec;
    os::File file = os::File::Open(path, kReadOnly, ec);
    if (ec) throw FileError(Describe(path, "cannot open", ec));
    return ReadOpenFile(std::move(file), path);
}

std::optional<std::string> ReadFileBytesIfPresent(const std::filesystem::path& path) {
    std::error_code ec;
    os::File file = os::File::Open(path, kReadOnly, ec);
    if (!ec) return ReadOpenFile(std::move(file), path);
    if (ec == std::errc::no_such_file_or_directory) return std::nullopt;
    // Anything else is decided as a look at the file would decide it: a file that cannot
    // be looked at is not there, one that is there but cannot be opened is an error.
    if (!std::filesystem::exists(path, ec)) return std::nullopt;
    return ReadFileBytes(path);
}

namespace {
os::Folder OpenFolder(const std::filesystem::path& folder) {
    std::error_code ec;
    return os::Folder::Open(folder, ec);
}
}  // namespace

FolderFileReader::FolderFileReader(std::filesystem::path folder)
    : folder_(std::move(folder)), open_(OpenFolder(folder_)) {}

FolderFileReader::~FolderFileReader() = default;

std::optional<std::string_view> FolderFileReader::ReadIfPresent(const std::string& name) {
    return ReadIfPresent(name, buffer_);
}

std::optional<std::string_view> FolderFileReader::ReadIfPresent(const std::string& name,
                                                                std::string& buffer) const {
    std::error_code ec;
    os::File file = open_.IsOpen() ? open_.OpenFile(name, ec) : os::File();
    if (!file.IsOpen()) {
        if (open_.IsOpen() && ec == std::errc::no_such_file_or_directory) return std::nullopt;
        // A folder that did not open, or a file that does not: decided and told by the path.
        auto bytes = ReadFileBytesIfPresent(folder_ / name);
        if (!bytes) return std::nullopt;
        buffer = std::move(*bytes);
        return buffer;
    }
    const os::FileInfo info = file.Info(ec);
    if (!ec && info.kind == os::FileInfo::Kind::Folder)
        throw FileError("cannot read " + (folder_ / name).string() + ": it is a folder");
    // Room for one byte more than the file has: a regular file that gives less than was
    // asked for has been read to its end, and one that grew goes on into a larger buffer.
    const bool regular = !ec && info.kind == os::FileInfo::Kind::Regular;
    std::size_t have = 0;
    const auto need = static_cast<std::size_t>(ec ? 0 : info.size) + 1;
    if (buffer.size() < need) buffer.resize(std::max<std::size_t>(need, 2 * buffer.size()));
    for (;;) {
        if (have == buffer.size()) buffer.resize(2 * buffer.size());
        const std::size_t got = file.Read(buffer.data() + have, buffer.size() - have, ec);
        if (ec) throw FileError(Describe(folder_ / name, "cannot read", ec));
        if (got == 0) break;
        have += got;
        if (regular && have < buffer.size()) break;
    }
    return std::string_view(buffer.data(), have);
}

void WriteAll(os::File& file, std::string_view bytes, const std::string& name) {
    std::error_code ec;
    file.WriteAll(bytes, ec);
    if (ec) throw FileError("cannot write " + name + ": " + ec.message());
}

namespace {

// A new file `prefix` + six letters or digits in `dir`, as mkostemp makes one, but
// created with `mode` so that the kernel applies the user's umask to it.
os::File CreateUnique(const std::filesystem::path& dir, std::string_view prefix, unsigned mode,
                      std::filesystem::path& name, std::error_code& ec) {
    static constexpr char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    thread_local std::mt19937_64 random{std::random_device{}()};
    const OpenOptions create{.access = OpenOptions::Access::ReadWrite,
                             .create = OpenOptions::Create::New,
                             .noFollow = true,
                             .mode = mode};
    for (int attempt = 0; attempt < 1000; ++attempt) {
        std::string tail(6, '0');
        for (char& c : tail) c = kLetters[random() % (sizeof kLetters - 1)];
        name = dir / os::PathFromUtf8(std::string(prefix) + tail);
        os::File file = os::File::Open(name, create, ec);
        if (!ec || ec != std::errc::file_exists) return file;
    }
    ec = std::make_error_code(std::errc::file_exists);
    return os::File();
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
        if (MadeFrom(os::Utf8FromPath(file.filename()), prefix)) os::Remove(file);
    });
}

void RemoveLeftDownloads(const std::filesystem::path& folder) {
    ForEachFile(folder, [&](const std::filesystem::path& file) {
        const std::string name = os::Utf8FromPath(file.filename());
        const auto part = name.rfind(".part-");
        if (name.size() < 2 || name[0] != '.' || part == std::string::npos ||
            !MadeFrom(name, name.substr(0, part + 6)))
            return;
        std::error_code ec;
        os::File held = os::File::Open(file, {.noFollow = true}, ec);
        if (ec) return;
        // Removed only while this lock is held and the name still is this file: a
        // downloader that locks it later finds its name gone and makes another.
        if (held.TryLock(os::File::LockKind::Exclusive, ec) && held.IsNamed(file)) os::Remove(file);
    });
}

void WriteFileAsDownload(const std::filesystem::path& path, std::string_view bytes, unsigned mode) {
    TemporaryFile file =
        TemporaryFile::Beside(path, {.mode = mode, .keepMode = true, .hold = true}, ".part-");
    file.Write(bytes);
    file.RenameTo(path);
}

void RemoveLeftTemporaries(const std::filesystem::path& file) {
    RemoveLeftTemporaries(file.parent_path(), "." + os::Utf8FromPath(file.filename()) + ".");
}

TemporaryFile::TemporaryFile(os::File file, std::filesystem::path path, std::filesystem::path target,
                             bool flush)
    : file_(std::move(file)), path_(std::move(path)), target_(std::move(target)), flush_(flush) {}

TemporaryFile::TemporaryFile(TemporaryFile&& other) noexcept
    : file_(std::move(other.file_)),
      path_(std::move(other.path_)),
      target_(std::move(other.target_)),
      flush_(other.flush_) {
    other.path_.clear();
}

TemporaryFile TemporaryFile::Create(const std::filesystem::path& folder, std::string_view prefix,
                                    const std::filesystem::path& target, Options options) {
    const std::filesystem::path dir = folder.empty() ? std::filesystem::path(".") : folder;
    for (;;) {
        std::filesystem::path name;
        std::error_code ec;
        os::File created = CreateUnique(dir, prefix, options.exactMode ? 0600 : options.mode, name, ec);
        if (ec) throw FileError(Describe(target, "cannot write", ec));
        TemporaryFile file(std::move(created), std::move(name), target, options.flush);
        if (options.hold) {
            file.file_.Lock(os::File::LockKind::Exclusive, ec);
            // A writer's leftovers are removed by whoever can lock them: one removed
            // between its creation and the lock is made again. Where the file system has
            // no locks, nobody can remove the file either.
            if (!ec && !file.file_.IsNamed(file.path_)) {
                file.file_.Close();
                file.path_.clear();  // the name is gone or someone else's
                continue;
            }
        }
        // A replacement that keeps the old file's permission, and a program file, are
        // given theirs; every other file has what the umask left of `mode`.
        std::optional<os::FileInfo> old;
        if (options.keepMode) old = os::Look(target, true, ec);
        if (old && old->mode) {
            file.file_.SetMode(*old->mode, ec);
            if (ec) file.Fail("cannot write", ec);
        } else if (options.exactMode) {
            file.file_.SetMode(options.mode, ec);
            if (ec) file.Fail("cannot write", ec);
        }
        return file;
    }
}

TemporaryFile TemporaryFile::Beside(const std::filesystem::path& target, Options options,
                                    std::string_view suffix) {
    return Create(target.parent_path(), "." + os::Utf8FromPath(target.filename()) + std::string(suffix),
                  target, options);
}

const std::string& TemporaryFile::Path() const {
    pathText_ = os::Utf8FromPath(path_);
    return pathText_;
}

void TemporaryFile::Fail(const char* what, const std::error_code& err) {
    Discard();
    throw FileError(Describe(target_, what, err));
}

void TemporaryFile::Write(std::string_view bytes) {
    try {
        WriteAll(file_, bytes, target_.string());
    } catch (const FileError&) {
        Discard();
        throw;
    }
}

void TemporaryFile::Close() {
    if (!file_.IsOpen()) return;
    std::error_code ec;
    if (flush_) file_.Flush(ec);
    if (ec) Fail("cannot write", ec);
    file_.Close(ec);
    if (ec) Fail("cannot write", ec);
}

void TemporaryFile::RenameTo(const std::filesystem::path& target) {
    if (path_.empty()) return;
    target_ = target;
    std::error_code ec;
    if (file_.IsOpen() && flush_) file_.Flush(ec);
    if (ec) Fail("cannot write", ec);
    // Renamed while still open: a held file stays its writer's until it has its final
    // name, so another run's clean-up can never take it between the close and the rename.
    os::Replace(path_, target, ec);
    if (ec) Fail("cannot replace", ec);
    path_.clear();
    // The bytes are on the disk already; a close that fails now loses nothing.
    file_.Close();
}

bool TemporaryFile::LinkTo(const std::filesystem::path& target) {
    if (path_.empty()) return false;
    target_ = target;
    std::error_code ec;
    if (file_.IsOpen() && flush_) file_.Flush(ec);
    if (ec) Fail("cannot write", ec);
    switch (os::Link(path_, target, ec)) {
        case os::LinkOutcome::Linked:
            Discard();  // the file lives on under its final name
            return true;
        case os::LinkOutcome::Taken:
            Discard();
            return false;
        case os::LinkOutcome::Unsupported:
            // A file system without hard links (FAT on a stick with a portable copy): the
            // name is taken by a rename while it is free, which only a lock held by
            // every writer of the name makes safe.
            if (os::Look(target, false, ec)) {
                Discard();
                return false;
            }
            RenameTo(target);
            return true;
        case os::LinkOutcome::Failed:
            break;
    }
    Fail("cannot write", ec);
}

void TemporaryFile::Discard() {
    file_.Close();
    if (!path_.empty()) os::Remove(path_);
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

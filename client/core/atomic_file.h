#pragma once
// Whole-file reads and writes of lasting data. A write goes to a temporary file in the
// same folder, is flushed to the disk and renamed over the old file, so a crash or a full
// disk leaves the old file or the new one, never half of one.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "client/os/file.h"

namespace orufax {

// Throws FileError naming the file.
std::string ReadFileBytes(const std::filesystem::path& path);
// The same, or nullopt when there is no such file (as std::filesystem::exists decides).
std::optional<std::string> ReadFileBytesIfPresent(const std::filesystem::path& path);

// The files of one folder read one after another into one buffer, for a caller that reads
// thousands of small files and is done with each before the next: each file is opened by
// its name in the already open folder, not by a walk of the whole path, and read whole.
class FolderFileReader {
public:
    explicit FolderFileReader(std::filesystem::path folder);
    ~FolderFileReader();
    FolderFileReader(const FolderFileReader&) = delete;
    FolderFileReader& operator=(const FolderFileReader&) = delete;

    // The bytes of the file `name` of the folder, valid until the next call; nullopt when
    // there is no such file. Decides and throws as ReadFileBytesIfPresent.
    std::optional<std::string_view> ReadIfPresent(const std::string& name);
    // The same into the caller's `buffer` (kept between calls, as a reader of many files
    // keeps it): valid while the buffer is.
    std::optional<std::string_view> ReadIfPresent(const std::string& name, std::string& buffer) const;

private:
    std::filesystem::path folder_;
    os::Folder open_;
    std::string buffer_;
};

// Writes all of `bytes` to an open file, going on after short writes and interruptions.
// Throws FileError naming `name`.
void WriteAll(os::File& file, std::string_view bytes, const std::string& name);

// A new file under a temporary name, written and then renamed over its final name, so
// that no one ever sees half of it: the one way every file of the program is replaced.
// Dropped before RenameTo, it is closed and removed. It is never inherited (close-on-exec),
// so a program started meanwhile by another thread never holds it open for writing.
class TemporaryFile {
public:
    struct Options {
        // Permission of the new file, less what the user's umask takes away: a copy in a
        // folder others can see keeps the privacy its user chose.
        unsigned mode = 0644;
        bool keepMode = false;  // an existing final file keeps its own permission
        // `mode` exactly, whatever the umask: a program file that must stay as written.
        bool exactMode = false;
        bool flush = true;  // flushed to the disk before it is closed
        // A lock (os::File::Lock) held until the file is closed, for a writer whose leftovers a later
        // run removes only when nobody holds them (see RemoveLeftDownloads).
        bool hold = false;
    };
    // The file `folder` / `prefix` + six letters or digits. `target` is the final name,
    // for the permission to keep and for messages. Throws FileError naming `target`.
    static TemporaryFile Create(const std::filesystem::path& folder, std::string_view prefix,
                                const std::filesystem::path& target, Options options);
    // "." + the final name + `suffix` + six letters or digits, beside it.
    static TemporaryFile Beside(const std::filesystem::path& target, Options options,
                                std::string_view suffix = ".");

    TemporaryFile(TemporaryFile&& other) noexcept;
    TemporaryFile& operator=(TemporaryFile&&) = delete;
    TemporaryFile(const TemporaryFile&) = delete;
    ~TemporaryFile() { Discard(); }

    os::NativeFile Fd() const { return file_.Native(); }
    os::File& Opened() { return file_; }
    // The temporary file's path (UTF-8); empty once renamed, discarded or moved from.
    const std::string& Path() const;
    // Throws FileError naming the final file.
    void Write(std::string_view bytes);
    // Flushed (when the options say so) and closed; throws FileError naming the final
    // file, and the temporary file is gone then.
    void Close();
    // Closes the file if it is open, then gives it the name `target`; throws FileError
    // ("cannot replace"), and the temporary file is gone then.
    void RenameTo(const std::filesystem::path& target);
    // Gives the file the name `target` only when no file has that name yet; false when
    // one has (that file is left as it is). The temporary file is gone either way. Throws
    // FileError for any other failure. Where the file system has no hard links the name
    // is checked, then renamed to: a caller that must never replace holds a lock there.
    bool LinkTo(const std::filesystem::path& target);
    // Closed and removed (nothing when it has been renamed).
    void Discard();

private:
    TemporaryFile(os::File file, std::filesystem::path path, std::filesystem::path target, bool flush);
    [[noreturn]] void Fail(const char* what, const std::error_code& err);
    os::File file_;
    std::filesystem::path path_;  // empty once renamed, discarded or moved from
    mutable std::string pathText_;
    std::filesystem::path target_;
    bool flush_ = true;
};

// `mode` is the permission of a newly created file; an existing file keeps its own.
void WriteFileAtomic(const std::filesystem::path& path, std::string_view bytes, unsigned mode = 0644);

// What a writer killed halfway left of its temporary files beside `file` (the names
// PreparedFile gives them, "." + file name + "." + six letters or digits) is removed.
// Only for a caller holding the lock that every writer of `file` holds while its
// temporary file exists: then none of them belongs to a living writer. A file that
// cannot be removed stays; the write that follows does not depend on it.
void RemoveLeftTemporaries(const std::filesystem::path& file);
// The same for temporary files named `prefix` + six letters or digits in `folder`.
void RemoveLeftTemporaries(const std::filesystem::path& folder, std::string_view prefix);

// Downloads (".<name>.part-" + six letters or digits) whose writer has ended without
// renaming them are removed from `folder`. A living downloader holds a lock on its file
// (TemporaryFile with `hold`), so a file that can be locked has none.
void RemoveLeftDownloads(const std::filesystem::path& folder);

// A whole-file write of a file that downloads replace too (a report file): the content
// goes to a held partial file (TemporaryFile with `hold`), flushed, and is renamed over `path`.
// Such files take no lock between their writers, so this is what lets the next writer
// clear what a killed one left (RemoveLeftDownloads). `mode` as for WriteFileAtomic.
// Throws FileError naming the file.
void WriteFileAsDownload(const std::filesystem::path& path, std::string_view bytes, unsigned mode = 0644);

// The same replacement in two steps, for a caller that replaces two files together:
// Write puts the new content, flushed to the disk, under a temporary name beside the
// file; Commit renames it over the file. Dropped before Commit, it removes the temporary
// file and the old file stays as it was. Both throw FileError naming the file.
class PreparedFile {
public:
    static PreparedFile Write(const std::filesystem::path& path, std::string_view bytes,
                              unsigned mode = 0644);
    void Commit();

    PreparedFile(PreparedFile&& other) noexcept;
    PreparedFile& operator=(PreparedFile&&) = delete;
    PreparedFile(const PreparedFile&) = delete;
    ~PreparedFile();

private:
    PreparedFile(std::filesystem::path path, TemporaryFile file);
    std::filesystem::path path_;
    TemporaryFile file_;
};

}  // namespace orufax

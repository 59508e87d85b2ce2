#pragma once
// Whole-file reads and writes of lasting data. A write goes to a temporary file in the
// same folder, is flushed to the disk and renamed over the old file, so a crash or a full
// disk leaves the old file or the new one, never half of one.
#include <filesystem>
#include <string>
#include <string_view>

namespace orufax {

// Throws FileError naming the file.
std::string ReadFileBytes(const std::filesystem::path& path);

// Writes all of `bytes` to an open file, going on after short writes and interruptions.
// Throws FileError naming `name`.
void WriteAll(int fd, std::string_view bytes, const std::string& name);

// `mode` is the permission of a newly created file; an existing file keeps its own.
void WriteFileAtomic(const std::filesystem::path& path, std::string_view bytes,
                     unsigned mode = 0644);

// The same replacement in two steps, for a caller that replaces two files together:
// Write puts the new content, flushed to the disk, under a temporary name beside the
// file; Commit renames it over the file. Dropped before Commit, it removes the temporary
// file and the old file stays as it was. Both throw FileError naming the file.
// What a writer killed halfway left of its temporary files beside `file` (the names
// PreparedFile gives them, "." + file name + "." + six letters or digits) is removed.
// Only for a caller holding the lock that every writer of `file` holds while its
// temporary file exists: then none of them belongs to a living writer. A file that
// cannot be removed stays; the write that follows does not depend on it.
void RemoveLeftTemporaries(const std::filesystem::path& file);
// The same for temporary files named `prefix` + six letters or digits in `folder`.
void RemoveLeftTemporaries(const std::filesystem::path& folder, std::string_view prefix);

// Downloads (".<name>.part-" + six letters or digits) whose writer has ended without
// renaming them are removed from `folder`. A living downloader holds an flock on its file
// (see CreateHeldPart), so a file that can be locked has none.
void RemoveLeftDownloads(const std::filesystem::path& folder);

// Makes the partial file of a download to `target` (".<name>.part-" + six letters or
// digits, beside it) and takes an flock on it that lasts while the descriptor is open, so
// that RemoveLeftDownloads never takes the file of a living writer. Returns the open
// descriptor and puts the file's name into `name`; -1 with errno set when no file can be
// made. On a file system without flock the file is made unlocked (nobody can remove it
// there either).
int CreateHeldPart(const std::filesystem::path& target, std::string& name);

// A whole-file write of a file that downloads replace too (a report file): the content
// goes to a partial file made by CreateHeldPart, flushed, and is renamed over `path`.
// Such files take no lock between their writers, so this is what lets the next writer
// clear what a killed one left (RemoveLeftDownloads). `mode` as for WriteFileAtomic.
// Throws FileError naming the file.
void WriteFileAsDownload(const std::filesystem::path& path, std::string_view bytes, unsigned mode = 0644);

class PreparedFile {
public:
    static PreparedFile Write(const std::filesystem::path& path, std::string_view bytes, unsigned mode = 0644);
    void Commit();

    PreparedFile(PreparedFile&& other) noexcept;
    PreparedFile& operator=(PreparedFile&&) = delete;
    PreparedFile(const PreparedFile&) = delete;
    ~PreparedFile();

private:
    PreparedFile(std::filesystem::path path, std::string temporary);
    std::filesystem::path path_;
    std::string temporary_;  // empty once committed or moved from
};

}  // namespace orufax

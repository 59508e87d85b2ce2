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

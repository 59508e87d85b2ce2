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

}  // namespace orufax

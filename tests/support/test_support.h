#pragma once
// Helpers shared by the test programs.
#include <filesystem>
#include <string>
#include <string_view>

namespace orufax::test {

// A fresh folder under the system's temporary folder, removed when the object dies.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(std::string_view name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

// UTF-8 source text to CP949 bytes, for fixtures written in the test source.
std::string K(std::string_view utf8);

void WriteBytes(const std::filesystem::path& path, std::string_view bytes);
std::string ReadBytes(const std::filesystem::path& path);

}  // namespace orufax::test

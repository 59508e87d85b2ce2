#pragma once
// Paths and the program's texts: the program holds every text that is not data as UTF-8,
// paths included, on every system. A path is made from such a text, and turned into one,
// only here: POSIX names are bytes (UTF-8 on the systems we run on) and pass as they are;
// Windows names are UTF-16, and the standard library's own conversion of a narrow text
// takes it in the C library's code page there, not as UTF-8.
#include <filesystem>
#include <string>
#include <string_view>

namespace orufax::os {

inline std::filesystem::path PathFromUtf8(std::string_view utf8) {
    return std::filesystem::path(
        std::u8string_view(reinterpret_cast<const char8_t*>(utf8.data()), utf8.size()));
}

inline std::string Utf8FromPath(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return std::string(reinterpret_cast<const char*>(text.data()), text.size());
}

}  // namespace orufax::os

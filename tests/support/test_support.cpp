/*
 * TempDir creates a uniquely named folder under the system temporary folder and, on destruction,
 * removes it with all its contents, ignoring errors. K converts UTF-8 source text to CP949 for
 * fixtures. WriteBytes and ReadBytes move raw bytes to and from files.
 */
#include "tests/support/test_support.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>
#include <vector>

#include "client/core/codec.h"

namespace orufax::test {

TempDir::TempDir() {
#ifdef _WIN32
    // No mkdtemp: a random name, made only when it is free.
    std::random_device random;
    // create_directory returns false when the name already exists, so a folder is only taken if
    // this call created it. After 100 clashes the constructor gives up and throws.
    for (int attempt = 0; attempt < 100 && path_.empty(); ++attempt) {
        const auto candidate =
            std::filesystem::temp_directory_path() / ("orufax-test-" + std::to_string(random()));
        if (std::filesystem::create_directory(candidate)) path_ = candidate;
    }
    if (path_.empty()) throw std::runtime_error("cannot create a temporary folder");
#else
    std::string tmpl = (std::filesystem::temp_directory_path() / "orufax-test-XXXXXX").string();
    // mkdtemp replaces the XXXXXX in place, so it needs a writable, NUL-terminated buffer.
    std::vector<char> buf(tmpl.begin(), tmpl.end());
    buf.push_back('\0');
    if (!::mkdtemp(buf.data())) throw std::runtime_error("cannot create a temporary folder");
    path_ = buf.data();
#endif
}

TempDir::~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

std::string K(std::string_view utf8) { return Utf8ToCp949(utf8); }

void WriteBytes(const std::filesystem::path& path, std::string_view bytes) {
    // Missing parent folders are created. Binary mode with trunc writes exactly these bytes over
    // any existing file.
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write fixture " + path.string());
}

std::string ReadBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path.string());
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

}  // namespace orufax::test

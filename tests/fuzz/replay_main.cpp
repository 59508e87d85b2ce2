// Replays every file of a corpus folder through a fuzz entry point, so that the crashes
// a fuzzer once found stay fixed in ordinary builds. A corpus folder that is missing,
// unreadable or empty fails the replay: a replay of nothing would pass unseen.
#include <cstdint>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s CORPUS-FOLDER...\n", argv[0]);
        return 2;
    }
    int total = 0;
    for (int i = 1; i < argc; ++i) {
        const std::filesystem::path root(argv[i]);
        std::error_code ec;
        if (!std::filesystem::is_directory(root, ec)) {
            std::fprintf(stderr, "corpus folder %s: %s\n", root.c_str(),
                         ec ? ec.message().c_str() : "missing or not a folder");
            return 1;
        }
        int files = 0;
        try {
            for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
                if (!entry.is_regular_file()) continue;
                std::ifstream in(entry.path(), std::ios::binary);
                std::vector<char> bytes((std::istreambuf_iterator<char>(in)),
                                        std::istreambuf_iterator<char>());
                if (!in.eof() && in.fail()) {
                    std::fprintf(stderr, "corpus file %s cannot be read\n", entry.path().c_str());
                    return 1;
                }
                LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
                ++files;
            }
        } catch (const std::filesystem::filesystem_error& e) {
            std::fprintf(stderr, "corpus folder %s: %s\n", root.c_str(), e.what());
            return 1;
        }
        if (files == 0) {
            std::fprintf(stderr, "corpus folder %s holds no input\n", root.c_str());
            return 1;
        }
        total += files;
    }
    std::printf("replayed %d inputs\n", total);
    return 0;
}

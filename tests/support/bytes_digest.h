#pragma once
// A content digest for tests of the logic without the platform's hash: FNV-1a of the
// file's bytes, in hex. Equal bytes give equal digests; the file's name plays no part.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

#include "client/submit/duplicate_guard.h"
#include "tests/support/test_support.h"

namespace orufax::test {

class BytesDigest : public submit::ContentDigest {
public:
    int reads = 0;  // files digested so far
    std::string OfFile(const std::filesystem::path& file) override {
        ++reads;
        std::uint64_t h = 1469598103934665603ull;
        for (unsigned char c : ReadBytes(file)) h = (h ^ c) * 1099511628211ull;
        char hex[17];
        std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(h));
        return hex;
    }
};

}  // namespace orufax::test

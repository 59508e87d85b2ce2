#pragma once
// The content digest of the duplicate check: SHA-256 (libsodium) of a file's bytes, read a
// block at a time, so that a large submission file is never held whole.
#include "client/submit/duplicate_guard.h"

namespace orufax::net {

class Sha256FileDigest : public submit::ContentDigest {
public:
    std::string OfFile(const std::filesystem::path& file) override;
};

}  // namespace orufax::net

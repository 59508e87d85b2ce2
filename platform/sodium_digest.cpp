/*
 * Computes a file's SHA-256 as lowercase hex by streaming it through libsodium in 64 KiB reads, so
 * memory use stays fixed whatever the file's size.
 */
#include "platform/sodium_digest.h"

#include <fcntl.h>
#include <sodium.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>

#include "client/core/errors.h"

namespace orufax::net {

namespace {

[[noreturn]] void Fail(const std::filesystem::path& file, int err) {
    throw FileError("전송 파일을 읽지 못했습니다.", file.string() + ": " + std::strerror(err));
}

}  // namespace

std::string Sha256FileDigest::OfFile(const std::filesystem::path& file) {
    // sodium_init may be called again after a first success; only a negative result means the
    // library cannot be used.
    if (sodium_init() < 0) throw Error("the cryptography library could not start");
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) Fail(file, errno);
    crypto_hash_sha256_state state;
    crypto_hash_sha256_init(&state);
    std::array<unsigned char, 64 * 1024> block{};
    for (;;) {
        const ssize_t n = ::read(fd, block.data(), block.size());
        if (n == 0) break;
        if (n < 0) {
            // A read cut short by a signal is retried, not reported as a failure.
            if (errno == EINTR) continue;
            // errno is saved first because close may overwrite it.
            const int err = errno;
            ::close(fd);
            Fail(file, err);
        }
        crypto_hash_sha256_update(&state, block.data(), static_cast<unsigned long long>(n));
    }
    ::close(fd);
    std::array<unsigned char, crypto_hash_sha256_BYTES> digest{};
    crypto_hash_sha256_final(&state, digest.data());
    std::array<char, crypto_hash_sha256_BYTES * 2 + 1> hex{};
    sodium_bin2hex(hex.data(), hex.size(), digest.data(), digest.size());
    // The hex buffer ends in a NUL; the string takes only the 64 hex characters of the 32-byte
    // digest.
    return std::string(hex.data(), crypto_hash_sha256_BYTES * 2);
}

}  // namespace orufax::net

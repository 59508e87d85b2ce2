#pragma once
// Password protection for the settings store: libsodium secretbox under a per-user key.
// The key lives in the desktop keyring (Secret Service, through libsecret) when a session
// bus offers one, else in a key file readable only by the user.
#include <filesystem>
#include <string>

#include "client/core/secrets.h"

namespace orufax {

class SodiumSecrets : public SecretProtector {
public:
    // `key_file` is used where no keyring answers; it is created with mode 0600.
    explicit SodiumSecrets(std::filesystem::path key_file, bool try_keyring = true);

    std::string Protect(std::string_view plain) override;
    std::string Reveal(std::string_view stored) override;

private:
    const std::string& Key();  // loads or creates the key on first use

    std::filesystem::path key_file_;
    bool try_keyring_;
    std::string key_;
};

// The key file that belongs to a settings store file: beside it, named "<store>.key".
std::filesystem::path KeyFileFor(const std::filesystem::path& storePath);

}  // namespace orufax

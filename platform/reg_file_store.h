#pragma once
// The settings store on Linux: one UTF-8 text file in the ".reg" export syntax, shared
// by OruFax, Notice and orufax-cli. Updates are serialised by a lock file beside it and
// written atomically; a malformed file is refused, never overwritten.
#include <filesystem>
#include <functional>
#include <optional>

#include "client/core/registry.h"

namespace orufax {

// $ORUFAX_REGISTRY when set, else $XDG_CONFIG_HOME (or ~/.config) / "orufax/registry.reg".
std::filesystem::path DefaultRegistryPath();

// The key Notice reads its proxy settings from (OruFax's own is kSettingsKey in settings.h).
inline constexpr const char* kLumoFaxKey = "HKEY_LOCAL_MACHINE\\Software\\Solvane Systems\\LumoFax";

class RegFileStore : public RegistryStore {
public:
    explicit RegFileStore(std::filesystem::path path, int lock_timeout_ms = 5000);

    std::optional<RegValues> ReadKey(std::string_view key) override;
    void WriteValues(std::string_view key, const RegValues& values) override;
    // One read-modify-write under one lock: `change` gets the key's values (nullopt when
    // the key does not exist) and returns the values to set; nothing is written when it
    // returns nullopt or throws.
    void UpdateKey(std::string_view key,
                   const std::function<std::optional<RegValues>(const std::optional<RegValues>&)>& change);

    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
    int lock_timeout_ms_;
};

}  // namespace orufax

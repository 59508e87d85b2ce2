/*
 * Keeps settings in one file of the .reg syntax at the path DefaultRegistryPath picks. ReadKey
 * parses the whole file under a shared lock and looks the key up. UpdateKey holds an exclusive
 * lock for its whole read-modify-write: it loads the document, lets the caller's function compute
 * the new values, merges them into the key by name, writes the full document with regfile::Write
 * and replaces the file in one step. Locking, reading, parsing, encoding and writing failures all
 * reach the caller as RegistryError.
 */
#include "platform/reg_file_store.h"

#include <chrono>
#include <cstdlib>
#include <optional>

#include "client/core/atomic_file.h"
#include "client/core/errors.h"
#include "client/core/file_lock.h"
#include "platform/reg_file.h"

namespace orufax {

std::filesystem::path DefaultRegistryPath() {
    // An empty ORUFAX_REGISTRY counts as unset.
    if (const char* env = std::getenv("ORUFAX_REGISTRY"); env && *env) return env;
    std::filesystem::path base;
    // XDG_CONFIG_HOME counts only when absolute; with HOME=/home/a the result is
    // /home/a/.config/orufax/registry.reg.
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg && xdg[0] == '/') {
        base = xdg;
    } else if (const char* home = std::getenv("HOME"); home && *home) {
        base = std::filesystem::path(home) / ".config";
    } else {
        base = std::filesystem::current_path();
    }
    return base / "orufax" / "registry.reg";
}

namespace {

// Holds the lock file beside the store for one read-modify-write. The store itself is
// replaced by rename, so the lock cannot live on it.
class StoreLock {
public:
    StoreLock(const std::filesystem::path& store, int timeoutMs, bool exclusive) {
        try {
            // The lock file is created with mode 0600, and lock_ keeps it for this object's
            // lifetime.
            lock_.emplace(FileLock::Beside(store), "설정 저장소 " + store.string(),
                          std::chrono::milliseconds(timeoutMs),
                          exclusive ? FileLock::Kind::Exclusive : FileLock::Kind::Shared, FileLock::Pause{},
                          0600);
            // A store write killed halfway left its temporary file; no writer is living now.
            if (exclusive) RemoveLeftTemporaries(store);
        } catch (const LockError& e) {
            // A read-only folder: reading still works without the lock.
            if (!exclusive && !e.TimedOut()) return;
            throw RegistryError(e.what());
        }
    }

private:
    std::optional<FileLock> lock_;
};

// nullopt: the file does not exist yet.
std::optional<regfile::Document> LoadDocument(const std::filesystem::path& path) {
    std::error_code ec;
    // An error while checking counts as a missing file.
    if (!std::filesystem::exists(path, ec)) return std::nullopt;
    std::string bytes;
    try {
        bytes = ReadFileBytes(path);
    } catch (const FileError& e) {
        throw RegistryError(std::string("cannot read the settings store: ") + e.what());
    }
    try {
        return regfile::Parse(bytes);
    } catch (const RegistryError& e) {
        // Parse errors keep their line number and add the path; nothing here writes to the file.
        throw RegistryError("the settings store " + path.string() + " is damaged, " + e.what() +
                            "; it is left unchanged");
    }
}

}  // namespace

RegFileStore::RegFileStore(std::filesystem::path path, int lock_timeout_ms)
    : path_(std::move(path)), lock_timeout_ms_(lock_timeout_ms) {}

std::optional<RegValues> RegFileStore::ReadKey(std::string_view key) {
    // Both a missing file and a missing key give nullopt.
    StoreLock lock(path_, lock_timeout_ms_, false);
    auto doc = LoadDocument(path_);
    if (!doc) return std::nullopt;
    for (const auto& k : doc->keys)
        if (regfile::SameKeyName(k.name, key)) return k.values;
    return std::nullopt;
}

void RegFileStore::WriteValues(std::string_view key, const RegValues& values) {
    // Values are merged by name, not replaced wholesale: names absent from `values` keep their old
    // values.
    UpdateKey(key, [&](const std::optional<RegValues>&) { return std::optional<RegValues>(values); });
}

void RegFileStore::UpdateKey(
    std::string_view key,
    const std::function<std::optional<RegValues>(const std::optional<RegValues>&)>& change) {
    std::error_code ec;
    // The folder is made before locking, since the lock file lives beside the store; an error here
    // shows up later at the lock or the write.
    if (!path_.parent_path().empty()) std::filesystem::create_directories(path_.parent_path(), ec);
    StoreLock lock(path_, lock_timeout_ms_, true);
    regfile::Document doc = LoadDocument(path_).value_or(regfile::Document{});
    regfile::Key* target = nullptr;
    // When the document holds the key twice, the last entry is the one changed.
    for (auto& k : doc.keys)
        if (regfile::SameKeyName(k.name, key)) target = &k;
    const std::optional<RegValues> changed =
        change(target ? std::optional<RegValues>(target->values) : std::nullopt);
    // Returning before any write leaves the file exactly as it was.
    if (!changed) return;
    const RegValues& values = *changed;
    if (!target) {
        doc.keys.push_back({std::string(key), {}});
        target = &doc.keys.back();
    }
    // Each given value replaces one of the same name or is appended at the end of the key.
    for (const auto& [name, value] : values) {
        bool replaced = false;
        for (auto& [n, v] : target->values)
            if (regfile::SameKeyName(n, name)) {
                v = value;
                replaced = true;
            }
        if (!replaced) target->values.emplace_back(name, value);
    }
    std::string text;
    try {
        text = regfile::Write(doc);
    } catch (const EncodingError& e) {
        throw RegistryError(std::string("cannot write the settings store: ") + e.what());
    }
    try {
        // The whole document replaces the file at once, with mode 0600.
        WriteFileAtomic(path_, text, 0600);
    } catch (const FileError& e) {
        throw RegistryError(std::string("cannot write the settings store: ") + e.what());
    }
}

}  // namespace orufax

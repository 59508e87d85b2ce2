#include "platform/sodium_secrets.h"

#include <sodium.h>

#include <chrono>
#include <cstdlib>
#include <mutex>
#include <optional>

#include "client/core/atomic_file.h"
#include "client/core/errors.h"
#include "client/core/file_lock.h"

#ifdef ORUFAX_HAVE_LIBSECRET
#include <dlfcn.h>
#include <libsecret/secret.h>
#endif

namespace orufax {

namespace {

void InitSodium() {
    static std::once_flag once;
    std::call_once(once, [] {
        if (sodium_init() < 0) throw SecretError("the cryptography library could not start");
    });
}

std::string ToBase64(const unsigned char* data, std::size_t len) {
    std::string out(sodium_base64_ENCODED_LEN(len, sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(out.data(), out.size(), data, len, sodium_base64_VARIANT_ORIGINAL);
    out.resize(std::char_traits<char>::length(out.c_str()));
    return out;
}

bool FromBase64(std::string_view text, std::string& out) {
    out.assign(text.size(), '\0');
    std::size_t len = 0;
    if (sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(), text.size(),
                          nullptr, &len, nullptr, sodium_base64_VARIANT_ORIGINAL) != 0)
        return false;
    out.resize(len);
    return true;
}

#ifdef ORUFAX_HAVE_LIBSECRET
const SecretSchema* KeySchema() {
    static const SecretSchema schema = {
        "org.orufax.SettingsKey",
        SECRET_SCHEMA_NONE,
        {{"store", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
        0,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr};
    return &schema;
}

// The four calls the keyring needs, from libsecret loaded on first use (see the build
// file); all null when it cannot be loaded, which counts as no keyring answering.
struct SecretLibrary {
    decltype(&secret_password_lookup_sync) lookup = nullptr;
    decltype(&secret_password_store_sync) store = nullptr;
    decltype(&secret_password_free) free = nullptr;
    decltype(&g_error_free) errorFree = nullptr;

    SecretLibrary() {
        void* handle = ::dlopen(ORUFAX_LIBSECRET_SONAME, RTLD_NOW | RTLD_LOCAL);
        if (!handle) return;
        auto* l = reinterpret_cast<decltype(lookup)>(::dlsym(handle, "secret_password_lookup_sync"));
        auto* s = reinterpret_cast<decltype(store)>(::dlsym(handle, "secret_password_store_sync"));
        auto* f = reinterpret_cast<decltype(free)>(::dlsym(handle, "secret_password_free"));
        // GLib's, found through libsecret's own dependencies.
        auto* e = reinterpret_cast<decltype(errorFree)>(::dlsym(handle, "g_error_free"));
        if (l && s && f && e) lookup = l, store = s, free = f, errorFree = e;
    }
    bool loaded() const { return lookup != nullptr; }
};

const SecretLibrary& Secret() {
    static const SecretLibrary library;  // loaded once, by whichever thread comes first
    return library;
}

// The key from the keyring, creating it there when missing; empty when no keyring
// answers (no session bus, libsecret missing, no Secret Service running, locked and
// refused).
std::string KeyringKey(const std::string& storeId) {
    const char* bus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    if (!bus || !*bus) return {};
    const SecretLibrary& secret = Secret();
    if (!secret.loaded()) return {};
    GError* error = nullptr;
    gchar* found = secret.lookup(KeySchema(), nullptr, &error, "store", storeId.c_str(), nullptr);
    if (error) {
        secret.errorFree(error);
        return {};
    }
    std::string key;
    if (found) {
        std::string decoded;
        if (FromBase64(found, decoded) && decoded.size() == crypto_secretbox_KEYBYTES) key = decoded;
        secret.free(found);
        if (!key.empty()) return key;
    }
    key.assign(crypto_secretbox_KEYBYTES, '\0');
    crypto_secretbox_keygen(reinterpret_cast<unsigned char*>(key.data()));
    std::string encoded = ToBase64(reinterpret_cast<const unsigned char*>(key.data()), key.size());
    gboolean ok = secret.store(KeySchema(), SECRET_COLLECTION_DEFAULT, "OruFax settings key", encoded.c_str(),
                               nullptr, &error, "store", storeId.c_str(), nullptr);
    if (error) {
        secret.errorFree(error);
        return {};
    }
    return ok ? key : std::string();
}
#endif

}  // namespace

std::filesystem::path KeyFileFor(const std::filesystem::path& storePath) {
    std::filesystem::path p = storePath;
    p += ".key";
    return p;
}

SodiumSecrets::SodiumSecrets(std::filesystem::path key_file, bool try_keyring)
    : key_file_(std::move(key_file)), try_keyring_(try_keyring) {}

namespace {

// The key in a key file, or empty when there is no such file.
std::string KeyFromFile(const std::filesystem::path& key_file) {
    std::optional<std::string> text;
    try {
        text = ReadFileBytesIfPresent(key_file);
    } catch (const FileError& e) {
        throw SecretError(e.what());
    }
    if (!text) return {};
    while (!text->empty() && (text->back() == '\n' || text->back() == '\r')) text->pop_back();
    std::string decoded;
    if (!FromBase64(*text, decoded) || decoded.size() != crypto_secretbox_KEYBYTES)
        throw SecretError("the key file " + key_file.string() + " is damaged");
    return decoded;
}

// How long a first use waits for another program making the key at the same moment.
constexpr std::chrono::seconds kKeyLockWait{10};

}  // namespace

const std::string& SodiumSecrets::Key() {
    if (!key_.empty()) return key_;
    InitSodium();
    // An existing key file wins, so values protected without a keyring stay readable
    // when a keyring appears later.
    key_ = KeyFromFile(key_file_);
    if (!key_.empty()) return key_;

    // The key is made once: the settings window and orufax-cli saving for the first time
    // at the same moment must not each make one, or the password that one of them
    // protected could never be opened again. Whoever holds this lock makes it; the other
    // finds it made.
    std::error_code ec;
    if (!key_file_.parent_path().empty()) std::filesystem::create_directories(key_file_.parent_path(), ec);
    std::optional<FileLock> lock;
    try {
        lock.emplace(FileLock::Beside(key_file_), "비밀번호 열쇠 " + key_file_.string(), kKeyLockWait,
                     FileLock::Kind::Exclusive, FileLock::Pause{}, 0600);
    } catch (const LockError& e) {
        // Where the lock cannot be had the file is still made at most once (below).
        if (e.TimedOut()) throw SecretError(e.what());
    }
    key_ = KeyFromFile(key_file_);
    if (!key_.empty()) return key_;
    // What a first use killed halfway left; no living one has a file there now.
    if (lock) RemoveLeftTemporaries(key_file_);
#ifdef ORUFAX_HAVE_LIBSECRET
    if (try_keyring_) {
        key_ = KeyringKey(std::filesystem::absolute(key_file_, ec).string());
        if (!key_.empty()) return key_;
    }
#endif
    std::string key(crypto_secretbox_KEYBYTES, '\0');
    crypto_secretbox_keygen(reinterpret_cast<unsigned char*>(key.data()));
    try {
        // Linked, never renamed, to its name: a key file that another program made
        // meanwhile stays, and its key is the one used.
        TemporaryFile file = TemporaryFile::Beside(key_file_, {.mode = 0600, .exactMode = true});
        file.Write(ToBase64(reinterpret_cast<const unsigned char*>(key.data()), key.size()) + "\n");
        if (!file.LinkTo(key_file_)) {
            key_ = KeyFromFile(key_file_);
            if (key_.empty()) throw SecretError("the key file " + key_file_.string() + " vanished");
            return key_;
        }
    } catch (const FileError& e) {
        throw SecretError(std::string("cannot keep the password key: ") + e.what());
    }
    key_ = key;
    return key_;
}

std::string SodiumSecrets::Protect(std::string_view plain) {
    const std::string& key = Key();
    std::string box(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES + plain.size(), '\0');
    auto* nonce = reinterpret_cast<unsigned char*>(box.data());
    randombytes_buf(nonce, crypto_secretbox_NONCEBYTES);
    crypto_secretbox_easy(nonce + crypto_secretbox_NONCEBYTES,
                          reinterpret_cast<const unsigned char*>(plain.data()), plain.size(), nonce,
                          reinterpret_cast<const unsigned char*>(key.data()));
    return std::string(kProtectedMark) + ToBase64(nonce, box.size());
}

std::string SodiumSecrets::Reveal(std::string_view stored) {
    if (!IsProtectedSecret(stored)) return std::string(stored);
    const std::string& key = Key();
    std::string box;
    if (!FromBase64(stored.substr(kProtectedMark.size()), box) ||
        box.size() < crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES)
        throw SecretError("a protected password in the settings store is damaged");
    std::string plain(box.size() - crypto_secretbox_NONCEBYTES - crypto_secretbox_MACBYTES, '\0');
    auto* nonce = reinterpret_cast<const unsigned char*>(box.data());
    if (crypto_secretbox_open_easy(reinterpret_cast<unsigned char*>(plain.data()),
                                   nonce + crypto_secretbox_NONCEBYTES,
                                   box.size() - crypto_secretbox_NONCEBYTES, nonce,
                                   reinterpret_cast<const unsigned char*>(key.data())) != 0)
        throw SecretError("a protected password in the settings store cannot be opened with this user's key");
    return plain;
}

}  // namespace orufax

#pragma once
// The registry-like settings store as the program sees it: keys with named values of
// three kinds. Texts are CP949 bytes, as every text of the program; the store on disk
// may keep them otherwise. Key and value names compare without regard to ASCII case.
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "client/core/errors.h"

namespace orufax {

// The store cannot be read or written (unreadable, malformed, locked, full disk). The
// message names the file and, for a malformed file, the line.
class RegistryError : public Error {
public:
    using Error::Error;
};

struct RegValue {
    enum class Kind {
        Text,        // REG_SZ
        ExpandText,  // REG_EXPAND_SZ
        Number,      // REG_DWORD
        Other,       // any other kind, or a text that CP949 cannot hold: a read error
    };
    Kind kind = Kind::Text;
    std::string text;  // Text / ExpandText: CP949; Other: why it cannot be read
    std::uint32_t number = 0;
    // Other: the value as the store holds it, so that rewriting the store keeps it.
    std::string raw;

    static RegValue Str(std::string t) { return {Kind::Text, std::move(t), 0, {}}; }
    static RegValue Dword(std::uint32_t n) { return {Kind::Number, {}, n, {}}; }
};

using RegValues = std::vector<std::pair<std::string, RegValue>>;

// Key and value names compare without regard to ASCII case.
bool SameRegistryName(std::string_view a, std::string_view b);

// The value named `name` in `values` (ASCII case ignored), or nullptr.
const RegValue* FindValue(const RegValues& values, std::string_view name);

class RegistryStore {
public:
    virtual ~RegistryStore() = default;
    // The key's values in stored order; nullopt when the key does not exist.
    virtual std::optional<RegValues> ReadKey(std::string_view key) = 0;
    // Creates the key when needed and sets the values (others of the key stay), as one
    // atomic update of the store.
    virtual void WriteValues(std::string_view key, const RegValues& values) = 0;
};

}  // namespace orufax

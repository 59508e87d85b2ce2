#pragma once
// Parsing and writing of the ".reg" export syntax (UTF-8 text), without file access.
#include <string>
#include <string_view>
#include <vector>

#include "client/core/registry.h"

namespace orufax::regfile {

struct Key {
    std::string name;  // as written between the brackets
    RegValues values;  // texts already CP949
};

struct Document {
    std::vector<Key> keys;
};

// Throws RegistryError("line N: ...") on anything that is not the export syntax.
Document Parse(std::string_view utf8);
// Throws EncodingError when a text cannot be written.
std::string Write(const Document& doc);

bool SameKeyName(std::string_view a, std::string_view b);

}  // namespace orufax::regfile

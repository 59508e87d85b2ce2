// The settings store file of any bytes: the parser refuses it with its own error or reads
// it, and what it read is written back and read again unchanged (nothing of a readable
// store is lost or altered by a save), the second writing identical to the first.
#include <cstdint>
#include <string>
#include <string_view>

#include "client/core/errors.h"
#include "platform/reg_file.h"
#include "tests/fuzz/fuzz_body.h"

namespace {

using orufax::fuzz::Check;

bool SameValue(const orufax::RegValue& a, const orufax::RegValue& b) {
    if (a.kind != b.kind) return false;
    switch (a.kind) {
        case orufax::RegValue::Kind::Number:
            return a.number == b.number;
        case orufax::RegValue::Kind::Text:
        case orufax::RegValue::Kind::ExpandText:
            return a.text == b.text;
        default:
            return a.raw == b.raw;
    }
}

bool SameDocument(const orufax::regfile::Document& a, const orufax::regfile::Document& b) {
    if (a.keys.size() != b.keys.size()) return false;
    for (std::size_t k = 0; k < a.keys.size(); ++k) {
        const auto& x = a.keys[k];
        const auto& y = b.keys[k];
        if (x.name != y.name || x.values.size() != y.values.size()) return false;
        for (std::size_t v = 0; v < x.values.size(); ++v)
            if (x.values[v].first != y.values[v].first || !SameValue(x.values[v].second, y.values[v].second))
                return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    orufax::regfile::Document doc;
    try {
        doc = orufax::regfile::Parse(text);
    } catch (const orufax::RegistryError& e) {
        Check(std::string_view(e.what()).find("line ") != std::string_view::npos, "a refusal names its line");
        return 0;
    }
    std::string written;
    try {
        written = orufax::regfile::Write(doc);
    } catch (const orufax::EncodingError&) {
        return 0;  // a text CP949 cannot hold is refused, not written as something else
    }
    orufax::regfile::Document again;
    try {
        again = orufax::regfile::Parse(written);
    } catch (const orufax::RegistryError& e) {
        std::fprintf(stderr, "%s\n", e.what());
        Check(false, "what the store wrote reads back");
    }
    Check(SameDocument(doc, again), "what the store wrote reads back unchanged");
    Check(orufax::regfile::Write(again) == written, "a second save writes the same bytes");
    return 0;
}

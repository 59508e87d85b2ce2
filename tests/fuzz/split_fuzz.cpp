// Split of the shared text rules on any bytes: the first byte is the delimiter.
#include <cstdint>
#include <cstdio>
#include <string_view>

#include "client/shell/textrules.h"
#include "tests/fuzz/fuzz_body.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const char delimiter = static_cast<char>(data[0]);
    std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
    const auto fields = orufax::Split(text, delimiter);
    std::size_t total = 0;
    for (const auto& f : fields) total += f.size();
    orufax::fuzz::Check(total <= text.size(), "fields hold no more bytes than the text");
    orufax::fuzz::Check(fields.size() <= text.size() + 1, "field count");
    // Trim and DigitsOnly on the same bytes.
    orufax::fuzz::Check(orufax::Trim(text).size() <= text.size(), "trim");
    orufax::fuzz::Check(orufax::DigitsOnly(text).size() <= text.size(), "digits");
    return 0;
}

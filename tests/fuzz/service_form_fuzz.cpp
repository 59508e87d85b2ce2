// The service-form body on any bytes, compared with its plain form: the lines copied
// unchanged, a directory entry from every line that holds "form_", the type code by the
// first line; rejected when the file has no line or a "form_" line has fewer than three
// fields.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tests/fuzz/fuzz_body.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using orufax::fuzz::Check;
    namespace ref = orufax::fuzz::ref;
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const auto got = orufax::fuzz::RunBody(
        bytes, [](orufax::convert::ConversionContext& ctx) { orufax::convert::ConvertServiceForm(ctx); });

    const std::vector<std::string> lines = ref::Lines(bytes);
    bool rejected = lines.empty();
    std::vector<std::string> directory = orufax::fuzz::InitialDirectory();
    for (const auto& line : lines) {
        if (!ref::Contains(line, "form_")) continue;
        const auto fields = ref::Split(line, ',');
        if (fields.size() < 3) {
            rejected = true;
            break;
        }
        ref::Insert(directory, ref::Trim(fields[2]) + "|" + ref::Trim(fields[1]));
    }
    Check(got.has_value() == !rejected, "rejected exactly when the plain rules reject");
    if (rejected) return 0;

    Check(got->completed, "completed");
    Check(got->output == ref::Join(lines), "lines copied unchanged");
    Check(got->directory == directory, "directory entries as the plain rules make them");
    const std::string& first = lines.front();
    const char* code = ref::Contains(first, "form_wonpyo")   ? "WP"
                       : ref::Contains(first, "form_chulha") ? "CH"
                       : ref::Contains(first, "form_daekum") ? "JS"
                                                             : "NO";
    Check(got->typeCode == code, "type code by the first line");
    return 0;
}

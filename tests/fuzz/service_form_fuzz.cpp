// The service-form body on any lines: the output is the input, line by line.
#include <cstdint>
#include <string_view>

#include "tests/fuzz/fuzz_body.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    orufax::fuzz::RunBody(bytes, [bytes](orufax::convert::ConversionContext& ctx) {
        orufax::convert::ConvertServiceForm(ctx);
        orufax::fuzz::Check(ctx.output.Bytes() == orufax::JoinLines(orufax::SplitLines(bytes)), "lines copied unchanged");
        orufax::fuzz::Check(ctx.typeCode.size() == 2, "a two-letter code");
    });
    return 0;
}

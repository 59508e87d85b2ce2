// The text-form body on any lines: the first byte chooses the folder tab 0..6.
#include <cstdint>
#include <string_view>

#include "tests/fuzz/fuzz_body.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const int tab = data[0] % 7;
    std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);
    orufax::fuzz::RunBody(bytes, [tab](orufax::convert::ConversionContext& ctx) {
        orufax::convert::ConvertTextForm(ctx, tab);
        const std::string& out = ctx.output.Bytes();
        if (ctx.completed) {
            orufax::fuzz::Check(out.rfind("dacom,", 0) == 0, "a completed text file starts with a text header");
            orufax::fuzz::Check(out.size() >= 8 && out.compare(out.size() - 8, 8, "<nnnn>\r\n") == 0,
                                "a completed text file ends with a job end");
        } else {
            orufax::fuzz::Check(out.empty(), "nothing is built when no job results");
        }
        orufax::fuzz::Check(ctx.typeCode.empty() == !ctx.subject.has_value(), "a type code only with a subject");
    });
    return 0;
}

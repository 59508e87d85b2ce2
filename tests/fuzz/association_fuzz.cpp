// The association-form body on any lines: the first byte chooses the document type 1..3.
#include <cstdint>
#include <string_view>

#include "tests/fuzz/fuzz_body.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    // The first byte only picks the type, so 7 gives 7 % 3 + 1 = 2, and it is left out of the
    // document bytes.
    const int type = data[0] % 3 + 1;
    std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);
    orufax::fuzz::RunBody(bytes, [type](orufax::convert::ConversionContext& ctx) {
        orufax::convert::ConvertAssociationForm(ctx, type);
        orufax::fuzz::Check(ctx.completed, "association form always completes");
        // Only settlement statements, type 3, are checked to end with the job-end marker and CR
        // LF.
        if (type == 3) {
            const std::string_view out = ctx.output.Bytes();
            orufax::fuzz::Check(out.size() >= 8 && out.compare(out.size() - 8, 8, "<nnnn>\r\n") == 0,
                                "settlement statements end with a job end");
        }
    });
    return 0;
}

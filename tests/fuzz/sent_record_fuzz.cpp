// The record file of sent submissions, as any bytes (a damaged disk, a hand-edited file): each
// line is a record or not, and a record reads back to the line it came from.
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

#include "client/core/textrules.h"
#include "client/submit/sent_digests.h"
#include "tests/fuzz/fuzz_body.h"

using orufax::fuzz::Check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    orufax::ForEachLineView(bytes, [](std::string_view line) {
        const auto record = orufax::submit::ParseSentRecord(line);
        if (!record) return;
        std::string again;
        try {
            again = orufax::submit::SentRecordLine(*record);
        } catch (const std::invalid_argument&) {
            Check(false, "a record that was read cannot be written");
        }
        Check(again == line, "a record reads back to its line");
    });
    return 0;
}

// The notice description of any bytes, against the rule read plainly: the fields of the
// delimited-text rule with "|", the page from field 1, the size from fields 2 and 3 when
// both are decimal integers (an optional sign, then digits) from 0 to the largest side.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "notice/notice_rules.h"
#include "tests/fuzz/fuzz_body.h"

using orufax::fuzz::Check;
namespace ref = orufax::fuzz::ref;

namespace {

std::optional<long long> Decimal(std::string_view t) {
    std::size_t i = 0;
    bool negative = false;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) negative = t[i++] == '-';
    if (i == t.size()) return std::nullopt;
    long long v = 0;
    for (; i < t.size(); ++i) {
        if (t[i] < '0' || t[i] > '9') return std::nullopt;
        if (v > (9223372036854775807LL - (t[i] - '0')) / 10) return std::nullopt;  // beyond the number type
        v = v * 10 + (t[i] - '0');
    }
    return negative ? -v : v;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view d(reinterpret_cast<const char*>(data), size);
    const auto layout = orufax::notice::ParseDescription(d);
    const auto fields = ref::Split(d, '|');
    Check(layout.pageGiven == (fields.size() > 1), "a page field is given when there are two fields");
    Check(layout.page == (fields.size() > 1 ? fields[1] : std::string()), "the page is field 1");
    bool sized = false;
    if (fields.size() > 3) {
        const auto w = Decimal(fields[2]), h = Decimal(fields[3]);
        sized = w && h && *w >= 0 && *h >= 0 && *w <= orufax::notice::kMaxPageSide &&
                *h <= orufax::notice::kMaxPageSide;
        if (sized) {
            Check(layout.width == *w && layout.height == *h, "the size is fields 2 and 3");
        }
    }
    Check(layout.sizeGiven == sized, "a size is given only by two usable fields");
    if (!sized)
        Check(layout.width == orufax::notice::kDefaultPageWidth &&
                  layout.height == orufax::notice::kDefaultPageHeight,
              "otherwise the designed size");
    const auto s = orufax::notice::ComputeWindowSize(layout);
    Check(s.viewWidth == layout.width + 5 && s.viewHeight == layout.height + 4 &&
              s.outerWidth == s.viewWidth && s.outerHeight == s.viewHeight + 70,
          "the window around the page");
    return 0;
}

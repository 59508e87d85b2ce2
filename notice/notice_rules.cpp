#include "notice/notice_rules.h"

#include <chrono>
#include <system_error>
#include <vector>

#include "client/core/atomic_file.h"
#include "client/core/errors.h"
#include "client/core/textrules.h"
#include "client/os/file.h"

namespace orufax::notice {

namespace {

// Nanoseconds rounded half up to whole seconds, the way a file time and the clock are
// both turned into seconds before they are compared.
std::int64_t RoundToSeconds(std::int64_t seconds, std::int64_t nanoseconds) {
    return seconds + (nanoseconds >= 500'000'000 ? 1 : 0);
}

std::string TextValue(const RegValues* values, std::string_view name) {
    if (!values) return {};
    const RegValue* v = FindValue(*values, name);
    if (!v) return {};
    if (v->kind == RegValue::Kind::Text || v->kind == RegValue::Kind::ExpandText) return v->text;
    return {};
}

}  // namespace

std::string BaseAddress(std::string_view downloadHost) {
    std::string base = "http://";
    base.append(downloadHost);
    base.append(kNoticeFolder);
    return base;
}

bool IsForcedMode(int argc, const char* const* argv) {
    if (argc < 2 || argv == nullptr || argv[1] == nullptr) return false;
    return !Trim(argv[1]).empty();
}

std::int64_t NowSeconds() {
    auto since = std::chrono::system_clock::now().time_since_epoch();
    auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(since).count();
    return RoundToSeconds(ns / 1'000'000'000, ns % 1'000'000'000);
}

std::optional<std::int64_t> FlagAgeSeconds(const std::filesystem::path& flagFile, std::int64_t nowSeconds) {
    std::error_code ec;
    const std::optional<os::FileInfo> info = os::Look(flagFile, true, ec);
    if (!info) return std::nullopt;
    std::int64_t modified = RoundToSeconds(info->modifiedSeconds, info->modifiedNanoseconds);
    return nowSeconds - modified;
}

bool DayRuleAllows(const std::filesystem::path& flagFile, std::int64_t nowSeconds) {
    std::optional<std::int64_t> age = FlagAgeSeconds(flagFile, nowSeconds);
    if (!age) return true;
    if (*age <= kDayFlagSeconds) return false;
    std::error_code ignored;
    std::filesystem::remove(flagFile, ignored);
    return true;
}

bool WriteDayFlag(const std::filesystem::path& flagFile) {
    try {
        WriteFileAtomic(flagFile, {});
        return true;
    } catch (const FileError&) {
        // The flag only spares the user a notice; without it the notice comes again.
        return false;
    }
}

NoticeLayout ParseDescription(std::string_view description) {
    NoticeLayout layout;
    std::vector<std::string> fields = Split(description, '|');
    if (fields.size() > 1) {
        layout.page = fields[1];
        layout.pageGiven = true;
    }
    if (fields.size() > 3) {
        const auto w = ParseDecimal(fields[2], 0, kMaxPageSide);
        const auto h = ParseDecimal(fields[3], 0, kMaxPageSide);
        if (w && h) {
            layout.width = static_cast<int>(*w);
            layout.height = static_cast<int>(*h);
            layout.sizeGiven = true;
        }
    }
    return layout;
}

WindowSize ComputeWindowSize(const NoticeLayout& layout) {
    WindowSize s{};
    s.viewWidth = layout.width + 5;
    s.viewHeight = layout.height + 4;
    s.outerWidth = s.viewWidth;
    s.outerHeight = s.viewHeight + 70;
    return s;
}

Decision Decide(bool forced, std::string_view description, const std::filesystem::path& flagFile,
                std::int64_t nowSeconds) {
    if (forced) return Decision::Show;
    if (Trim(description).empty()) return Decision::End;
    unsigned char first = static_cast<unsigned char>(description.front());
    if (first >= 'a' && first <= 'z') first = static_cast<unsigned char>(first - 32);
    if (first != 'Y') return Decision::End;
    // A "Y" alone names nothing to show; decided before the day rule so that such a
    // description does not use up an expired flag. An empty page field names the notice
    // folder itself, and a missing or unusable size is the designed one.
    if (!ParseDescription(description).pageGiven) return Decision::End;
    return DayRuleAllows(flagFile, nowSeconds) ? Decision::Show : Decision::End;
}

ProxyChoice ChooseProxy(const RegValues* values) {
    ProxyChoice choice;
    if (TextValue(values, "UseProxy") != "Y") return choice;
    choice.host = TextValue(values, "ProxyServer");
    if (Trim(choice.host).empty()) {
        choice.host.clear();
        return choice;
    }
    const auto port = ParseDecimal(TextValue(values, "ProxyPort"), 1, 65535);
    if (!port) {
        // Going around a proxy the office asked for would be worse than no notice.
        choice.kind = ProxyChoice::Kind::Unusable;
        return choice;
    }
    choice.kind = ProxyChoice::Kind::Proxy;
    choice.port = static_cast<int>(*port);
    choice.user = TextValue(values, "ProxyUser");
    choice.password = TextValue(values, "ProxyPwd");
    return choice;
}

}  // namespace orufax::notice

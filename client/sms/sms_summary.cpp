/*
 * Builds the pre-send summary of an SMS data file in one pass over its lines, then turns it into
 * UTF-8 text for the page and the message boxes. SummarizeSmsFile fills the counts and lists; the
 * text builders and boxes only read that struct. Numbers are compared with their dashes removed
 * and stay CP949 until text is built, when they are converted for display.
 */
#include "client/sms/sms_summary.h"

#include <algorithm>
#include <unordered_map>

#include "client/core/codec.h"
#include "client/core/textrules.h"
#include "client/sms/sms_rules.h"

namespace orufax::sms {

namespace {

// Serves both the mobile check and the duplicate key, so "010-1234-5678" and "01012345678" count
// as one number; only '-' is dropped, and blanks stay.
std::string WithoutDashes(std::string_view number) {
    std::string out;
    out.reserve(number.size());
    for (char c : number)
        if (c != '-') out += c;
    return out;
}

// Counts in plain decimal, as the question that names them writes them.
std::string Count(std::size_t n) { return std::to_string(n); }

std::string LineText(std::size_t line) { return std::to_string(line) + "행"; }

// "a, b, c 외 N건", at most kSummaryListed entries named; "없음" for none.
template <typename Items, typename Name>
std::string Listed(const Items& items, Name&& name) {
    if (items.empty()) return "없음";
    std::string out;
    const std::size_t shown = std::min(items.size(), kSummaryListed);
    // With 23 items and kSummaryListed of 20, the first 20 are named and " 외 3건" follows.
    for (std::size_t i = 0; i < shown; ++i) out += (i ? ", " : "") + name(items[i]);
    if (items.size() > shown) out += " 외 " + Count(items.size() - shown) + "건";
    return out;
}

}  // namespace

bool IsMobileNumber(std::string_view number) {
    const std::string digits = WithoutDashes(number);
    if (digits.size() != 10 && digits.size() != 11) return false;
    for (char c : digits)
        if (c < '0' || c > '9') return false;
    // Reading digits[1] and digits[2] is in range because the length was already checked to be 10
    // or 11.
    if (digits[0] != '0' || digits[1] != '1') return false;
    const char third = digits[2];
    // For example, "010-1234-5678" gives 11 digits with third digit '0' and passes; "015..."
    // fails, and "02-123-4567" has only 9 digits.
    return third == '0' || third == '1' || (third >= '6' && third <= '9');
}

SmsSummary SummarizeSmsFile(std::string_view bytes) {
    SmsSummary s;
    struct Seen {
        std::size_t firstLine;
        // A view into `bytes`, which outlives the callback, so it stays valid until it is copied
        // into s.repeated.
        std::string_view firstWritten;
        std::size_t repeatedIndex;  // into s.repeated, or npos
    };
    std::unordered_map<std::string, Seen> seen;
    std::size_t lineNo = 0;
    ForEachLineView(bytes, [&](std::string_view line) {
        // Every line is counted, skipped ones included, so reported numbers are file positions.
        ++lineNo;
        const std::vector<std::string_view> pieces = SmsPieces(line);
        if (pieces.size() != 3) return;
        ++s.recipients;
        const std::string_view number = pieces[1], message = pieces[2];
        // Exactly 90 bytes is short and 91 is long; a 2,001-byte message is counted long and also
        // listed in overLong.
        if (message.size() <= kShortMessageBytes)
            ++s.shortMessages;
        else
            ++s.longMessages;
        if (message.size() > kLongMessageBytes) s.overLong.push_back(lineNo);
        if (!IsMobileNumber(number)) s.notMobile.push_back({lineNo, std::string(number)});
        auto [at, added] = seen.try_emplace(WithoutDashes(number), Seen{lineNo, number, std::string::npos});
        if (added) return;
        Seen& first = at->second;
        if (first.repeatedIndex == std::string::npos) {
            first.repeatedIndex = s.repeated.size();
            s.repeated.push_back({std::string(first.firstWritten), {first.firstLine}});
        }
        s.repeated[first.repeatedIndex].lines.push_back(lineNo);
    });
    return s;
}

std::vector<std::string> SummaryLines(const SmsSummary& s) {
    return {
        "받는 사람 " + Count(s.recipients) + "명 (단문 " + Count(s.shortMessages) + "건, 장문 " +
            Count(s.longMessages) + "건)",
        "2,000바이트를 넘어 잘리는 문자: " + Listed(s.overLong, LineText),
        "휴대폰 번호가 아닌 번호: " + Listed(s.notMobile,
                                             [](const NumberOnLine& n) {
                                                 return LineText(n.line) + " " +
                                                        Cp949ToUtf8ForDisplay(n.number);
                                             }),
        "두 번 이상 나오는 번호: " + Listed(s.repeated,
                                            [](const RepeatedNumber& r) {
                                                std::string lines;
                                                // Every line of a repeated number is named here;
                                                // only the numbers themselves are capped at
                                                // kSummaryListed.
                                                for (std::size_t l : r.lines)
                                                    lines += (lines.empty() ? "" : ", ") + LineText(l);
                                                return Cp949ToUtf8ForDisplay(r.number) + " (" + lines + ")";
                                            }),
    };
}

std::string SummaryCountsLine(const SmsSummary& s) {
    return "받는 사람 " + Count(s.recipients) + "명: 단문 " + Count(s.shortMessages) + "건, 장문 " +
           Count(s.longMessages) + "건";
}

bool SummaryNeedsAttention(const SmsSummary& s) {
    return !s.overLong.empty() || !s.notMobile.empty() || !s.repeated.empty();
}

std::string SummaryAttentionLine(const SmsSummary& s) {
    if (!SummaryNeedsAttention(s)) return "잘림, 번호 문제, 중복 없음";
    std::string out;
    auto add = [&](const char* what, std::size_t n) {
        // Zero counts are skipped: 0 overLong, 2 notMobile and 1 repeated give "확인: 휴대폰 아님 2건, 중복
        // 1건". The repeated count is distinct numbers, not lines.
        if (n) out += (out.empty() ? "" : ", ") + std::string(what) + " " + Count(n) + "건";
    };
    add("잘림", s.overLong.size());
    add("휴대폰 아님", s.notMobile.size());
    add("중복", s.repeated.size());
    return "확인: " + out;
}

namespace msg {

MessageBox ConfirmSummary(const SmsSummary& s) {
    return {"문자 발송 확인",
            Count(s.recipients) + "명에게 보냅니다 (단문 " + Count(s.shortMessages) + "건, 장문 " +
                Count(s.longMessages) + "건). 보내시겠습니까?",
            MsgIcon::Question, MsgButtons::YesNo};
}

MessageBox SummaryDetails(const SmsSummary& s) {
    std::string text;
    // Lines are joined with CR LF, with none after the last.
    for (const auto& line : SummaryLines(s)) text += (text.empty() ? "" : "\r\n") + line;
    return {"문자 발송 요약", text, MsgIcon::Information, MsgButtons::Ok};
}

}  // namespace msg

}  // namespace orufax::sms

#pragma once
// What an SMS batch will be before it goes: how many recipients, how many of them get a
// short message (SMS, up to 90 bytes of CP949) and how many a long one (LMS, up to 2,000
// bytes), which messages are longer still (the gateway cuts them), which numbers are not
// mobile numbers, and which numbers come more than once. Carriers price the two kinds
// differently, so the clerk sees the mix before the batch is uploaded.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "client/core/dialogs.h"

namespace orufax::sms {

inline constexpr std::size_t kShortMessageBytes = 90;
inline constexpr std::size_t kLongMessageBytes = 2000;
// How many entries of a list the summary names before it says "외 N건".
inline constexpr std::size_t kSummaryListed = 20;

struct NumberOnLine {
    std::size_t line = 0;  // 1-based
    std::string number;    // as written (CP949)
    bool operator==(const NumberOnLine&) const = default;
};

struct RepeatedNumber {
    std::string number;              // as first written (CP949)
    std::vector<std::size_t> lines;  // every line it is on, 1-based
    bool operator==(const RepeatedNumber&) const = default;
};

struct SmsSummary {
    std::size_t recipients = 0;            // lines of three pieces: each is one message
    std::size_t shortMessages = 0;         // message of at most 90 bytes
    std::size_t longMessages = 0;          // longer, those over 2,000 bytes included (they go cut)
    std::vector<std::size_t> overLong;     // lines whose message has more than 2,000 bytes
    std::vector<NumberOnLine> notMobile;   // in line order
    std::vector<RepeatedNumber> repeated;  // in the order of their first line
};

// A Korean mobile number: its dashes aside, 10 or 11 digits that begin with 010, 011, 016,
// 017, 018 or 019. Anything else (an area code, "+82", blanks, letters) is not one.
bool IsMobileNumber(std::string_view number);

// The summary of an SMS data file's lines of three pieces, split as the file check splits
// them (the number is the second piece, the message the third, its bytes as they are).
// Two numbers are the same when they are after their dashes are taken out. Lines of any
// other shape are not counted; the file check tells of them.
SmsSummary SummarizeSmsFile(std::string_view bytes);

// The summary as lines of text (UTF-8): recipients and the two kinds, then messages over
// 2,000 bytes, numbers that are not mobile numbers and repeated numbers ("없음" for none);
// each list names at most kSummaryListed entries and then "외 N건".
std::vector<std::string> SummaryLines(const SmsSummary& summary);
// The two short lines beside the preview (UTF-8): the counts, then what needs a look.
std::string SummaryCountsLine(const SmsSummary& summary);
std::string SummaryAttentionLine(const SmsSummary& summary);
// Whether anything needs a look (an over-long message, a number that is not a mobile one,
// a repeated number).
bool SummaryNeedsAttention(const SmsSummary& summary);

namespace msg {
// "N명에게 보냅니다 (단문 a건, 장문 b건). 보내시겠습니까?", Yes/No.
MessageBox ConfirmSummary(const SmsSummary& summary);
// The whole summary, when the clerk asks for it on the page.
MessageBox SummaryDetails(const SmsSummary& summary);
}  // namespace msg

}  // namespace orufax::sms

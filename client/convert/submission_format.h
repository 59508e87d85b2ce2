#pragma once
// The submission file that the fax service reads: its name, its fixed lines and the way
// amounts are written. Texts are CP949 bytes.
#include <cstdint>
#include <ctime>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace orufax::convert {

inline constexpr std::string_view kJobEnd = "<nnnn>";
inline constexpr std::string_view kPageBreak = "<pppp>";

// Type codes: the first two characters of a submission file's name.
inline constexpr std::string_view kCodeSalesSlip = "WP";           // 판매원표
inline constexpr std::string_view kCodeInvoice = "JH";             // 종합계산서
inline constexpr std::string_view kCodeSettlement = "JS";          // 정산서
inline constexpr std::string_view kCodeShippingCard = "CH";        // 출하실적카드
inline constexpr std::string_view kCodeProducerPeriod = "GS";      // 기간생산자별
inline constexpr std::string_view kCodePersonalSettlement = "GJ";  // 개인정산서
inline constexpr std::string_view kCodeIncentive = "CJ";           // 출하장려금
inline constexpr std::string_view kCodeVat = "BG";                 // 부가세자료
inline constexpr std::string_view kCodeTransactions = "GR";        // 거래명세서
inline constexpr std::string_view kCodeNone = "NO";

// A local date and time, as the clock of the conversion gives it.
struct LocalDateTime {
    int year = 2000, month = 1, day = 1, hour = 0, minute = 0, second = 0;
    bool operator==(const LocalDateTime&) const = default;
};
using Clock = std::function<LocalDateTime()>;

// The machine's local time now.
LocalDateTime LocalNow();

// "yymmddHHmmss".
std::string FormatStamp(const LocalDateTime& t);
// Type code + "_" + yymmddHHmmss + ".csv", e.g. JH_151016143025.csv.
std::string SubmissionFileName(std::string_view typeCode, const LocalDateTime& t);

// The "#,##0" pattern: 0, 1,234,567, -5,000.
std::string FormatAmount(std::int32_t value);
void AppendAmount(std::string& out, std::int32_t value);

// A decimal integer with an optional sign ('+' or '-') and at least one digit, nothing
// else, within the signed 32-bit range; nullopt for anything else (empty included).
std::optional<std::int32_t> ParseAmount(std::string_view text);

}  // namespace orufax::convert

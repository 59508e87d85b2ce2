#pragma once
// The rules of the Notice program that need no screen: when a notice is shown, the day
// flag that keeps it away, how its description is read, how large its window is, and which
// proxy its one fetch goes through. Notice's window and start-up only apply them, so every
// rule here is checked by unit tests.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "client/core/registry.h"

namespace orufax::notice {

inline constexpr std::string_view kNoticeFolder = "/Download/LumoFAX/Notice/";
inline constexpr std::string_view kDescriptionFile = "NoticeInfo.ini";
inline constexpr std::string_view kDayFlagFile = "notice_chk.ini";
// 23 hours 30 minutes: a notice dismissed in the morning comes back the next morning
// even when the program starts a little earlier than the day before.
inline constexpr std::int64_t kDayFlagSeconds = 84600;
inline constexpr long kReadTimeoutMs = 3000;

// The view size used when the description gives no usable one (the designed 569 x 409).
inline constexpr int kDefaultPageWidth = 564;
inline constexpr int kDefaultPageHeight = 405;
// A width or height above this is not taken from the description: no screen shows it and
// a surface that large can bring the web view down.
inline constexpr int kMaxPageSide = 10000;

// "http://" + host (with its port, if any) + the notice folder, ending in "/".
std::string BaseAddress(std::string_view downloadHost);

// On when the first argument, blanks removed from both ends, is not empty.
bool IsForcedMode(int argc, const char* const* argv);

// ---- the day flag ----

// Seconds since 1970 of the present, rounded to whole seconds.
std::int64_t NowSeconds();
// The flag file's age in whole seconds at `nowSeconds`; nullopt when it does not exist
// (or cannot be looked at, which counts the same).
std::optional<std::int64_t> FlagAgeSeconds(const std::filesystem::path& flagFile, std::int64_t nowSeconds);
// True when a notice may show. An expired flag file is deleted first (a failure to
// delete is ignored); a fresh one (at most kDayFlagSeconds old) keeps the notice away.
bool DayRuleAllows(const std::filesystem::path& flagFile, std::int64_t nowSeconds);
// Creates the empty flag file, replacing any file of that name, so its time is now.
// Returns false when it cannot be written; the notice then simply comes again.
bool WriteDayFlag(const std::filesystem::path& flagFile);

// ---- the description ----

struct NoticeLayout {
    std::string page;        // CP949, appended to the base address
    bool pageGiven = false;  // the description has a page field (maybe empty: the base address)
    int width = kDefaultPageWidth;
    int height = kDefaultPageHeight;
    bool sizeGiven = false;  // both width and height came from the description
};

// Splits the description by the delimited-text rule with "|" and reads page, width and
// height from fields 1..3. A missing or unusable width or height (not a decimal integer,
// negative, above kMaxPageSide) gives the default size for both.
NoticeLayout ParseDescription(std::string_view description);

struct WindowSize {
    int viewWidth, viewHeight;    // the web view: W + 5 by H + 4
    int outerWidth, outerHeight;  // the window with its frame: the view's width by its height + 70
};
WindowSize ComputeWindowSize(const NoticeLayout& layout);

// ---- the decision ----

enum class Decision { Show, End };

// The start's decision, first rule that applies: forced mode shows; an empty description
// ends; a first character "Y" (upper-cased) shows when the description has a page field
// (an empty one included) and the day rule allows; anything else ends.
Decision Decide(bool forced, std::string_view description, const std::filesystem::path& flagFile,
                std::int64_t nowSeconds);

// ---- the proxy ----

struct ProxyChoice {
    enum class Kind {
        Direct,    // "UseProxy" is not exactly "Y", or no proxy host is named
        Proxy,     // go through host:port with basic authentication
        Unusable,  // a proxy is asked for but its port is not a port number: no fetch
    };
    Kind kind = Kind::Direct;
    std::string host;  // CP949 as stored
    int port = 0;
    std::string user;      // CP949 as stored
    std::string password;  // as stored (possibly in the protected, marked form)
};

// Reads the choice from the values of the LumoFax key (nullptr: the key is missing). A
// missing value, and a value that is not text, read as empty text.
ProxyChoice ChooseProxy(const RegValues* values);

}  // namespace orufax::notice

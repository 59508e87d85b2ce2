#pragma once
// The program-wide values of Notice: what the start fetched and decided, read by the
// window when it shows and closes.
#include <filesystem>
#include <string>

#include "notice/notice_rules.h"

namespace orufax::notice {

// The fetched description (CP949), empty when the fetch failed.
extern std::string NoticeInfo;
// "http://" + the download host + the notice folder.
extern std::string BaseURL;
// The proxy settings as read from the LumoFax key ("UseProxy" among them): what the fetch
// and the web view go through.
extern ProxyChoice Proxy;
// On when the first argument is not blank: the notice shows whatever the description or
// the day flag say, and the box does not write the flag.
extern bool ForcedMode;
// The folder of the running Notice program file, where the day flag lives.
extern std::filesystem::path ProgramFolder;

inline std::filesystem::path DayFlagPath() { return ProgramFolder / kDayFlagFile; }

}  // namespace orufax::notice

#pragma once
// Notice's one request: the description file, through the proxy the settings ask for.
#include <optional>
#include <string>

#include "notice/notice_rules.h"

namespace orufax::notice {

// GET `url` with the read time-out and user agent of Notice, through `proxy` when it is a
// proxy choice, within the notice's deadline and size limit. Any failure (no connection,
// time-out, deadline, an answer too long, an error status, an unusable proxy)
// gives nullopt and is not reported: the notice is a courtesy, never an error.
std::optional<std::string> FetchDescription(const std::string& url, const ProxyChoice& proxy);

}  // namespace orufax::notice

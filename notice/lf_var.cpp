/*
 * Storage for Notice's shared values, set by RunNotice before the window reads them.
 */
#include "notice/lf_var.h"

namespace orufax::notice {

std::string NoticeInfo;
std::string BaseURL;
ProxyChoice Proxy;
bool ForcedMode = false;
std::filesystem::path ProgramFolder;

}  // namespace orufax::notice

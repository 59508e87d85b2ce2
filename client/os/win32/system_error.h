#pragma once
// Win32 failures as std::error_code: the system's own text, and the portable meaning
// (errc) where there is one, so that the logic compares them as it compares POSIX ones.
#include <windows.h>

#include <string>
#include <string_view>
#include <system_error>

namespace orufax::os::win32 {

// A code of this program's own (bit 29 marks such codes): the file to be replaced is held
// open by another program that does not let others remove it, and stayed so while the
// replacement was tried again.
inline constexpr DWORD kHeldOpen = 0x20000001;

const std::error_category& Category();
inline std::error_code Error(DWORD code) { return std::error_code(static_cast<int>(code), Category()); }
inline std::error_code LastError() { return Error(::GetLastError()); }

std::string Utf8(std::wstring_view wide);
std::wstring Wide(std::string_view utf8);

}  // namespace orufax::os::win32

/*
 * Gives Win32 error numbers a std::error_category. Its message is the system's own text, or a
 * fixed text for kHeldOpen, and its default_error_condition maps common codes to errc values, so
 * that a code made by Error() can be compared with an errc value as a POSIX code would be.
 * Category() hands out one function-local static, so every such code shares the same category
 * object. The file also converts between UTF-8 and UTF-16 with the system's converters.
 */
#include "client/os/win32/system_error.h"

#include <cerrno>

namespace orufax::os::win32 {

namespace {

class Win32Category : public std::error_category {
public:
    const char* name() const noexcept override { return "win32"; }

    std::string message(int value) const override {
        const auto code = static_cast<DWORD>(value);
        // kHeldOpen is a code of this program's own, which FormatMessageW has no text for, so it
        // is answered before the system is asked.
        if (code == kHeldOpen) return "another program has the file open (close it and try again)";
        wchar_t* text = nullptr;
        // With FORMAT_MESSAGE_ALLOCATE_BUFFER the system allocates the text and stores its address
        // through &text, hence the cast; that buffer must be given back with LocalFree.
        const DWORD length = ::FormatMessageW(
            FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
            nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
        // When FormatMessageW fails, length is 0 and text stays null, so wide ends up empty and
        // the numeric text below is used.
        std::wstring wide(text ? text : L"", length);
        if (text) ::LocalFree(text);
        // System texts end in a period and CR LF; cutting them lets the message sit inside a
        // longer sentence such as "cannot start <path>: <message>".
        while (!wide.empty() && (wide.back() == L'\n' || wide.back() == L'\r' || wide.back() == L'.'))
            wide.pop_back();
        // Example: a code the system has no text for, say 12345, gives "Windows error 12345".
        if (wide.empty()) return "Windows error " + std::to_string(code);
        return Utf8(wide);
    }

    // Each listed code maps to one errc condition. Any other code keeps a condition of this
    // category, so it compares equal to no errc value.
    std::error_condition default_error_condition(int value) const noexcept override {
        switch (static_cast<DWORD>(value)) {
            case ERROR_FILE_NOT_FOUND:
            case ERROR_PATH_NOT_FOUND:
            case ERROR_BAD_NETPATH:
            case ERROR_BAD_PATHNAME:
            case ERROR_INVALID_DRIVE:
                return std::errc::no_such_file_or_directory;
            case ERROR_FILE_EXISTS:
            case ERROR_ALREADY_EXISTS:
                return std::errc::file_exists;
            case ERROR_ACCESS_DENIED:
            case ERROR_CANNOT_MAKE:
                return std::errc::permission_denied;
            case ERROR_SHARING_VIOLATION:
            case ERROR_LOCK_VIOLATION:
            case kHeldOpen:
                return std::errc::device_or_resource_busy;
            case ERROR_DISK_FULL:
            case ERROR_HANDLE_DISK_FULL:
                return std::errc::no_space_on_device;
            case ERROR_NOT_SAME_DEVICE:
                return std::errc::cross_device_link;
            case ERROR_DIRECTORY:
                return std::errc::not_a_directory;
            case ERROR_DIR_NOT_EMPTY:
                return std::errc::directory_not_empty;
            case ERROR_INVALID_FUNCTION:
            case ERROR_NOT_SUPPORTED:
                return std::errc::not_supported;
            case ERROR_NOT_ENOUGH_MEMORY:
            case ERROR_OUTOFMEMORY:
                return std::errc::not_enough_memory;
            case ERROR_WRITE_PROTECT:
                return std::errc::read_only_file_system;
            case ERROR_INVALID_HANDLE:
                return std::errc::bad_file_descriptor;
            case ERROR_TOO_MANY_OPEN_FILES:
                return std::errc::too_many_files_open;
            case ERROR_FILENAME_EXCED_RANGE:
                return std::errc::filename_too_long;
            case ERROR_INVALID_NAME:
            case ERROR_INVALID_PARAMETER:
                return std::errc::invalid_argument;
            default:
                return std::error_condition(value, *this);
        }
    }
};

}  // namespace

const std::error_category& Category() {
    static const Win32Category category;
    return category;
}

std::string Utf8(std::wstring_view wide) {
    if (wide.empty()) return {};
    // The first call, with no output buffer, returns the byte count needed and the second fills
    // it. A count of 0, meaning the conversion failed, gives an empty string.
    const int size = ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0,
                                           nullptr, nullptr);
    std::string out(static_cast<std::size_t>(size > 0 ? size : 0), '\0');
    if (size > 0)
        ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), out.data(), size,
                              nullptr, nullptr);
    return out;
}

// The same two calls as Utf8, in the other direction, counting wide characters.
std::wstring Wide(std::string_view utf8) {
    if (utf8.empty()) return {};
    const int size =
        ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring out(static_cast<std::size_t>(size > 0 ? size : 0), L'\0');
    if (size > 0)
        ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(), size);
    return out;
}

}  // namespace orufax::os::win32

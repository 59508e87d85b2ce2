#include "client/os/process.h"

#include <windows.h>

#include <algorithm>
#include <cwctype>

#include "client/os/win32/system_error.h"

namespace orufax::os {

namespace {

std::string Describe(const std::filesystem::path& path, const std::error_code& err) {
    return "cannot start " + path.string() + ": " + err.message();
}

// The environment block CreateProcessW takes: "NAME=value" texts, each ended by a zero,
// sorted by name without regard to case, ended by one more zero.
std::wstring EnvironmentBlock(const std::vector<std::string>& environment) {
    std::vector<std::wstring> entries;
    entries.reserve(environment.size());
    for (const std::string& e : environment) entries.push_back(win32::Wide(e));
    auto name = [](const std::wstring& e) {
        std::wstring n = e.substr(0, e.find(L'=', 1));
        for (wchar_t& c : n) c = static_cast<wchar_t>(std::towupper(c));
        return n;
    };
    std::stable_sort(entries.begin(), entries.end(),
                     [&](const std::wstring& a, const std::wstring& b) { return name(a) < name(b); });
    std::wstring block;
    for (const std::wstring& e : entries) {
        block += e;
        block.push_back(L'\0');
    }
    block.push_back(L'\0');
    return block;
}

std::string Start(const std::filesystem::path& program, const std::filesystem::path& folder,
                  const std::vector<std::string>* environment) {
    // No arguments: the command line is the program's name alone, quoted.
    std::wstring commandLine = L"\"" + program.native() + L"\"";
    std::wstring block = environment ? EnvironmentBlock(*environment) : std::wstring();
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION started{};
    // Not inheriting a handle, without this program's console, in a process group of its
    // own: nothing ties the started program to this one, and this one never waits for it.
    const DWORD flags = CREATE_UNICODE_ENVIRONMENT | DETACHED_PROCESS | CREATE_NEW_PROCESS_GROUP;
    if (!::CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, FALSE, flags,
                          environment ? block.data() : nullptr, folder.c_str(), &startup, &started))
        return Describe(program, win32::LastError());
    ::CloseHandle(started.hThread);
    ::CloseHandle(started.hProcess);
    return {};
}

}  // namespace

std::vector<std::string> CurrentEnvironment() {
    std::vector<std::string> environment;
    wchar_t* block = ::GetEnvironmentStringsW();
    if (!block) return environment;
    for (const wchar_t* e = block; *e; e += std::wcslen(e) + 1) {
        // Entries of the drives' current folders ("=C:=C:\...") are the shell's, not ours.
        if (*e == L'=') continue;
        environment.push_back(win32::Utf8(e));
    }
    ::FreeEnvironmentStringsW(block);
    return environment;
}

std::string StartProgramDetached(const std::filesystem::path& program, const std::filesystem::path& folder) {
    return Start(program, folder, nullptr);
}

std::string StartProgramDetachedWithEnvironment(const std::filesystem::path& program,
                                                const std::filesystem::path& folder,
                                                const std::vector<std::string>& environment) {
    return Start(program, folder, &environment);
}

std::string StartOpenProgramDetached(NativeFile, const std::filesystem::path& program,
                                     const std::filesystem::path& folder) {
    return Start(program, folder, nullptr);
}

std::filesystem::path RunningProgram(std::error_code& ec) {
    std::wstring name(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = ::GetModuleFileNameW(nullptr, name.data(), static_cast<DWORD>(name.size()));
        if (length == 0) {
            ec = win32::LastError();
            return {};
        }
        if (length < name.size()) {
            name.resize(length);
            ec.clear();
            return std::filesystem::path(name);
        }
        name.resize(name.size() * 2);
    }
}

}  // namespace orufax::os

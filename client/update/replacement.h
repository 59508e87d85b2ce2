#pragma once
// The replacement check at window creation: a new program file that arrives under the
// temporary name takes the place of the regular one. Run under the temporary name, the
// program copies that file over the regular one, starts the regular program and ends; run
// under the regular name, it removes a temporary file left beside it. The file names
// carry no folder: they are the current directory's, and the temporary name is matched
// without regard to letter case, as the running name is.
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace orufax::update {

struct ReplacementHost {
    std::filesystem::path runningProgram;  // the running program file (only its name counts)
    std::filesystem::path currentDir;      // where the program names are looked up
    std::function<void(std::chrono::milliseconds)> wait;
    // Starts a program with no arguments in `folder`; returns an empty text or what failed.
    std::function<std::string(const std::filesystem::path& program, const std::filesystem::path& folder)>
        start;
    std::function<void()> requestEnd;
};

// Failures to delete, copy or start are not reported: the worst outcome is the old
// program running on, and the next start cleans up.
void RunReplacementCheck(const ReplacementHost& host);

// Copies `from` to `to` with `from`'s permission bits, through a temporary file beside
// `to` that is flushed to the disk and then renamed over `to`: until the copy is complete
// the old `to` stays as it was, and a copy cut off half-way never stands under its name.
// Returns an empty text on success, else what failed, naming the files. Never throws.
std::string InstallProgramCopy(const std::filesystem::path& from, const std::filesystem::path& to);

// The temporary program file of `currentDir`: the running program's own name there when it
// is the temporary name in some letter case, else the temporary name, else any file whose
// name is the temporary name in other letter case. None when there is no such file.
std::optional<std::filesystem::path> FindTemporaryProgram(const std::filesystem::path& currentDir,
                                                          const std::string& runningName);

}  // namespace orufax::update

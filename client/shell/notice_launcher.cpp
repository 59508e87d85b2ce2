#include "client/shell/notice_launcher.h"

#include "client/shell/atomic_file.h"
#include "client/shell/errors.h"
#include "client/shell/program_start.h"

#include <system_error>

namespace orufax {

namespace {

// Writes the whole program to a new temporary file beside `target` and renames it over
// `target`. A running Notice keeps its old, now nameless file; the rename never touches
// it, where writing into the old file would fail with "text file busy".
std::string WriteExecutable(std::string_view program, const std::filesystem::path& target) {
    try {
        TemporaryFile file = TemporaryFile::Beside(target, {.mode = 0755});
        file.Write(program);
        file.RenameTo(target);
    } catch (const FileError& e) {
        return e.what();
    }
    return {};
}

}  // namespace

NoticeLaunchResult WriteAndStartNotice(std::string_view program, const std::filesystem::path& folder) {
    NoticeLaunchResult result;
    std::error_code ec;
    std::filesystem::path dir = std::filesystem::absolute(folder, ec);
    if (ec) dir = folder;
    result.path = dir / kNoticeProgramName;
    if (program.empty()) {
        result.outcome = NoticeLaunchResult::Outcome::WriteFailed;
        result.message = "cannot write " + result.path.string() +
                         ": this OruFax was built without the Notice program";
        return result;
    }
    std::string error = WriteExecutable(program, result.path);
    if (!error.empty()) {
        result.outcome = NoticeLaunchResult::Outcome::WriteFailed;
        result.message = std::move(error);
        return result;
    }
    error = StartProgramDetached(result.path, dir);
    if (!error.empty()) {
        result.outcome = NoticeLaunchResult::Outcome::StartFailed;
        result.message = std::move(error);
    }
    return result;
}

}  // namespace orufax

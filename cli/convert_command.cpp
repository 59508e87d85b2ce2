// orufax-cli convert: the document converter without windows.
// Exit 0 and the submission file's path on standard output when completed; 3 when the
// document yields no submission file; 1 on a conversion error; 2 on a usage error; 8 when
// another program kept the working folder's submission lock past the time-out.
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>

#include "cli/commands.h"
#include "cli/exit_codes.h"
#include "cli/options.h"
#include "client/convert/converter.h"
#include "client/core/errors.h"
#include "client/core/file_lock.h"
#include "client/os/path_text.h"
#include "client/shell/startup.h"
#include "client/submit/upload.h"

namespace orufax::cli {

namespace {

int RunConvert(const CommandLine&, const Parsed& args) {
    const std::filesystem::path workFolder = WorkingFolder(args);
    const std::string workdir = os::Utf8FromPath(workFolder);
    const std::string file = args.Arguments()[0];
    convert::ConvertRequest request;
    request.documentForm = convert::FormOfSetting(args.Choice("--form"));
    request.documentType = args.Number("--type");
    request.folderTab = args.Number("--tab");
    request.workDir = workFolder;
    request.source = os::PathFromUtf8(file);

    try {
        std::filesystem::create_directories(request.workDir);
        PrepareWorkingFolder(request.workDir);
    } catch (const std::exception& e) {
        if (!IsExpectedFailure(e)) throw;  // a fault of ours: named as one by main
        std::fprintf(stderr, "orufax-cli convert: cannot prepare the working folder %s: %s\n",
                     workdir.c_str(), e.what());
        return kFailed;
    }

    // A send of this folder converting at the same moment must not get the same name.
    std::optional<FileLock> lock;
    try {
        lock.emplace(submit::LockSubmissions(request.workDir, submit::kSubmissionLockWait));
    } catch (const LockError& e) {
        std::fprintf(stderr, "orufax-cli convert: %s\nnothing was converted\n", e.what());
        return kBusy;
    }
    convert::ConvertResult result;
    try {
        result = convert::ConvertFaxFile(request);
    } catch (const std::exception& e) {
        if (!IsExpectedFailure(e)) throw;  // a fault of ours: named as one by main
        std::fprintf(stderr, "orufax-cli convert: %s\n", e.what());
        return kFailed;
    }
    if (!result.completed) {
        std::string why;
        if (request.documentForm == convert::DocumentForm::Text)
            why =
                "the document holds no complete job (a destination of at least 9 digits followed by a job "
                "end)";
        else
            why = "document type " + std::to_string(request.documentType) + " is not one of 1 to 4";
        std::fprintf(stderr, "orufax-cli convert: %s: no submission file: %s\n", file.c_str(), why.c_str());
        return kNoSubmission;
    }
    std::printf("%s\n", os::Utf8FromPath(result.path).c_str());
    return std::fflush(stdout) == 0 ? kDone : kFailed;
}

}  // namespace

std::vector<Command> ConvertCommands() {
    CommandLine line;
    line.name = "convert";
    line.summary = "Converts FILE into a submission file in DIR/Temp and prints its path.";
    // Any whole number is taken as --type: a type the form does not know yields no
    // submission file (exit 3), as the window's choice would.
    line.options = {WorkdirOption(), FormOption(true), DocumentTypeOption(false), FolderTabOption(false)};
    line.positional = {"FILE", 1, 1, "the document to convert", true};
    return {{line, RunConvert}};
}

}  // namespace orufax::cli

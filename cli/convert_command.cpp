// orufax-cli convert: the document converter without windows.
//   orufax-cli convert --workdir DIR --form association|text|service [--type N] [--tab 0..6] FILE
// Exit 0 and the submission file's path on standard output when completed; 3 when the
// document yields no submission file; 1 on a conversion error; 2 on a usage error; 8 when
// another program kept the working folder's submission lock past the time-out.
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "cli/commands.h"
#include "client/convert/converter.h"
#include "client/shell/file_lock.h"
#include "client/shell/startup.h"
#include "client/submit/upload.h"

namespace orufax::cli {

namespace {

constexpr const char* kUsage =
    "convert --workdir DIR --form association|text|service [--type 1|2|3|4] [--tab 0..6] FILE";

int Usage(const std::string& problem) {
    std::fprintf(stderr, "orufax-cli convert: %s\nusage: orufax-cli %s\n", problem.c_str(), kUsage);
    return 2;
}

bool ParseInt(const std::string& text, long& value) {
    if (text.empty()) return false;
    char* end = nullptr;
    errno = 0;
    value = std::strtol(text.c_str(), &end, 10);
    return errno == 0 && end && *end == '\0' && value >= INT_MIN && value <= INT_MAX &&
           (std::isdigit(static_cast<unsigned char>(text[0])) || text[0] == '-' || text[0] == '+');
}


}  // namespace

int RunConvert(const Args& args) {
    std::string workdir, form, file;
    std::string type = "1", tab = "0";
    bool haveWorkdir = false, haveForm = false, haveFile = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string arg = args[i];
        std::string value;
        bool inlineValue = false;
        if (arg.rfind("--", 0) == 0 && arg.size() > 2) {
            if (auto eq = arg.find('='); eq != std::string::npos) {
                value = arg.substr(eq + 1);
                arg.resize(eq);
                inlineValue = true;
            }
            if (arg != "--workdir" && arg != "--form" && arg != "--type" && arg != "--tab")
                return Usage("unknown option " + arg);
            if (!inlineValue) {
                if (i + 1 >= args.size()) return Usage(arg + " needs a value");
                value = args[++i];
            }
            if (arg == "--workdir") {
                workdir = value;
                haveWorkdir = true;
            } else if (arg == "--form") {
                form = value;
                haveForm = true;
            } else if (arg == "--type") {
                type = value;
            } else {
                tab = value;
            }
        } else if (arg == "--") {
            if (i + 1 < args.size() && !haveFile) {
                file = args[++i];
                haveFile = true;
            }
            if (i + 1 < args.size()) return Usage("more than one FILE");
        } else if (arg.size() > 1 && arg[0] == '-') {
            return Usage("unknown option " + arg);
        } else {
            if (haveFile) return Usage("more than one FILE");
            file = arg;
            haveFile = true;
        }
    }
    if (!haveWorkdir || workdir.empty()) return Usage("--workdir DIR is required");
    if (!haveForm) return Usage("--form is required");
    if (!haveFile || file.empty()) return Usage("FILE is required");

    convert::ConvertRequest request;
    if (form == "association")
        request.documentForm = convert::DocumentForm::Association;
    else if (form == "text")
        request.documentForm = convert::DocumentForm::Text;
    else if (form == "service")
        request.documentForm = convert::DocumentForm::Service;
    else
        return Usage("--form must be association, text or service, not \"" + form + "\"");
    long n = 0;
    if (!ParseInt(type, n)) return Usage("--type must be a whole number (1 to 4), not \"" + type + "\"");
    request.documentType = static_cast<int>(n);
    if (!ParseInt(tab, n) || n < 0 || n > 6) return Usage("--tab must be 0 to 6, not \"" + tab + "\"");
    request.folderTab = static_cast<int>(n);
    request.workDir = workdir;
    request.source = file;

    try {
        std::filesystem::create_directories(request.workDir);
        PrepareWorkingFolder(request.workDir);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "orufax-cli convert: cannot prepare the working folder %s: %s\n", workdir.c_str(),
                     e.what());
        return 1;
    }

    // A send of this folder converting at the same moment must not get the same name.
    std::optional<FileLock> lock;
    try {
        lock.emplace(submit::LockSubmissions(request.workDir, submit::kSubmissionLockWait));
    } catch (const LockError& e) {
        std::fprintf(stderr, "orufax-cli convert: %s\nnothing was converted\n", e.what());
        return 8;
    }
    convert::ConvertResult result;
    try {
        result = convert::ConvertFaxFile(request);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "orufax-cli convert: %s\n", e.what());
        return 1;
    }
    if (!result.completed) {
        std::string why;
        if (request.documentForm == convert::DocumentForm::Text)
            why = "the document holds no complete job (a destination of at least 9 digits followed by a job end)";
        else
            why = "document type " + std::to_string(request.documentType) + " is not one of 1 to 4";
        std::fprintf(stderr, "orufax-cli convert: %s: no submission file: %s\n", file.c_str(), why.c_str());
        return 3;
    }
    std::printf("%s\n", result.path.c_str());
    return std::fflush(stdout) == 0 ? 0 : 1;
}

}  // namespace orufax::cli

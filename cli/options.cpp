#include "cli/options.h"

#include <cerrno>
#include <cstdlib>

namespace orufax::cli {

ParsedArgs ParseArgs(const Args& args, const std::set<std::string>& valueOptions,
                     const std::set<std::string>& flagOptions) {
    ParsedArgs out;
    bool optionsEnded = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string arg = args[i];
        if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
            out.files.push_back(arg);
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }
        std::string value;
        bool inlineValue = false;
        if (auto eq = arg.find('='); eq != std::string::npos) {
            value = arg.substr(eq + 1);
            arg.resize(eq);
            inlineValue = true;
        }
        if (flagOptions.count(arg)) {
            if (inlineValue) {
                out.error = arg + " takes no value";
                return out;
            }
            out.flags.insert(arg);
        } else if (valueOptions.count(arg)) {
            if (!inlineValue) {
                if (i + 1 >= args.size()) {
                    out.error = arg + " needs a value";
                    return out;
                }
                value = args[++i];
            }
            out.values[arg] = value;
        } else {
            out.error = "unknown option " + arg;
            return out;
        }
    }
    return out;
}

std::optional<int> ParseNumber(const std::string& text, int low, int high) {
    if (text.empty()) return std::nullopt;
    char* end = nullptr;
    errno = 0;
    long v = std::strtol(text.c_str(), &end, 10);
    if (errno != 0 || !end || *end != '\0' || v < low || v > high) return std::nullopt;
    return static_cast<int>(v);
}

std::optional<int> ParseForm(const std::string& text) {
    if (text == "association") return 0;
    if (text == "text") return 1;
    if (text == "service") return 2;
    return std::nullopt;
}

}  // namespace orufax::cli

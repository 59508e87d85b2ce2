/*
 * Declares the options that several commands share and resolves the working folder. WorkdirCommand
 * bundles a command's declaration and parsed arguments with that folder and the --cp949 choice.
 */
#include "cli/options.h"

#include <algorithm>
#include <cstdio>
#include <iostream>

#include "cli/printable.h"
#include "client/convert/converter.h"
#include "client/core/errors.h"
#include "client/os/path_text.h"

namespace orufax::cli {

Option WorkdirOption() {
    Option o{"--workdir", Option::Kind::Text, "DIR",
             "the working folder (Temp, Report, Logs); default: the one OruFax beside this program uses"};
    o.nonEmpty = true;
    return o;
}

std::filesystem::path WorkingFolder(const Parsed& args) {
    // A given --workdir is read as UTF-8, as every argument is after main converts them; the
    // default is looked up only when none is given.
    if (auto given = args.Text("--workdir")) return os::PathFromUtf8(*given);
    return DefaultWorkingFolder();
}

WorkdirCommand::WorkdirCommand(const CommandLine& l, const Parsed& a)
    : line(l), args(a), cp949(a.Flag("--cp949")) {
    const bool takesWorkdir = std::any_of(l.options.begin(), l.options.end(),
                                          [](const Option& o) { return o.name == "--workdir"; });
    // Only a command that declares --workdir resolves a folder. For any other, workDir stays empty
    // and DefaultWorkingFolder, which can throw or warn, is not called.
    if (takesWorkdir) workDir = WorkingFolder(a);
}

Option EndpointsOption() {
    return {"--endpoints", Option::Kind::Text, "FILE",
            "the addresses of the outside services (Name=value lines)"};
}

Option FormOption(bool required) {
    Option o{"--form", Option::Kind::Choice, "", "the document form"};
    o.required = required;
    // In the order of the document form numbers.
    static_assert(static_cast<int>(convert::DocumentForm::Association) == 0 &&
                  static_cast<int>(convert::DocumentForm::Text) == 1 &&
                  static_cast<int>(convert::DocumentForm::Service) == 2);
    // The choice's index is the document form's number, which the static_assert pins: for example,
    // text is index 1 and DocumentForm::Text is 1.
    o.choices = {"association", "text", "service"};
    return o;
}

Option DocumentTypeOption(bool ranged) {
    Option o{"--type", Option::Kind::Number, ranged ? "" : "1..4",
             "the document type of the association form"};
    // Only the ranged form sets bounds; the unranged one shows 1..4 in its help but takes any
    // whole number.
    if (ranged) {
        o.low = 1;
        o.high = 4;
    }
    o.fallback = "1";
    return o;
}

Option FolderTabOption(bool manyFiles) {
    Option o{"--tab", Option::Kind::Number, "",
             manyFiles ? "the folder tab that names the submission files"
                       : "the folder tab that names the submission file"};
    o.low = 0;
    o.high = 6;
    o.fallback = "0";
    return o;
}

Option YesOption() { return {"--yes", Option::Kind::Flag, "", "do not ask before sending"}; }

Option Cp949Option() {
    return {"--cp949", Option::Kind::Flag, "", "print texts as their CP949 bytes, not in UTF-8"};
}

bool Confirm(const std::string& question) {
    std::fprintf(stderr, "%s [y/N] ", question.c_str());
    std::fflush(stderr);
    std::string answer;
    // End of input answers no, as does any text but y, Y or yes; for example, Yes is refused.
    if (!std::getline(std::cin, answer)) return false;
    return answer == "y" || answer == "Y" || answer == "yes";
}

}  // namespace orufax::cli

#include "cli/options.h"

#include <cstdio>
#include <iostream>

#include "client/convert/converter.h"

namespace orufax::cli {

Option WorkdirOption() {
    Option o{"--workdir", Option::Kind::Text, "DIR", "the working folder (Temp, Report, Logs)"};
    o.required = true;
    return o;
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
    o.choices = {"association", "text", "service"};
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
    if (!std::getline(std::cin, answer)) return false;
    return answer == "y" || answer == "Y" || answer == "yes";
}

}  // namespace orufax::cli

// orufax-cli format: the two number displays, a telephone number as the SMS page shows it
// and a fax number as the report window shows it.
#include <cstdio>
#include <string>

#include "cli/commands.h"
#include "cli/exit_codes.h"
#include "cli/options.h"
#include "client/core/codec.h"
#include "client/core/errors.h"
#include "client/reports/report_text.h"
#include "client/sms/sms_rules.h"

namespace orufax::cli {

namespace {

int Format(const CommandLine& line, const Parsed& args) {
    const bool phone = line.name == "format phone";
    for (const auto& text : args.Arguments()) {
        // Arguments come in UTF-8; a byte string that is not UTF-8 is taken as it is.
        std::string bytes;
        try {
            bytes = Utf8ToCp949(text);
        } catch (const EncodingError&) {
            bytes = text;
        }
        std::string out = phone ? sms::FormatPhoneNumber(bytes) : reports::FormatFaxNumber(bytes);
        out = (args.Flag("--cp949") ? out : Cp949ToUtf8ForDisplay(out)) + "\n";
        std::fwrite(out.data(), 1, out.size(), stdout);
    }
    return kDone;
}

Command Make(const char* name, const char* summary, Positional texts) {
    CommandLine line;
    line.name = name;
    line.summary = summary;
    line.options = {Cp949Option()};
    line.positional = std::move(texts);
    return Command{line, Format};
}

}  // namespace

std::vector<Command> FormatCommands() {
    const Positional texts{"TEXT", 0, Positional::kMany, "the numbers to show"};
    return {
        Make("format phone", "Prints each TEXT as a telephone number.", texts),
        Make("format fax", "Prints each TEXT as the report window's fax number.", texts),
    };
}

}  // namespace orufax::cli

#include <cstdio>
#include <exception>
#include <string>

#include "cli/commands.h"
#include "client/shell/program_info.h"

namespace orufax::cli {

int RunConvert(const Args& args);
int RunSend(const Args& args);
int RunConfigure(const Args& args);
int RunReports(const Args& args);
int RunSms(const Args& args);
int RunFormat(const Args& args);

const std::vector<Command>& Commands() {
    static const std::vector<Command> commands = {
        {"convert", "convert --workdir DIR --form association|text|service [--type 1|2|3|4] [--tab 0..6] FILE",
         RunConvert},
        {"send",
         "send --workdir DIR [--endpoints FILE] --form association|text|service [--type 1..4] [--tab 0..6] [--yes] "
         "FILE...",
         RunSend},
        {"configure",
         "configure [--id ID] [--form association|text|service] [--folder DIR] [--pattern *.txt] "
         "[--delete-sent|--keep-sent] [--passive | --passive-send on|off --passive-report on|off] [--sms on|off] "
         "[--sms-id ID] [--sms-folder DIR] < passwords",
         RunConfigure},
        {"reports", "reports fetch|list|detail|merge|live|resend|sheet --workdir DIR ... (orufax-cli reports for details)",
         RunReports},
        {"sms", "sms check|send|callbacks --workdir DIR [--endpoints FILE] [--cp949] ... (orufax-cli sms for details)",
         RunSms},
        {"format", "format phone|fax [--cp949] TEXT...", RunFormat},
    };
    return commands;
}

}  // namespace orufax::cli

namespace {
void PrintUsage(std::FILE* to = stderr) {
    std::fprintf(to, "usage: orufax-cli COMMAND [OPTIONS]\ncommands:\n");
    for (const auto& c : orufax::cli::Commands()) std::fprintf(to, "  %s\n", c.usage);
}
}  // namespace

int main(int argc, char** argv) {
    switch (orufax::RequestedInfo(argc, argv)) {
        case orufax::InfoRequest::Version: std::fputs(orufax::VersionText("orufax-cli").c_str(), stdout); return 0;
        case orufax::InfoRequest::Help:
            PrintUsage(stdout);
            std::fputs("  --help     print this text and exit\n"
                       "  --version  print the version and exit\n"
                       "The manual (man orufax-cli) tells every option, the exit codes and the files.\n",
                       stdout);
            return 0;
        case orufax::InfoRequest::None: break;
    }
    if (argc < 2) {
        PrintUsage();
        return 2;
    }
    std::string name = argv[1];
    for (const auto& c : orufax::cli::Commands()) {
        if (name != c.name) continue;
        orufax::cli::Args args(argv + 2, argv + argc);
        try {
            return c.run(args);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "orufax-cli %s: %s\n", c.name, e.what());
            return 1;
        }
    }
    std::fprintf(stderr, "orufax-cli: unknown command \"%s\"\n", name.c_str());
    PrintUsage();
    return 2;
}

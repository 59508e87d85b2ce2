/*
 * Runs orufax-cli. main turns the arguments into UTF-8 and answers --version and --help. It then
 * finds the command by its whole name, or by its command word plus a sub-command. Run parses the
 * remaining arguments and calls the command, turning any failure it throws into a message on
 * standard error and an exit code. Commands builds the merged command table once.
 */
#include <algorithm>
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "cli/command_failure.h"
#include "cli/commands.h"
#include "cli/exit_codes.h"
#include "cli/printable.h"
#include "client/core/errors.h"
#include "client/core/program_info.h"
#include "client/os/command_line.h"

namespace orufax::cli {

// Built on the first call from every command group. The function-local static keeps the table, and
// the Command references that main and Run hold, valid for the whole run.
const std::vector<Command>& Commands() {
    static const std::vector<Command> commands = [] {
        std::vector<Command> all;
        for (const auto& part : CommandGroups()) all.insert(all.end(), part.begin(), part.end());
        for (auto& c : all) {
            // Only a two-word name is a sub-command with siblings: a sibling shares its first
            // word, as reports list and reports fetch do, and a command is never its own sibling.
            if (c.line.name.find(' ') == std::string::npos) continue;
            for (const auto& sibling : all) {
                if (&sibling == &c || CommandWord(sibling.line) != CommandWord(c.line)) continue;
                for (const auto& o : sibling.line.options) {
                    auto named = [&](const Option& x) { return x.name == o.name; };
                    // A sibling's option is added only if the command neither declares nor already
                    // tolerates it, so an option that three siblings share is added once.
                    if (std::none_of(c.line.options.begin(), c.line.options.end(), named) &&
                        std::none_of(c.line.tolerated.begin(), c.line.tolerated.end(), named))
                        c.line.tolerated.push_back(o);
                }
            }
        }
        return all;
    }();
    return commands;
}

}  // namespace orufax::cli

namespace {

using orufax::cli::Command;
using orufax::cli::Commands;

// The synopsis of every command whose word is `word` (every command for an empty word).
void PrintSynopses(std::FILE* to, const std::string& word, const char* first, const char* next) {
    bool any = false;
    for (const auto& c : Commands()) {
        if (!word.empty() && orufax::cli::CommandWord(c.line) != word) continue;
        std::fprintf(to, "%s%s\n", any ? next : first, orufax::cli::Synopsis(c.line).c_str());
        any = true;
    }
}

void PrintUsage(std::FILE* to = stderr) {
    std::fprintf(to, "usage: orufax-cli COMMAND [OPTIONS]\ncommands:\n");
    PrintSynopses(to, "", "  ", "  ");
}

int Run(const Command& c, const orufax::cli::Args& args) {
    const auto outcome = orufax::cli::Parse(c.line, args);
    if (outcome.help) {
        std::fputs(orufax::cli::HelpText(c.line).c_str(), stdout);
        // Help counts as done only if the text really reached standard output; a failed flush,
        // such as one to a closed pipe, gives kFailed.
        return std::fflush(stdout) == 0 ? orufax::cli::kDone : orufax::cli::kFailed;
    }
    if (!outcome.error.empty()) return orufax::cli::UsageError(c.line, outcome.error);
    const std::string word = orufax::cli::CommandWord(c.line);
    try {
        return c.run(c.line, outcome.parsed);
    } catch (const orufax::cli::CommandFailure& f) {
        orufax::cli::PrintFailure(word, f.what());
        return f.code();
    } catch (const std::exception& e) {
        // Every exception other than a CommandFailure ends as kFailed; whether it is expected
        // changes only the message prefix.
        if (orufax::IsExpectedFailure(e)) {
            orufax::cli::PrintFailure(word, e.what());
        } else {
            // Not the user's problem: said so, with the fault's own text for the report.
            orufax::cli::PrintFailure(word, std::string("internal fault: ") + e.what());
        }
        return orufax::cli::kFailed;
    }
}

}  // namespace

int main(int argc, char** argv) {
    // The arguments as UTF-8, as every text of the program (on Windows they come in the
    // user's code page, which cannot name every file).
    const std::vector<std::string> arguments = orufax::os::CommandLineArguments(argc, argv);
    // utf8Argv points into the strings of `arguments`, which lives until main returns; the
    // trailing nullptr keeps argv[argc] null, as a real argv has it.
    std::vector<char*> utf8Argv;
    for (const std::string& a : arguments) utf8Argv.push_back(const_cast<char*>(a.c_str()));
    utf8Argv.push_back(nullptr);
    argc = static_cast<int>(arguments.size());
    argv = utf8Argv.data();
    orufax::os::WriteConsoleAsUtf8();
    // --version and --help are handled before any command is matched, so they need no command
    // word.
    switch (orufax::RequestedInfo(argc, argv)) {
        case orufax::InfoRequest::Version:
            std::fputs(orufax::VersionText("orufax-cli").c_str(), stdout);
            return orufax::cli::kDone;
        case orufax::InfoRequest::Help:
            PrintUsage(stdout);
            std::fputs(
                "  --help     print this text and exit\n"
                "  --version  print the version and exit\n"
                "orufax-cli COMMAND --help tells the options of one command; the manual (man orufax-cli)\n"
                "tells every option, the exit codes and the files.\n",
                stdout);
            return orufax::cli::kDone;
        case orufax::InfoRequest::None:
            break;
    }
    if (argc < 2) {
        PrintUsage();
        return orufax::cli::kUsage;
    }
    const std::string word = argv[1];
    const std::string sub = argc > 2 ? argv[2] : "";
    bool isWord = false;
    // Each command is tried two ways. First its whole name against argv[1], with arguments from
    // argv[2]. Then word plus sub-command against argv[1] and argv[2], with arguments from
    // argv[3]. For example, orufax-cli reports list --date X runs reports list with --date X.
    for (const auto& c : Commands()) {
        if (c.line.name == word) return Run(c, orufax::cli::Args(argv + 2, argv + argc));
        if (orufax::cli::CommandWord(c.line) != word) continue;
        // Knowing that argv[1] is a command word tells a bad sub-command apart from an unknown
        // command.
        isWord = true;
        if (c.line.name == word + " " + sub) return Run(c, orufax::cli::Args(argv + 3, argv + argc));
    }
    if (!isWord) {
        std::fprintf(stderr, "orufax-cli: unknown command \"%s\"\n", word.c_str());
        PrintUsage();
        return orufax::cli::kUsage;
    }
    if (sub == "--help") {
        PrintSynopses(stdout, word, "usage: orufax-cli ", "       orufax-cli ");
        std::printf("orufax-cli %s SUB-COMMAND --help tells the options of one of them.\n", word.c_str());
        return orufax::cli::kDone;
    }
    std::fprintf(stderr, "orufax-cli %s: %s\n", word.c_str(),
                 sub.empty() ? "a sub-command is required" : ("unknown sub-command \"" + sub + "\"").c_str());
    PrintSynopses(stderr, word, "usage: orufax-cli ", "       orufax-cli ");
    return orufax::cli::kUsage;
}

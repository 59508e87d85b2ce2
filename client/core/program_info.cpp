/*
 * Answers the --version and --help requests from a program's first argument and builds the texts
 * printed for them; ORUFAX_VERSION is a string literal joined to those texts at compile time.
 */
#include "client/core/program_info.h"

#include "orufax_version.h"

namespace orufax {

InfoRequest RequestedInfo(int argc, const char* const* argv) {
    // A null argv or a missing or null first argument asks for nothing; only argv[1] is looked at,
    // so a later "--help" is left to the program.
    if (argc < 2 || argv == nullptr || argv[1] == nullptr) return InfoRequest::None;
    const std::string_view first = argv[1];
    if (first == "--version") return InfoRequest::Version;
    // Only exact spellings match: "--Help" or "--help=x" give None.
    if (first == "--help" || first == "-h") return InfoRequest::Help;
    return InfoRequest::None;
}

std::string VersionText(std::string_view program) {
    std::string text(program);
    text += " " ORUFAX_VERSION "\n";
    return text;
}

// Fixed usage text of the main program, ending in a newline, naming the folders and environment
// variables it uses.
std::string OruFaxHelpText() {
    return "usage: OruFax [--help | --version]\n"
           "Fax and SMS client of the Solvane fax service (OruFax " ORUFAX_VERSION
           ").\n"
           "\n"
           "Working folder (Temp, Report, Logs, the Notice program and its day flag):\n"
           "  installed (started from the bin folder of an install prefix such as /usr),\n"
           "  or started from a folder it cannot write: $XDG_DATA_HOME/orufax\n"
           "  (~/.local/share/orufax when XDG_DATA_HOME is unset), made at the first start;\n"
           "  a portable copy (a folder of its own): the folder of the program file.\n"
           "Settings store: $ORUFAX_REGISTRY, else $XDG_CONFIG_HOME/orufax/registry.reg\n"
           "  (~/.config/orufax/registry.reg).\n"
           "Service addresses: the endpoints file named by $ORUFAX_ENDPOINTS, else built in.\n"
           "\n"
           "  --help     print this text and exit\n"
           "  --version  print the version and exit\n";
}

std::string NoticeHelpText() {
    // RequestedInfo decides --help and --version first, so only other arguments reach the FORCED
    // handling this text describes.
    return "usage: Notice [FORCED | --help | --version]\n"
           "Notice viewer of OruFax " ORUFAX_VERSION
           ": fetches the notice description from the\n"
           "download server and shows the current notice unless \"오늘하루 열지 않음\" was ticked\n"
           "in the last 23 hours 30 minutes (the day flag notice_chk.ini beside this program).\n"
           "OruFax writes this program into its working folder and starts it at every start.\n"
           "\n"
           "  FORCED     any other non-blank first argument: show the notice whatever the\n"
           "             description and the day flag say, and never write the day flag\n"
           "  --help     print this text and exit\n"
           "  --version  print the version and exit\n";
}

}  // namespace orufax

// The embedded Notice program and the start step that writes it out.
#include <system_error>

#include "client/shell/notice_launcher.h"

extern "C" const char orufax_notice_program_begin[];
extern "C" const char orufax_notice_program_end[];

namespace orufax {

std::string_view EmbeddedNoticeProgram() {
    return {orufax_notice_program_begin,
            static_cast<std::size_t>(orufax_notice_program_end - orufax_notice_program_begin)};
}

NoticeLaunchResult WriteAndStartEmbeddedNotice() {
    std::error_code ec;
    std::filesystem::path here = std::filesystem::current_path(ec);
    if (ec) {
        NoticeLaunchResult result;
        result.outcome = NoticeLaunchResult::Outcome::WriteFailed;
        result.path = std::string(kNoticeProgramName);
        result.message = "cannot write " + std::string(kNoticeProgramName) +
                         ": the current directory cannot be found: " + ec.message();
        return result;
    }
    return WriteAndStartNotice(EmbeddedNoticeProgram(), here);
}

}  // namespace orufax

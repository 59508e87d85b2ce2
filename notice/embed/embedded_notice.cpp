// The embedded Notice program and the start step that writes it out.
#include "client/shell/notice_launcher.h"

// Begin and end of the program bytes, defined outside C++ and linked in under unmangled names; the
// end points one past the last byte.
extern "C" const char orufax_notice_program_begin[];
extern "C" const char orufax_notice_program_end[];

namespace orufax {

// The view spans the bytes from begin to end, and its length is their pointer difference; nothing
// is copied.
std::string_view EmbeddedNoticeProgram() {
    return {orufax_notice_program_begin,
            static_cast<std::size_t>(orufax_notice_program_end - orufax_notice_program_begin)};
}

NoticeLaunchResult WriteAndStartEmbeddedNotice(const std::filesystem::path& workDir) {
    return WriteAndStartNotice(EmbeddedNoticeProgram(), workDir);
}

// Like the plain form, it passes the same embedded bytes on, and it also hands over the caller's
// thread object and gate.
NoticeLaunchResult WriteAndStartEmbeddedNoticeAside(const std::filesystem::path& workDir,
                                                    std::jthread& starter, StartGate* gate) {
    return WriteAndStartNoticeAside(EmbeddedNoticeProgram(), workDir, starter, gate);
}

}  // namespace orufax

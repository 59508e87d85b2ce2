#pragma once
// Starting another program the way the shell's "open" does, without a shell: no
// arguments, not waited for, and no tie to this program left behind.
#include <filesystem>
#include <string>

namespace orufax {

// Starts `program` with no arguments, in `folder` as its current directory, in a new
// session, as the child of a child that ends at once: the started program belongs to init,
// so this program neither waits for it nor leaves a zombie. Returns an empty text when it
// runs, else what failed, naming the file. Never throws.
std::string StartProgramDetached(const std::filesystem::path& program, const std::filesystem::path& folder);

// The same with the environment `environment` (a null-ended list of "NAME=value") in
// place of this process's: for a start made on another thread, which must not read an
// environment that the first thread may change meanwhile.
std::string StartProgramDetachedWithEnvironment(const std::filesystem::path& program,
                                                const std::filesystem::path& folder,
                                                char* const* environment);

// The same for the program file open as `fd` (read-only): the very file is started, not
// whatever a name points at by then. `program` only names it in argv[0] and in messages.
// `fd` stays open here.
std::string StartOpenProgramDetached(int fd, const std::filesystem::path& program,
                                     const std::filesystem::path& folder);

}  // namespace orufax

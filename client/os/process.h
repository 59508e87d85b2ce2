#pragma once
// Starting another program the way the shell's "open" does, without a shell: no
// arguments, not waited for, and no tie to this program left behind.
#include <filesystem>
#include <string>
#include <vector>

#include "client/os/file.h"

namespace orufax::os {

// The environment of this process as "NAME=value" texts, for a start made later or on
// another thread (which must not read an environment that the first thread may change).
std::vector<std::string> CurrentEnvironment();

// Starts `program` with no arguments, in `folder` as its current directory, detached from
// this program: POSIX, in a new session, as the child of a child that ends at once, so
// that the started program belongs to init and this program neither waits for it nor
// leaves a zombie; Windows, as a process of its own without a console and without any
// handle of this program. Returns an empty text when it runs, else what failed, naming
// the file. Never throws.
std::string StartProgramDetached(const std::filesystem::path& program, const std::filesystem::path& folder);

// The same with `environment` ("NAME=value" texts) in place of this process's.
std::string StartProgramDetachedWithEnvironment(const std::filesystem::path& program,
                                                const std::filesystem::path& folder,
                                                const std::vector<std::string>& environment);

// The same for the program file open as `file` (read-only): the very file is started,
// not whatever a name points at by then. `program` names it in the argument list and in
// messages. `file` stays open here. On Windows the file is started by its name: a file
// opened there without leave for others to write or remove it stays the one named.
std::string StartOpenProgramDetached(NativeFile file, const std::filesystem::path& program,
                                     const std::filesystem::path& folder);

// The running program's own file, or `ec` set.
std::filesystem::path RunningProgram(std::error_code& ec);

}  // namespace orufax::os

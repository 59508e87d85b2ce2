#pragma once
// Shared modules carried inside the program file: parts that need large libraries (Qt
// WebEngine, Qt Gui) are loaded from the program's own bytes when first used, so that a
// start that does not use them does not load those libraries.
#include <string>

namespace orufax {

// Loads the module whose bytes run from `begin` to `end` through an anonymous memory file
// (`name` names it in the process's maps): no file to install beside the program or to
// leave behind, and a copy of the program file alone still has it. Returns the handle
// for dlsym, or nullptr with `problem` set to why it failed.
void* LoadEmbeddedModule(const char* begin, const char* end, const char* name, std::string& problem);

}  // namespace orufax

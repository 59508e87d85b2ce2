// A small program that unit tests start and end, to play another program on the same
// files:
//   os_test_helper lock FILE READY        holds the lock on FILE (client/core/file_lock.h),
//                                         makes READY, and waits to be killed;
//   os_test_helper read FILE READY MS     opens FILE for reading as an ordinary program does
//                                         (the C library's fopen: on Windows, without leave
//                                         for others to remove or rename it), makes READY,
//                                         and ends MS milliseconds later;
//   os_test_helper codepage               prints the user's code page (Windows: GetACP).
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

#include "client/core/file_lock.h"
#include "client/os/command_line.h"
#include "client/os/path_text.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace {

void MakeReady(const std::string& ready) {
    // Written whole under another name first, so that the test never reads half of it.
    std::ofstream(orufax::os::PathFromUtf8(ready + ".part")) << "ready\n";
    std::filesystem::rename(orufax::os::PathFromUtf8(ready + ".part"), orufax::os::PathFromUtf8(ready));
}

}  // namespace

int main(int argc, char** argv) {
    const auto args = orufax::os::CommandLineArguments(argc, argv);
    if (args.size() >= 4 && args[1] == "lock") {
        orufax::FileLock lock(orufax::os::PathFromUtf8(args[2]), "test", std::chrono::seconds(10));
        MakeReady(args[3]);
        for (;;) std::this_thread::sleep_for(std::chrono::seconds(1));
    }
    if (args.size() >= 5 && args[1] == "read") {
        std::FILE* file = nullptr;
#ifdef _WIN32
        file = ::_wfopen(orufax::os::PathFromUtf8(args[2]).c_str(), L"rb");
#else
        file = std::fopen(args[2].c_str(), "rb");
#endif
        if (!file) return 3;
        MakeReady(args[3]);
        std::this_thread::sleep_for(std::chrono::milliseconds(std::atoi(args[4].c_str())));
        std::fclose(file);
        return 0;
    }
    if (args.size() >= 2 && args[1] == "codepage") {
#ifdef _WIN32
        std::printf("code page %u\n", static_cast<unsigned>(::GetACP()));
#else
        std::printf("no code page (POSIX)\n");
#endif
        return 0;
    }
    std::fprintf(stderr, "usage: os_test_helper lock FILE READY | read FILE READY MS | codepage\n");
    return 2;
}

#include "client/update/replacement.h"

#include <string_view>
#include <system_error>
#include <vector>

#include "client/core/atomic_file.h"
#include "client/core/errors.h"
#include "client/os/file.h"
#include "client/os/path_text.h"
#include "client/update/update_rules.h"

namespace orufax::update {

namespace {

std::string AsciiLower(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

std::string Describe(std::string_view what, const std::filesystem::path& path, const std::error_code& err) {
    return std::string(what) + " " + path.string() + ": " + err.message();
}

}  // namespace

std::string InstallProgramCopy(const std::filesystem::path& from, const std::filesystem::path& to) {
    std::error_code ec;
    os::File source = os::File::Open(from, {}, ec);
    if (ec) return Describe("cannot read", from, ec);
    const os::FileInfo info = source.Info(ec);
    if (ec) return Describe("cannot read", from, ec);
    if (info.kind != os::FileInfo::Kind::Regular)
        return Describe("cannot read", from, std::make_error_code(std::errc::invalid_argument));
    try {
        // Never inherited: a program started meanwhile must not hold the file open for
        // writing, or starting the copy would fail with "text file busy".
        TemporaryFile out = TemporaryFile::Beside(to, {.mode = info.mode.value_or(0755), .exactMode = true});
        std::vector<char> buffer(1 << 16);
        for (;;) {
            const std::size_t got = source.Read(buffer.data(), buffer.size(), ec);
            if (ec) return Describe("cannot read", from, ec);  // `out` is removed on the way out
            if (got == 0) break;
            out.Write(std::string_view(buffer.data(), got));
        }
        out.Close();
        // One step from the old program to the whole new one: a run that is cut off before
        // it leaves the old program, never none. A folder under the regular name is not
        // replaced.
        out.RenameTo(to);
    } catch (const FileError& e) {
        return e.what();
    }
    // The new name itself is on the disk once the folder is.
    os::FlushFolder(to.parent_path().empty() ? std::filesystem::path(".") : to.parent_path());
    return {};
}

std::optional<std::filesystem::path> FindTemporaryProgram(const std::filesystem::path& currentDir,
                                                          const std::string& runningName) {
    std::error_code ec;
    const std::string wanted = TemporaryProgramName();
    // The running file's own spelling first: that is the file that was started.
    for (const std::string& name : {runningName, wanted}) {
        if (name.empty() || AsciiLower(name) != AsciiLower(wanted)) continue;
        if (std::filesystem::is_regular_file(currentDir / os::PathFromUtf8(name), ec))
            return currentDir / os::PathFromUtf8(name);
    }
    for (std::filesystem::directory_iterator it(currentDir, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = os::Utf8FromPath(it->path().filename());
        if (AsciiLower(name) == AsciiLower(wanted) && it->is_regular_file(ec)) return it->path();
    }
    return std::nullopt;
}

void RunReplacementCheck(const ReplacementHost& host) {
    const std::filesystem::path regular = host.currentDir / RegularProgramName();
    const auto temporary = FindTemporaryProgram(host.currentDir, host.runningProgram.filename().string());
    switch (DecideReplacement(host.runningProgram.filename().string(), temporary.has_value())) {
        case Replacement::InstallSelf:
            host.wait(std::chrono::milliseconds(kReplacementWaitMs));
            // The old program is replaced only by a complete copy; without one it stays,
            // and is started again.
            if (temporary) (void)InstallProgramCopy(*temporary, regular);
            (void)host.start(regular, host.currentDir);
            host.requestEnd();
            break;
        case Replacement::RemoveTemporary: {
            host.wait(std::chrono::milliseconds(kReplacementWaitMs));
            std::error_code ec;
            std::filesystem::remove(*temporary, ec);
            break;
        }
        case Replacement::Nothing:
            break;
    }
}

}  // namespace orufax::update

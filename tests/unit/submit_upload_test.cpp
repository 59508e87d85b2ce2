// The upload sequence of SendOne and SendBatch with a scripted uploader: the outcomes the
// sandbox cannot easily give (a refused login, a transfer that breaks after some files, a
// register that can be read before the uploads but not written after them, a QUIT that
// fails), what each leaves in the register and in "Temp", and the calls and hooks in order.
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

#include "client/reports/job_register.h"
#include "client/submit/upload.h"
#include "tests/support/test_support.h"

using namespace orufax;
using namespace orufax::test;
namespace fs = std::filesystem;
using Stage = submit::UploadOutcome::Stage;
using Names = std::vector<std::string>;

namespace {

// What the fax service does, call by call.
struct Script {
    std::string refuseLogin;                      // Connect throws this, when not empty
    int breakAtUpload = -1;                       // the upload (0-based) that throws
    bool quitFails = false;                       // Disconnect throws
    std::function<void(int upload)> afterUpload;  // runs after an upload went through
};

Script RefuseLogin(const char* reply) {
    Script s;
    s.refuseLogin = reply;
    return s;
}
Script BreakAtUpload(int upload) {
    Script s;
    s.breakAtUpload = upload;
    return s;
}
Script QuitFails() {
    Script s;
    s.quitFails = true;
    return s;
}

// Every call and hook, in order: "connect", "upload NAME", "disconnect", and from the
// hooks "connected", "file N", "uploaded".
class ScriptedUploader : public submit::FaxUploader {
public:
    ScriptedUploader(const Script& script, Names& calls) : script_(script), calls_(calls) {}
    void Connect() override {
        calls_.push_back("connect");
        if (!script_.refuseLogin.empty()) throw std::runtime_error(script_.refuseLogin);
    }
    void Upload(const fs::path& file, const std::string& remoteName,
                const std::function<bool(std::uint64_t, std::uint64_t)>&) override {
        calls_.push_back("upload " + remoteName);
        if (file.filename().string() != remoteName) throw std::logic_error("uploaded under another name");
        if (uploads_++ == script_.breakAtUpload) throw std::runtime_error("connection dropped");
        if (script_.afterUpload) script_.afterUpload(uploads_ - 1);
    }
    void Disconnect() override {
        calls_.push_back("disconnect");
        if (script_.quitFails) throw std::runtime_error("QUIT failed");
    }

private:
    const Script& script_;
    Names& calls_;
    int uploads_ = 0;
};

// A register that could be read before the uploads and cannot be written after them.
void SpoilRegister(const fs::path& reg) {
    fs::remove(reg);
    fs::create_directories(reg);
}

const std::string kLineA = "WP_151016143025.csv,2015/10/16_14:30,1,0,0,,WP";
const std::string kLineB = "WP_151016143026.csv,2015/10/16_14:30,2,0,0,,WP";
const std::string kLineC = "JS_151016143027.csv,2015/10/16_14:30,3,0,0,,JS";

struct Case {
    const char* what;
    bool batch;                  // SendBatch of every file, else SendOne of the first
    Names files;                 // in "Temp"; "-" before a name: never written
    const char* registerBefore;  // nullptr: no register yet
    Script script;
    bool spoilAfterLastUpload;  // the register becomes unwritable after the last upload
    Stage stage;
    Names sent, lines, unregistered;
    const char* failureHas;     // a piece of the failure text ("" when there is none)
    const char* registerAfter;  // nullptr: no register file; "?" not looked at (spoilt)
    Names tempAfter;            // "Temp" afterwards, sorted
    Names calls;
};

const std::string A = "WP_151016143025.csv", B = "WP_151016143026.csv", C = "JS_151016143027.csv";

const Case kCases[] = {
    {"batch: every file sent and registered, each leaves Temp",
     true,
     {A, B},
     "",
     {},
     false,
     Stage::Done,
     {A, B},
     {kLineA, kLineB},
     {},
     "",
     "WP_151016143025.csv,2015/10/16_14:30,1,0,0,,WP\r\nWP_151016143026.csv,2015/10/16_14:30,2,0,0,,WP\r\n",
     {},
     {"connect", "connected", "file 0", "upload " + A, "file 1", "upload " + B, "uploaded", "disconnect"}},
    {"batch: login refused sends nothing and touches no register",
     true,
     {A, B},
     nullptr,
     RefuseLogin("530 Login incorrect."),
     false,
     Stage::NotConnected,
     {},
     {},
     {},
     "530 Login incorrect.",
     nullptr,
     {A, B},
     {"connect", "disconnect"}},
    {"batch: a register that cannot be read stops it before the first upload",
     true,
     {A, B},
     "?",
     {},
     false,
     Stage::NotConnected,
     {},
     {},
     {},
     "RPT_DEMO.ini",
     "?",
     {A, B},
     {"connect", "connected", "disconnect"}},
    {"batch: broken off after one file registers that file and keeps the rest",
     true,
     {A, B, C},
     "",
     BreakAtUpload(1),
     false,
     Stage::UploadFailed,
     {A},
     {kLineA},
     {},
     "WP_151016143026.csv: connection dropped",
     "WP_151016143025.csv,2015/10/16_14:30,1,0,0,,WP\r\n",
     {C, B},
     {"connect", "connected", "file 0", "upload " + A, "file 1", "upload " + B, "disconnect"}},
    {"batch: broken off at the first file registers nothing",
     true,
     {A, B},
     nullptr,
     BreakAtUpload(0),
     false,
     Stage::UploadFailed,
     {},
     {},
     {},
     "WP_151016143025.csv: connection dropped",
     "",
     {A, B},
     {"connect", "connected", "file 0", "upload " + A, "disconnect"}},
    {"batch: a file gone before its upload stops the batch there",
     true,
     {A, "-" + B, C},
     "",
     {},
     false,
     Stage::UploadFailed,
     {A},
     {kLineA},
     {},
     "WP_151016143026.csv: ",
     "WP_151016143025.csv,2015/10/16_14:30,1,0,0,,WP\r\n",
     {C},
     {"connect", "connected", "file 0", "upload " + A, "disconnect"}},
    {"batch: a name that cannot be a register line is not uploaded",
     true,
     {A, "WP 151016143026.csv", C},
     "",
     {},
     false,
     Stage::UploadFailed,
     {A},
     {kLineA},
     {},
     "WP 151016143026.csv: ",
     "WP_151016143025.csv,2015/10/16_14:30,1,0,0,,WP\r\n",
     {C, "WP 151016143026.csv"},
     {"connect", "connected", "file 0", "upload " + A, "disconnect"}},
    {"batch: sent, but the register cannot be written: nothing registered, every file stays",
     true,
     {A, B},
     "",
     {},
     true,
     Stage::AfterUpload,
     {A, B},
     {},
     {A, B},
     "RPT_DEMO.ini",
     "?",
     {A, B},
     {"connect", "connected", "file 0", "upload " + A, "file 1", "upload " + B, "uploaded", "disconnect"}},
    {"batch: a line equal to one in the register is not stored again, its file stays",
     true,
     {A, C},
     "WP_151016143025.csv,2015/10/16_14:30,1,0,0,,WP\r\n",
     {},
     false,
     Stage::AfterUpload,
     {A, C},
     {kLineC},
     {A},
     kLineA.c_str(),
     "JS_151016143027.csv,2015/10/16_14:30,3,0,0,,JS\r\nWP_151016143025.csv,2015/10/16_14:30,1,0,0,,WP\r\n",
     {A},
     {"connect", "connected", "file 0", "upload " + A, "file 1", "upload " + C, "uploaded", "disconnect"}},
    {"batch: a failing QUIT after the uploads changes nothing",
     true,
     {A},
     "",
     QuitFails(),
     false,
     Stage::Done,
     {A},
     {kLineA},
     {},
     "",
     "WP_151016143025.csv,2015/10/16_14:30,1,0,0,,WP\r\n",
     {},
     {"connect", "connected", "file 0", "upload " + A, "uploaded", "disconnect"}},

    {"one file: sent and registered; the caller removes the file",
     false,
     {C},
     nullptr,
     {},
     false,
     Stage::Done,
     {C},
     {kLineC},
     {},
     "",
     "JS_151016143027.csv,2015/10/16_14:30,3,0,0,,JS\r\n",
     {C},
     {"connect", "connected", "file 0", "upload " + C, "uploaded", "disconnect"}},
    {"one file: login refused",
     false,
     {A},
     nullptr,
     RefuseLogin("421 Service not available"),
     false,
     Stage::NotConnected,
     {},
     {},
     {},
     "421 Service not available",
     nullptr,
     {A},
     {"connect", "disconnect"}},
    {"one file: the upload breaks; nothing registered",
     false,
     {A},
     nullptr,
     BreakAtUpload(0),
     false,
     Stage::UploadFailed,
     {},
     {},
     {},
     "connection dropped",
     nullptr,
     {A},
     {"connect", "connected", "file 0", "upload " + A, "disconnect"}},
    {"one file: sent, but the register cannot be written",
     false,
     {A},
     "",
     {},
     true,
     Stage::AfterUpload,
     {A},
     {},
     {A},
     "RPT_DEMO.ini",
     "?",
     {A},
     {"connect", "connected", "file 0", "upload " + A, "uploaded", "disconnect"}},
    {"one file: the register holds an equal line",
     false,
     {A},
     "WP_151016143025.csv,2015/10/16_14:30,1,0,0,,WP\r\n",
     {},
     false,
     Stage::AfterUpload,
     {A},
     {},
     {A},
     kLineA.c_str(),
     "WP_151016143025.csv,2015/10/16_14:30,1,0,0,,WP\r\n",
     {A},
     {"connect", "connected", "file 0", "upload " + A, "uploaded", "disconnect"}},
    {"one file: a name that cannot be a register line is sent and reported unregistered",
     false,
     {"WP 151016143025.csv"},
     "",
     {},
     false,
     Stage::AfterUpload,
     {"WP 151016143025.csv"},
     {},
     {"WP 151016143025.csv"},
     "WP 151016143025.csv",
     "",
     {"WP 151016143025.csv"},
     {"connect", "connected", "file 0", "upload WP 151016143025.csv", "uploaded", "disconnect"}},
    {"one file: a failing QUIT changes nothing",
     false,
     {A},
     nullptr,
     QuitFails(),
     false,
     Stage::Done,
     {A},
     {kLineA},
     {},
     "",
     "WP_151016143025.csv,2015/10/16_14:30,1,0,0,,WP\r\n",
     {A},
     {"connect", "connected", "file 0", "upload " + A, "uploaded", "disconnect"}},
};

// A, B and C carry 1, 2 and 3 destinations; any other file 1.
int DestinationsOf(const std::string& name) { return name == B ? 2 : name == C ? 3 : 1; }

Names TempFiles(const fs::path& temp) {
    Names names;
    for (const auto& e : fs::directory_iterator(temp)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

Names Texts(const std::vector<RegisterLine>& lines) {
    Names texts;
    for (const auto& l : lines) texts.push_back(l.ToText());
    return texts;
}

}  // namespace

TEST(Upload, OutcomesOfScriptedServices) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const fs::path temp = dir / "Temp", reg = dir / "Report" / "RPT_DEMO.ini";
        fs::create_directories(temp);
        std::vector<fs::path> files;
        for (std::size_t i = 0; i < c.files.size(); ++i) {
            const bool missing = c.files[i][0] == '-';
            const std::string name = missing ? c.files[i].substr(1) : c.files[i];
            files.push_back(temp / name);
            if (missing) continue;
            std::string bytes;
            for (int d = 0; d < DestinationsOf(name); ++d)
                bytes += "form_wonpyo,021234567" + std::to_string(d) + ",x\r\n<nnnn>\r\n";
            WriteBytes(files.back(), bytes);
        }
        if (c.registerBefore && std::string(c.registerBefore) == "?")
            fs::create_directories(reg);  // a folder where the register should be: unreadable
        else if (c.registerBefore)
            WriteBytes(reg, c.registerBefore);

        Names calls;
        Script script = c.script;
        const int uploads = static_cast<int>(c.sent.size()) + (script.breakAtUpload >= 0 ? 1 : 0);
        if (c.spoilAfterLastUpload)
            script.afterUpload = [&](int upload) {
                if (upload == uploads - 1) SpoilRegister(reg);
            };
        ScriptedUploader uploader(script, calls);
        submit::UploadHooks hooks;
        hooks.connected = [&] { calls.push_back("connected"); };
        hooks.fileStarted = [&](std::size_t i) { calls.push_back("file " + std::to_string(i)); };
        hooks.uploaded = [&] { calls.push_back("uploaded"); };
        auto out = c.batch
                       ? submit::SendBatch(uploader, files, convert::DocumentForm::Association, reg, hooks)
                       : submit::SendOne(uploader, files[0], DestinationsOf(c.files[0]), reg, hooks);

        EXPECT_EQ(out.stage, c.stage);
        EXPECT_EQ(out.sent, c.sent);
        EXPECT_EQ(Texts(out.lines), c.lines);
        EXPECT_EQ(out.unregistered, c.unregistered);
        if (*c.failureHas)
            EXPECT_NE(out.failure.find(c.failureHas), std::string::npos) << out.failure;
        else
            EXPECT_EQ(out.failure, "");
        if (!c.registerAfter) {
            EXPECT_FALSE(fs::exists(reg));
        } else if (std::string(c.registerAfter) != "?") {
            EXPECT_EQ(ReadBytes(reg), c.registerAfter);
        }
        Names tempAfter = c.tempAfter;
        std::sort(tempAfter.begin(), tempAfter.end());
        EXPECT_EQ(TempFiles(temp), tempAfter);
        EXPECT_EQ(calls, c.calls);
    }
}

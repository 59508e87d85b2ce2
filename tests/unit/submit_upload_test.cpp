// The upload sequence of SendOne and SendBatch with a scripted uploader: the outcomes the
// sandbox cannot easily give (a refused login, a transfer that breaks after some files, a
// register that can be read before the uploads but not written after them, a QUIT that
// fails), what each leaves in the register and in "Temp", the calls and hooks in order, and
// which files the duplicate check records (exactly those that reached the service).
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

#include "client/core/job_register.h"
#include "client/core/textrules.h"
#include "client/core/working_folder.h"
#include "client/submit/upload.h"
#include "tests/support/bytes_digest.h"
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
    // Compared with the number of uploads before this one, so BreakAtUpload(1) lets the first
    // upload through and throws on the second; the default -1 never matches because the count
    // starts at 0 and only grows.
    int breakAtUpload = -1;                       // the upload (0-based) that throws
    bool quitFails = false;                       // Disconnect throws
    // Gets the 0-based index of the upload that just went through; it is not run for the upload
    // that throws.
    std::function<void(int upload)> afterUpload;  // runs after an upload went through
};

// Each of these helpers sets one fault and leaves every other field at its default, so a case has
// at most one scripted fault.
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
    // Both are held by reference, so the script and the call log must outlive the uploader; the
    // test builds both before the send and keeps them until its checks are done.
    ScriptedUploader(const Script& script, Names& calls) : script_(script), calls_(calls) {}
    void Connect() override {
        calls_.push_back("connect");
        // The call is logged before the throw, so a refused login still shows "connect"; the table
        // expects "disconnect" right after it, so the send disconnects even when the login fails.
        if (!script_.refuseLogin.empty()) throw std::runtime_error(script_.refuseLogin);
    }
    void Upload(const fs::path& file, const std::string& remoteName,
                const std::function<bool(std::uint64_t, std::uint64_t)>&) override {
        // Logged before any check can throw, so a broken upload still appears in the call log, as
        // "upload " + B does in the case broken at upload 1.
        calls_.push_back("upload " + remoteName);
        // Each file must be uploaded under its own file name; a send that renamed it would throw
        // here instead of being counted as sent.
        if (file.filename().string() != remoteName) throw std::logic_error("uploaded under another name");
        // Post-increment: the comparison uses this upload's 0-based index, and the upload is
        // counted whether or not it then throws.
        if (uploads_++ == script_.breakAtUpload) throw std::runtime_error("connection dropped");
        // uploads_ has already been incremented, so uploads_ - 1 is the index of the upload that
        // just finished.
        if (script_.afterUpload) script_.afterUpload(uploads_ - 1);
    }
    void Disconnect() override {
        calls_.push_back("disconnect");
        // Logged first, so a failing QUIT still shows "disconnect"; the table expects such a case
        // to end as Done with everything registered.
        if (script_.quitFails) throw std::runtime_error("QUIT failed");
    }

private:
    const Script& script_;
    Names& calls_;
    // Number of Upload calls that passed the name check, including one that then throws.
    int uploads_ = 0;
};

// A register that could be read before the uploads and cannot be written after them.
void SpoilRegister(const fs::path& reg) {
    // A folder replaces the register file under the same name, so a read made before this
    // succeeded, but a later write to that path fails; the table expects the failure text to name
    // RPT_DEMO.ini.
    fs::remove(reg);
    fs::create_directories(reg);
}

// The register lines expected for A, B and C; the third field is the destination count that
// DestinationsOf gives each file, and the register stores each line followed by "\r\n".
const std::string kLineA = "WP_151016143025.csv,2015/10/16_14:30,1,0,0,,WP";
const std::string kLineB = "WP_151016143026.csv,2015/10/16_14:30,2,0,0,,WP";
const std::string kLineC = "JS_151016143027.csv,2015/10/16_14:30,3,0,0,,JS";

struct Case {
    const char* what;
    bool batch;                  // SendBatch of every file, else SendOne of the first
    // A name with "-" in front is still passed to the send as a path in "Temp", but no file is
    // written for it.
    Names files;                 // in "Temp"; "-" before a name: never written
    const char* registerBefore;  // nullptr: no register yet
    Script script = {};
    bool spoilAfterLastUpload = false;  // the register becomes unwritable after the last upload
    Stage stage;
    // sent lists the files the uploader accepted, lines the register lines stored, and
    // unregistered the files sent whose line was not stored.
    Names sent = {}, lines = {}, unregistered = {};
    const char* failureHas = "";  // a piece of the failure text ("" when there is none)
    // An empty string means the register exists but is empty, as after the batch broken at its
    // first file; the one-file break leaves no register at all.
    const char* registerAfter;    // nullptr: no register file; "?" not looked at (spoilt)
    // The test sorts this list before comparing, so the table may list it in any order, e.g. {C,
    // B}.
    Names tempAfter = {};         // "Temp" afterwards, sorted
    // Uploader calls and hook calls share one log, so this checks their order, e.g. "file N" comes
    // just before each "upload".
    Names calls;
};

const std::string A = "WP_151016143025.csv", B = "WP_151016143026.csv", C = "JS_151016143027.csv";

// Across the table, a batch removes from "Temp" each file it registered, while SendOne leaves its
// file for the caller to remove. "uploaded" appears only when every upload went through, and
// "disconnect" ends every case.
const Case kCases[] = {
    {.what = "batch: every file sent and registered, each leaves Temp",
     .batch = true,
     .files = {A, B},
     .registerBefore = "",
     .stage = Stage::Done,
     .sent = {A, B},
     .lines = {kLineA, kLineB},
     .registerAfter = "WP_151016143025.csv,2015/10/16_14:30,1,0,0,,WP\r\n"
                      "WP_151016143026.csv,2015/10/16_14:30,2,0,0,,WP\r\n",
     .calls = {"connect", "connected", "file 0", "upload " + A, "file 1", "upload " + B, "uploaded",
               "disconnect"}},
    {.what = "batch: login refused sends nothing and touches no register",
     .batch = true,
     .files = {A, B},
     .registerBefore = nullptr,
     .script = RefuseLogin("530 Login incorrect."),
     .stage = Stage::NotConnected,
     .failureHas = "530 Login incorrect.",
     .registerAfter = nullptr,
     .tempAfter = {A, B},
     .calls = {"connect", "disconnect"}},
    {.what = "batch: a register that cannot be read stops it before the first upload",
     .batch = true,
     .files = {A, B},
     .registerBefore = "?",
     .stage = Stage::NotConnected,
     .failureHas = "RPT_DEMO.ini",
     .registerAfter = "?",
     .tempAfter = {A, B},
     .calls = {"connect", "connected", "disconnect"}},
    {.what = "batch: broken off after one file registers that file and keeps the rest",
     .batch = true,
     .files = {A, B, C},
     .registerBefore = "",
     .script = BreakAtUpload(1),
     .stage = Stage::UploadFailed,
     .sent = {A},
     .lines = {kLineA},
     .failureHas = "WP_151016143026.csv: connection dropped",
     .registerAfter = "WP_151016143025.csv,2015/10/16_14:30,1,0,0,,WP\r\n",
     .tempAfter = {C, B},
     .calls = {"connect", "connected", "file 0", "upload " + A, "file 1", "upload " + B, "disconnect"}},
    {.what = "batch: broken off at the first file registers nothing",
     .batch = true,
     .files = {A, B},
     .registerBefore = nullptr,
     .script = BreakAtUpload(0),
     .stage = Stage::UploadFailed,
     .failureHas = "WP_151016143025.csv: connection dropped",
     .registerAfter = "",
     .tempAfter = {A, B},
     .calls = {"connect", "connected", "file 0", "upload " + A, "disconnect"}},
    {.what = "batch: a file gone before its upload stops the batch there",
     .batch = true,
     .files = {A, "-" + B, C},
     .registerBefore = "",
     .stage = Stage::UploadFailed,
     .sent = {A},
     .lines = {kLineA},
     .failureHas = "WP_151016143026.csv: ",
     .registerAfter = "WP_151016143025.csv,2015/10/16_14:30,1,0,0,,WP\r\n",
     .tempAfter = {C},
     .calls = {"connect", "connected", "file 0", "upload " + A, "disconnect"}},
    {.what = "batch: a name that cannot be a register line is not uploaded",
     .batch = true,
     .files = {A, "WP 151016143026.csv", C},
     .registerBefore = "",
     .stage = Stage::UploadFailed,
     .sent = {A},
     .lines = {kLineA},
     .failureHas = "WP 151016143026.csv: ",
     .registerAfter = "WP_151016143025.csv,2015/10/16_14:30,1,0,0,,WP\r\n",
     .tempAfter = {C, "WP 151016143026.csv"},
     .calls = {"connect", "connected", "file 0", "upload " + A, "disconnect"}},
    {.what = "batch: sent, but the register cannot be written: nothing registered, every file stays",
     .batch = true,
     .files = {A, B},
     .registerBefore = "",
     .spoilAfterLastUpload = true,
     .stage = Stage::AfterUpload,
     .sent = {A, B},
     .unregistered = {A, B},
     .failureHas = "RPT_DEMO.ini",
     .registerAfter = "?",
     .tempAfter = {A, B},
     .calls = {"connect", "connected", "file 0", "upload " + A, "file 1", "upload " + B, "uploaded",
               "disconnect"}},
    {.what = "batch: a line equal to one in the register is not stored again, its file stays",
     .batch = true,
     .files = {A, C},
     .registerBefore = "WP_151016143025.csv,2015/10/16_14:30,1,0,0,,WP\r\n",
     .stage = Stage::AfterUpload,
     .sent = {A, C},
     .lines = {kLineC},
     .unregistered = {A},
     .failureHas = kLineA.c_str(),
     .registerAfter = "JS_151016143027.csv,2015/10/16_14:30,3,0,0,,JS\r\n"
                      "WP_151016143025.csv,2015/10/16_14:30,1,0,0,,WP\r\n",
     .tempAfter = {A},
     .calls = {"connect", "connected", "file 0", "upload " + A, "file 1", "upload " + C, "uploaded",
               "disconnect"}},
    {.what = "batch: a failing QUIT after the uploads changes nothing",
     .batch = true,
     .files = {A},
     .registerBefore = "",
     .script = QuitFails(),
     .stage = Stage::Done,
     .sent = {A},
     .lines = {kLineA},
     .registerAfter = "WP_151016143025.csv,2015/10/16_14:30,1,0,0,,WP\r\n",
     .calls = {"connect", "connected", "file 0", "upload " + A, "uploaded", "disconnect"}},
    {.what = "one file: sent and registered; the caller removes the file",
     .batch = false,
     .files = {C},
     .registerBefore = nullptr,
     .stage = Stage::Done,
     .sent = {C},
     .lines = {kLineC},
     .registerAfter = "JS_151016143027.csv,2015/10/16_14:30,3,0,0,,JS\r\n",
     .tempAfter = {C},
     .calls = {"connect", "connected", "file 0", "upload " + C, "uploaded", "disconnect"}},
    {.what = "one file: login refused",
     .batch = false,
     .files = {A},
     .registerBefore = nullptr,
     .script = RefuseLogin("421 Service not available"),
     .stage = Stage::NotConnected,
     .failureHas = "421 Service not available",
     .registerAfter = nullptr,
     .tempAfter = {A},
     .calls = {"connect", "disconnect"}},
    {.what = "one file: the upload breaks; nothing registered",
     .batch = false,
     .files = {A},
     .registerBefore = nullptr,
     .script = BreakAtUpload(0),
     .stage = Stage::UploadFailed,
     .failureHas = "connection dropped",
     .registerAfter = nullptr,
     .tempAfter = {A},
     .calls = {"connect", "connected", "file 0", "upload " + A, "disconnect"}},
    {.what = "one file: sent, but the register cannot be written",
     .batch = false,
     .files = {A},
     .registerBefore = "",
     .spoilAfterLastUpload = true,
     .stage = Stage::AfterUpload,
     .sent = {A},
     .unregistered = {A},
     .failureHas = "RPT_DEMO.ini",
     .registerAfter = "?",
     .tempAfter = {A},
     .calls = {"connect", "connected", "file 0", "upload " + A, "uploaded", "disconnect"}},
    {.what = "one file: the register holds an equal line",
     .batch = false,
     .files = {A},
     .registerBefore = "WP_151016143025.csv,2015/10/16_14:30,1,0,0,,WP\r\n",
     .stage = Stage::AfterUpload,
     .sent = {A},
     .unregistered = {A},
     .failureHas = kLineA.c_str(),
     .registerAfter = "WP_151016143025.csv,2015/10/16_14:30,1,0,0,,WP\r\n",
     .tempAfter = {A},
     .calls = {"connect", "connected", "file 0", "upload " + A, "uploaded", "disconnect"}},
    {.what = "one file: a name that cannot be a register line is sent and reported unregistered",
     .batch = false,
     .files = {"WP 151016143025.csv"},
     .registerBefore = "",
     .stage = Stage::AfterUpload,
     .sent = {"WP 151016143025.csv"},
     .unregistered = {"WP 151016143025.csv"},
     .failureHas = "WP 151016143025.csv",
     .registerAfter = "",
     .tempAfter = {"WP 151016143025.csv"},
     .calls = {"connect", "connected", "file 0", "upload WP 151016143025.csv", "uploaded", "disconnect"}},
    {.what = "one file: a failing QUIT changes nothing",
     .batch = false,
     .files = {A},
     .registerBefore = nullptr,
     .script = QuitFails(),
     .stage = Stage::Done,
     .sent = {A},
     .lines = {kLineA},
     .registerAfter = "WP_151016143025.csv,2015/10/16_14:30,1,0,0,,WP\r\n",
     .tempAfter = {A},
     .calls = {"connect", "connected", "file 0", "upload " + A, "uploaded", "disconnect"}},
};

// A, B and C carry 1, 2 and 3 destinations; any other file 1.
int DestinationsOf(const std::string& name) { return name == B ? 2 : name == C ? 3 : 1; }

// The file names in a folder, sorted so that they compare directly with a sorted expected list.
Names TempFiles(const fs::path& temp) {
    Names names;
    for (const auto& e : fs::directory_iterator(temp)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Register lines turned into their text form, so they can be compared with kLineA, kLineB and
// kLineC.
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
        // Each case runs in a fresh folder, so no register, "Temp" file or duplicate record
        // carries over from an earlier case.
        const fs::path temp = dir / "Temp", reg = dir / "Report" / "RPT_DEMO.ini";
        fs::create_directories(temp);
        std::vector<fs::path> files;
        for (std::size_t i = 0; i < c.files.size(); ++i) {
            const bool missing = c.files[i][0] == '-';
            const std::string name = missing ? c.files[i].substr(1) : c.files[i];
            files.push_back(temp / name);
            if (missing) continue;
            std::string bytes;
            // One destination record per destination, numbered from 0, so B gets two records and C
            // three. SendBatch is given only the files, yet the expected lines carry 1, 2 and 3 in
            // their third field.
            for (int d = 0; d < DestinationsOf(name); ++d)
                bytes += "form_wonpyo,021234567" + std::to_string(d) + ",x\r\n<nnnn>\r\n";
            WriteBytes(files.back(), bytes);
        }
        // "?" puts a folder where the register should be, so reading it fails; that case expects
        // "connected" and then "disconnect", with no "file 0".
        if (c.registerBefore && std::string(c.registerBefore) == "?")
            fs::create_directories(reg);  // a folder where the register should be: unreadable
        else if (c.registerBefore)
            WriteBytes(reg, c.registerBefore);

        Names calls;
        // A copy, because the case is const and a spoiling hook may have to be added;
        // ScriptedUploader keeps a reference to this copy, which lives until the end of the
        // iteration.
        Script script = c.script;
        // The number of Upload calls the case makes: one for each file sent, plus the one that
        // throws. In the spoiling cases nothing throws, so two sent files give 2, and the register
        // is spoilt after the upload with index 1.
        const int uploads = static_cast<int>(c.sent.size()) + (script.breakAtUpload >= 0 ? 1 : 0);
        if (c.spoilAfterLastUpload)
            script.afterUpload = [&](int upload) {
                if (upload == uploads - 1) SpoilRegister(reg);
            };
        ScriptedUploader uploader(script, calls);
        submit::UploadHooks hooks;
        // The hooks push to the same log as the uploader, so their place among the uploader calls
        // is checked too.
        hooks.connected = [&] { calls.push_back("connected"); };
        hooks.fileStarted = [&](std::size_t i) { calls.push_back("file " + std::to_string(i)); };
        hooks.uploaded = [&] { calls.push_back("uploaded"); };
        BytesDigest digest;
        // The guard records the files that were sent under the case's folder; the records are read
        // back and checked after the send.
        submit::DuplicateGuard guard(dir.path(), digest);
        // SendOne is given the first file and its count from DestinationsOf; no SendOne case
        // starts its first name with "-", so c.files[0] is always the real name.
        auto out = c.batch ? submit::SendBatch(uploader, files, convert::DocumentForm::Association, reg,
                                               hooks, submit::RunDirectly, &guard)
                           : submit::SendOne(uploader, files[0], DestinationsOf(c.files[0]), reg, hooks,
                                             submit::RunDirectly, &guard);

        EXPECT_EQ(out.stage, c.stage);
        EXPECT_EQ(out.sent, c.sent);
        EXPECT_EQ(Texts(out.lines), c.lines);
        EXPECT_EQ(out.unregistered, c.unregistered);
        // A non-empty failureHas only has to appear somewhere in the failure text, while an empty
        // one requires no failure text at all.
        if (*c.failureHas)
            EXPECT_NE(out.failure.find(c.failureHas), std::string::npos) << out.failure;
        else
            EXPECT_EQ(out.failure, "");
        // nullptr requires that no register was created; "?" skips the content check because the
        // path is a folder.
        if (!c.registerAfter) {
            EXPECT_FALSE(fs::exists(reg));
        } else if (std::string(c.registerAfter) != "?") {
            EXPECT_EQ(ReadBytes(reg), c.registerAfter);
        }
        Names tempAfter = c.tempAfter;
        std::sort(tempAfter.begin(), tempAfter.end());
        EXPECT_EQ(TempFiles(temp), tempAfter);
        EXPECT_EQ(calls, c.calls);
        Names recorded;
        // The record file is absent when nothing was sent, which leaves recorded empty and equal
        // to an empty sent list. value() throws on a line that does not parse, which makes the
        // test fail.
        if (fs::exists(SentDigestsPath(dir.path())))
            for (const auto& line : ReadLineFile(SentDigestsPath(dir.path())))
                recorded.push_back(submit::ParseSentRecord(line).value().name);
        EXPECT_EQ(recorded, c.sent) << "recorded for the duplicate check";
        // No case in the table makes writing the duplicate record fail; the next test covers that.
        EXPECT_EQ(out.recordFailure, "");
    }
}

// The send and the register must come out as if the record had been written: Stage::Done and the
// line stored. Only recordFailure reports the trouble.
TEST(Upload, ARecordThatCannotBeWrittenLeavesTheSendAsItWas) {
    TempDir dir;
    const fs::path temp = dir / "Temp", reg = dir / "Report" / "RPT_DEMO.ini";
    WriteBytes(temp / A, "form_wonpyo,0212345670,x\r\n<nnnn>\r\n");
    // A folder at the record's path makes writing the record fail while the upload and the
    // register write succeed.
    fs::create_directories(SentDigestsPath(dir.path()));  // a folder where the record should be
    Names calls;
    Script script;
    ScriptedUploader uploader(script, calls);
    BytesDigest digest;
    submit::DuplicateGuard guard(dir.path(), digest);
    // Empty hooks and a script without faults, so every failure seen here can come only from the
    // record.
    auto out = submit::SendOne(uploader, temp / A, 1, reg, {}, submit::RunDirectly, &guard);
    EXPECT_EQ(out.stage, Stage::Done);
    EXPECT_EQ(ReadBytes(reg), kLineA + "\r\n");
    EXPECT_NE(out.recordFailure.find("SentDigests.lst"), std::string::npos) << out.recordFailure;
}

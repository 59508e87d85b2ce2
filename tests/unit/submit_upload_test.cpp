// The upload sequence with a scripted uploader: a job that reached the service but whose
// register line could not be stored is never reported as registered, and its file stays.
#include <gtest/gtest.h>

#include <functional>

#include "client/reports/job_register.h"
#include "client/submit/upload.h"
#include "tests/support/test_support.h"

using namespace orufax;
using namespace orufax::test;
namespace fs = std::filesystem;
using Stage = submit::UploadOutcome::Stage;

namespace {

class ScriptedUploader : public submit::FaxUploader {
public:
    std::vector<std::string> uploaded;
    std::function<void(const std::string& name)> afterUpload;
    void Connect() override {}
    void Upload(const fs::path&, const std::string& remoteName,
                const std::function<bool(std::uint64_t, std::uint64_t)>&) override {
        uploaded.push_back(remoteName);
        if (afterUpload) afterUpload(remoteName);
    }
    void Disconnect() override {}
};

// A register that can be read before the uploads but not written after them.
void SpoilRegister(const fs::path& reg) {
    fs::remove(reg);
    fs::create_directories(reg);
}

struct Folder {
    TempDir dir;
    fs::path reg = dir / "Report" / "RPT_DEMO.ini";
    fs::path File(const std::string& name, int destinations) {
        std::string bytes;
        for (int i = 0; i < destinations; ++i) bytes += "form_wonpyo,021234567" + std::to_string(i) + ",x\r\n<nnnn>\r\n";
        WriteBytes(dir / "Temp" / name, bytes);
        return dir / "Temp" / name;
    }
};

}  // namespace

TEST(Upload, BatchWhoseRegisterCannotBeWrittenKeepsItsFiles) {
    Folder f;
    WriteBytes(f.reg, "");
    auto a = f.File("WP_151016143025.csv", 1), b = f.File("WP_151016143026.csv", 2);
    ScriptedUploader up;
    up.afterUpload = [&](const std::string& name) {
        if (name == "WP_151016143026.csv") SpoilRegister(f.reg);
    };
    auto out = submit::SendBatch(up, {a, b}, convert::DocumentForm::Association, f.reg);
    EXPECT_EQ(out.stage, Stage::AfterUpload);
    EXPECT_EQ(out.sent, (std::vector<std::string>{"WP_151016143025.csv", "WP_151016143026.csv"}));
    EXPECT_TRUE(out.lines.empty()) << "no line was stored, none may be reported";
    EXPECT_EQ(out.unregistered, out.sent);
    EXPECT_NE(out.failure.find(f.reg.string()), std::string::npos) << out.failure;
    EXPECT_TRUE(fs::exists(a));
    EXPECT_TRUE(fs::exists(b));
}

TEST(Upload, ALineEqualToOneInTheRegisterIsNotReportedAsStored) {
    Folder f;
    const std::string present = "WP_151016143025.csv,2015/10/16_14:30,1,0,0,,WP\r\n";
    WriteBytes(f.reg, present);
    auto a = f.File("WP_151016143025.csv", 1), b = f.File("JS_151016143025.csv", 2);
    ScriptedUploader up;
    auto out = submit::SendBatch(up, {a, b}, convert::DocumentForm::Association, f.reg);
    EXPECT_EQ(out.stage, Stage::AfterUpload);
    ASSERT_EQ(out.lines.size(), 1u);
    EXPECT_EQ(out.lines[0].ToText(), "JS_151016143025.csv,2015/10/16_14:30,2,0,0,,JS");
    EXPECT_EQ(out.unregistered, (std::vector<std::string>{"WP_151016143025.csv"}));
    EXPECT_NE(out.failure.find("WP_151016143025.csv,2015/10/16_14:30,1,0,0,,WP"), std::string::npos) << out.failure;
    EXPECT_TRUE(fs::exists(a)) << "unregistered: stays in Temp";
    EXPECT_FALSE(fs::exists(b)) << "registered: leaves Temp";
    EXPECT_EQ(ReadBytes(f.reg), "JS_151016143025.csv,2015/10/16_14:30,2,0,0,,JS\r\n" + present);

    // The single-file road says the same.
    WriteBytes(f.reg, present);
    auto one = submit::SendOne(up, a, 1, f.reg);
    EXPECT_EQ(one.stage, Stage::AfterUpload);
    EXPECT_TRUE(one.lines.empty());
    EXPECT_EQ(one.unregistered, (std::vector<std::string>{"WP_151016143025.csv"}));
}

TEST(Upload, SingleFileWhoseRegisterCannotBeWritten) {
    Folder f;
    auto a = f.File("NO_151016143025.csv", 2);
    ScriptedUploader up;
    up.afterUpload = [&](const std::string&) { SpoilRegister(f.reg); };
    auto out = submit::SendOne(up, a, 2, f.reg);
    EXPECT_EQ(out.stage, Stage::AfterUpload);
    EXPECT_EQ(out.sent, (std::vector<std::string>{"NO_151016143025.csv"}));
    EXPECT_TRUE(out.lines.empty());
    EXPECT_EQ(out.unregistered, out.sent);
}

TEST(Upload, BatchBrokenOffRegistersAndRemovesOnlyWhatWasSent) {
    Folder f;
    auto a = f.File("WP_151016143025.csv", 1), b = f.File("WP_151016143026.csv", 2);
    struct Broken : ScriptedUploader {
        void Upload(const fs::path& p, const std::string& n,
                    const std::function<bool(std::uint64_t, std::uint64_t)>& progress) override {
            if (!uploaded.empty()) throw std::runtime_error("connection dropped");
            ScriptedUploader::Upload(p, n, progress);
        }
    } up;
    auto out = submit::SendBatch(up, {a, b}, convert::DocumentForm::Association, f.reg);
    EXPECT_EQ(out.stage, Stage::UploadFailed);
    ASSERT_EQ(out.lines.size(), 1u);
    EXPECT_EQ(out.lines[0].JobKey, "WP_151016143025.csv");
    EXPECT_TRUE(out.unregistered.empty());
    EXPECT_EQ(ReadBytes(f.reg), "WP_151016143025.csv,2015/10/16_14:30,1,0,0,,WP\r\n");
    EXPECT_FALSE(fs::exists(a));
    EXPECT_TRUE(fs::exists(b));
}

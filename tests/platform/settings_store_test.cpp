/*
 * Tests of reading and writing settings in a registry-export text file: LoadSettings reads values
 * in turn through RegFileStore and SodiumSecrets, stops at the first read error (the passive flags
 * excepted) and writes defaults back, while CheckSettings classifies the account fields. The
 * RegFileStore tests show that a damaged file is refused with its line and path named and is never
 * rewritten, that other keys and unknown value kinds survive a save byte for byte, and that a held
 * lock ends a write. The SodiumSecrets tests cover racing first saves and foreign keys. Each case
 * builds its own Store in a fresh temporary folder, so no file or key passes between cases.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <thread>
#include <vector>

#include "client/core/errors.h"
#include "client/core/settings.h"
#include "platform/reg_file.h"
#include "platform/reg_file_store.h"
#include "platform/sodium_secrets.h"
#include "tests/support/test_support.h"

using namespace orufax;
using namespace orufax::test;

namespace {

const std::string kHead =
    "Windows Registry Editor Version 5.00\r\n\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Solvane Systems\\ORU]\r\n";

// Members are initialised in declaration order, so `dir` must stay first: `path` is built from it,
// and both the store and the key file are derived from `path`.
struct Store {
    TempDir dir;
    std::filesystem::path path = dir / "registry.reg";
    RegFileStore store{path, 300};
    SodiumSecrets secrets{KeyFileFor(path), false};

    // Each call replaces the whole file with the header plus `values` and then loads it, so a
    // second Load on the same Store starts from new text but keeps the same key file.
    LoadOutcome Load(const std::string& values) {
        WriteBytes(path, kHead + values);
        return LoadSettings(store, secrets);
    }
};

}  // namespace

// Each block removes or mistypes one value; the expectations show which of the later values then
// stay at their defaults.
TEST(LoadSettings, ReadErrorsEndTheLoadExceptForThePassiveFlags) {
    const std::string all =
        "\"SOLVANE ID\"=\"user\"\n\"SOLVANE PW\"=\"plain\"\n\"SOLVANE Folder\"=\"/docs\"\n"
        "\"SOLVANE FaxFileType\"=dword:00000002\n\"SOLVANE FaxFileEXT\"=\"*.csv\"\n"
        "\"SOLVANE FaxFileDelete\"=dword:00000005\n\"SOLVANE PassiveSend\"=dword:00000001\n"
        "\"SOLVANE PassiveReport\"=dword:00000001\n\"SOLVANE SMS Use\"=\"Yes\"\n\"SOLVANE SMS ID\"=\"sid\"\n"
        "\"SOLVANE SMS PW\"=\"spw\"\n\"SOLVANE SMS CallBack\"=\"02-1234-5678\"\n\"SOLVANE SMS "
        "Folder\"=\"/sms\"\n";
    // Rebuilds `all` line by line and drops every line that contains the quoted name; the quotes
    // keep "SOLVANE ID" from also matching "SOLVANE SMS ID". A final piece with no newline would
    // be lost, but `all` ends in one.
    auto without = [&](const std::string& name) {
        std::string out, line;
        for (char c : all) {
            line += c;
            if (c == '\n') {
                if (line.find("\"" + name + "\"") == std::string::npos) out += line;
                line.clear();
            }
        }
        return out;
    };
    // Drops the old line and appends the new one with `value` as raw registry text, so the
    // replaced value becomes the last line of the file.
    auto replace = [&](const std::string& name, const std::string& value) {
        return without(name) + "\"" + name + "\"=" + value + "\n";
    };
    {
        Store s;
        auto o = s.Load(all);
        EXPECT_EQ(o.problem, "");
        const Settings& st = o.settings;
        EXPECT_EQ(st.ID, "user");
        EXPECT_EQ(st.PW, "plain");  // an old plain password reads unchanged
        EXPECT_EQ(st.FaxFileType, 2);
        EXPECT_TRUE(st.FaxFileDelete);  // any non-zero number is on
        EXPECT_TRUE(st.PassiveSend && st.PassiveReport);
        EXPECT_EQ(st.SMSCallBack, "02-1234-5678");
        EXPECT_EQ(st.SMSFolder, "/sms");
    }
    {
        Store s;  // no form number: only the first three, then the defaults and 0 written back
        auto st = s.Load(without("SOLVANE FaxFileType")).settings;
        EXPECT_EQ(st.Folder, "/docs");
        EXPECT_EQ(st.FaxFileType, 0);
        EXPECT_EQ(st.FaxFileEXT, "*.txt");
        EXPECT_EQ(st.SMSUse, "");
        EXPECT_NE(ReadBytes(s.path).find("\"SOLVANE FaxFileType\"=dword:00000000"), std::string::npos);
    }
    {
        Store s;  // a number stored as text is a read error as well
        auto st = s.Load(replace("SOLVANE FaxFileType", "\"2\"")).settings;
        EXPECT_EQ(st.FaxFileType, 0);
        EXPECT_EQ(st.FaxFileEXT, "*.txt");
    }
    {
        Store s;  // no delete flag: nothing of the SMS values
        auto st = s.Load(without("SOLVANE FaxFileDelete")).settings;
        EXPECT_EQ(st.FaxFileEXT, "*.csv");
        EXPECT_FALSE(st.FaxFileDelete);
        EXPECT_FALSE(st.PassiveSend);
        EXPECT_EQ(st.SMSUse, "");
        EXPECT_EQ(st.SMSCallBack, "");
    }
    {
        Store s;  // no passive flags: read in full, the flag off
        auto st = s.Load(without("SOLVANE PassiveSend")).settings;
        EXPECT_FALSE(st.PassiveSend);
        EXPECT_TRUE(st.PassiveReport);
        EXPECT_EQ(st.SMSFolder, "/sms");
        // A text where a dword is expected turns PassiveReport off, yet the load goes on to the
        // SMS folder, unlike the same fault at FaxFileType, which stops the load.
        st = s.Load(replace("SOLVANE PassiveReport", "\"1\"")).settings;
        EXPECT_FALSE(st.PassiveReport);
        EXPECT_EQ(st.SMSFolder, "/sms");
    }
    {
        Store s;  // a text stored as number ends the load there
        auto st = s.Load(replace("SOLVANE ID", "dword:00000001")).settings;
        EXPECT_EQ(st.ID, "");
        EXPECT_EQ(st.Folder, "");
    }
    {
        Store s;  // expandable text is text
        auto st = s.Load(replace("SOLVANE Folder", "hex(2):2f,00,64,00,00,00")).settings;
        EXPECT_EQ(st.Folder, "/d");
        EXPECT_EQ(st.SMSFolder, "/sms");
    }
}

// The cases show that "txt" and an empty value both end as "*.txt", while "*.csv" and even "*.tx"
// are kept as given.
TEST(LoadSettings, PatternRuleAndKoreanTexts) {
    struct Case {
        std::string ext, want;
    } cases[] = {{"txt", "*.txt"}, {"", "*.txt"}, {"*.csv", "*.csv"}, {"*.tx", "*.tx"}};
    for (const auto& c : cases) {
        Store s;
        // The "*.csv" case also proves that the short "dword:0" is read, because a read error at
        // FaxFileType would leave the pattern at "*.txt".
        auto st =
            s.Load("\"SOLVANE ID\"=\"abc\"\n\"SOLVANE FaxFileType\"=dword:0\n\"SOLVANE FaxFileEXT\"=\"" +
                   c.ext + "\"\n")
                .settings;
        EXPECT_EQ(st.FaxFileEXT, c.want) << c.ext;
    }
    Store s;
    // The quoted file text escapes each backslash and inner quote, and the expected Folder is the
    // unescaped text.
    auto st = s.Load(
                   "\"SOLVANE ID\"=\"abc\"\n\"SOLVANE PW\"=\"x\"\n\"SOLVANE "
                   "Folder\"=\"C:\\\\문서\\\\\\\"팩스\\\"\"\n")
                  .settings;
    EXPECT_EQ(st.Folder, K("C:\\문서\\\"팩스\""));
}

// The rows show that lowercase "yes" does not ask for an SMS account, and that an SMS password of
// one blank, or an SMS ID padded with a blank and a tab, is invalid.
TEST(CheckSettings, Outcomes) {
    struct Case {
        std::string id, smsUse, smsId, smsPw;
        SettingsCheck want;
    } cases[] = {
        {"ab", "Yes", "", "", SettingsCheck::FaxAccountMissing},
        {"   ", "No", "", "", SettingsCheck::SettingsOk},
        {"abc", "Yes", "abc", " ", SettingsCheck::SmsAccountInvalid},
        {"abc", "Yes", " ab\t", "x", SettingsCheck::SmsAccountInvalid},
        {"abc", "yes", "", "", SettingsCheck::SettingsOk},
        {"abc", "Yes", "abc", "x", SettingsCheck::SettingsOk},
    };
    // A fresh Settings for each row, so every field the row does not set keeps its default.
    for (const auto& c : cases) {
        Settings s;
        s.ID = c.id;
        s.SMSUse = c.smsUse;
        s.SMSID = c.smsId;
        s.SMSPW = c.smsPw;
        EXPECT_EQ(CheckSettings(s), c.want) << c.id << "/" << c.smsUse;
    }
}

TEST(RegFileStore, DamagedFileIsRefusedAndNeverOverwritten) {
    struct Case {
        std::string body;
        std::string line;
    } cases[] = {
        {"REGEDIT4\n", "line 1"},
        {kHead + "\"A\"=\"unclosed\n", "line 4"},
        {kHead + "\"A\"=dword:xyz\n", "line 4"},
        {kHead + "A=\"x\"\n", "line 4"},
        {"Windows Registry Editor Version 5.00\n\"A\"=\"x\"\n", "line 2"},
    };
    for (const auto& c : cases) {
        Store s;
        WriteBytes(s.path, c.body);
        try {
            // ReadKey must throw here; reaching FAIL means the damage went unnoticed.
            s.store.ReadKey(kSettingsKey);
            FAIL() << c.body;
        } catch (const RegistryError& e) {
            EXPECT_NE(std::string(e.what()).find(c.line), std::string::npos) << e.what();
            EXPECT_NE(std::string(e.what()).find(s.path.string()), std::string::npos) << e.what();
        }
        // A write is refused too, so a damaged file is never replaced by a fresh one.
        EXPECT_THROW(s.store.WriteValues(kSettingsKey, {{"X", RegValue::Dword(1)}}), RegistryError);
        // LoadSettings does not throw; it reports the problem and leaves defaults such as
        // FaxFileType 0.
        auto o = LoadSettings(s.store, s.secrets);
        EXPECT_NE(o.problem, "");
        EXPECT_EQ(o.settings.FaxFileType, 0);
        // After the read, the write and the load, the file still holds exactly the bytes it
        // started with.
        EXPECT_EQ(ReadBytes(s.path), c.body);
    }
}

// A byte-order mark, CRLF line ends, another key placed first and hex values continued with a
// backslash.
TEST(RegFileStore, KeepsOtherKeysValuesOfOtherKindsAndRoundTrips) {
    Store s;
    WriteBytes(s.path,
               "\xEF\xBB\xBFWindows Registry Editor Version 5.00\r\n\r\n"
               "[HKEY_LOCAL_MACHINE\\Software\\Solvane Systems\\LumoFax]\r\n\"UseProxy\"=\"Y\"\r\n"
               "\"Blob\"=hex:01,02,\\\r\n  03\r\n"
               // Continued onto an empty line: blanks before the backslash end the value.
               "\"Tail\"=hex:04,05, \t\\\r\n\r\n" +
                   kHead.substr(kHead.find('[')) + "\"SOLVANE ID\"=\"a\"\r\n");
    // Key and value names in lower case still reach the existing key and its "SOLVANE ID": the key
    // ends with two values, not three, so names are matched regardless of case.
    s.store.WriteValues(
        "hkey_local_machine\\software\\solvane systems\\oru",
        {{"solvane id", RegValue::Str(K("홍길동"))},
         {"Expand", {RegValue::Kind::ExpandText, K("%TEMP%\\팩스 파일 이름이 긴 경우의 폴더 경로"), 0, {}}}});
    auto lumo = s.store.ReadKey(kLumoFaxKey);
    ASSERT_TRUE(lumo);
    EXPECT_EQ(FindValue(*lumo, "useproxy")->text, "Y");
    // A plain hex value is kept as kind Other, and its continued lines are joined, since it is
    // written back as one "hex:01,02,03".
    EXPECT_EQ(FindValue(*lumo, "Blob")->kind, RegValue::Kind::Other);
    // Blanks before the trailing backslash, followed by an empty line, end the value at
    // "hex:04,05,".
    EXPECT_EQ(FindValue(*lumo, "Tail")->raw, "hex:04,05,");
    auto oru = s.store.ReadKey(kSettingsKey);
    ASSERT_TRUE(oru);
    EXPECT_EQ(oru->size(), 2u);
    EXPECT_EQ(FindValue(*oru, "SOLVANE ID")->text, K("홍길동"));
    EXPECT_EQ(FindValue(*oru, "Expand")->kind, RegValue::Kind::ExpandText);
    EXPECT_EQ(FindValue(*oru, "Expand")->text, K("%TEMP%\\팩스 파일 이름이 긴 경우의 폴더 경로"));
    std::string text = ReadBytes(s.path);
    EXPECT_NE(text.find("\"Expand\"=hex(2):25,00,54,00,45,00,4d,00,50,00,25,00,5c,00,"), std::string::npos)
        << text;
    // Long hex lists are wrapped with a backslash, a newline and two blanks. The other checks find
    // "\n" straight after a value, so the rewritten file uses LF line ends.
    EXPECT_NE(text.find("\\\n  "), std::string::npos) << "long hex lists wrap";
    EXPECT_NE(text.find("\"Blob\"=hex:01,02,03"), std::string::npos) << text;
    EXPECT_NE(text.find("\"Tail\"=hex:04,05,\n"), std::string::npos) << text;
    // Written values read back as they were: a second save writes the same bytes.
    s.store.WriteValues(kSettingsKey, {{"SOLVANE ID", RegValue::Str(K("홍길동"))}});
    EXPECT_EQ(ReadBytes(s.path), text);
    // A key that is not in the file reads as nullopt, not as an error.
    EXPECT_EQ(s.store.ReadKey("HKEY_LOCAL_MACHINE\\SOFTWARE\\Nobody"), std::nullopt);
}

// The lock is a separate ".lock" file beside the store. The first WriteValues must leave it
// behind, because open here has no O_CREAT.
TEST(RegFileStore, LockedStoreFailsAfterTheWaitWithoutLosingValues) {
    Store s;
    s.store.WriteValues(kSettingsKey, {{"SOLVANE ID", RegValue::Str("abc")}});
    std::string lockPath = s.path.string() + ".lock";
    int fd = ::open(lockPath.c_str(), O_RDWR);
    ASSERT_GE(fd, 0);
    // flock locks belong to each open file description, so this lock blocks the store's own open
    // even inside the same process.
    ASSERT_EQ(::flock(fd, LOCK_EX), 0);
    try {
        s.store.WriteValues(kSettingsKey, {{"SOLVANE ID", RegValue::Str("xyz")}});
        FAIL() << "a locked store must not be written";
    } catch (const RegistryError& e) {
        EXPECT_NE(std::string(e.what()).find("locked"), std::string::npos) << e.what();
    }
    ::close(fd);
    // The refused write changed nothing: once the lock is released the old value reads back.
    EXPECT_EQ(FindValue(*s.store.ReadKey(kSettingsKey), "SOLVANE ID")->text, "abc");
}

// The settings window and orufax-cli saving for the first time at the same moment: each
// protects its password under the key it finds or makes, and every password stays
// readable with the one key that is then kept. Threads with a handle each race as two
// programs would; many rounds, so that the two makings meet.
TEST(SodiumSecrets, TwoFirstSavesAtOnceShareOneKey) {
    // Six savers over 40 rounds, so that first-time key makings overlap in at least some rounds.
    constexpr int kSavers = 6;
    for (int round = 0; round < 40; ++round) {
        TempDir dir;
        const auto keyFile = dir / "registry.reg.key";
        std::vector<std::string> stored(kSavers);
        std::atomic<int> ready{0};
        std::vector<std::thread> savers;
        for (int i = 0; i < kSavers; ++i)
            savers.emplace_back([&, i] {
                // Each thread makes its own SodiumSecrets and then spins until all six exist, so
                // the six Protect calls start as close together as possible.
                SodiumSecrets secrets(keyFile, false);
                ready.fetch_add(1);
                while (ready.load() < kSavers) {
                }
                stored[i] = secrets.Protect("pw" + std::to_string(i));
            });
        for (auto& t : savers) t.join();
        // A fresh instance reads the one surviving key file. A saver that had protected its text
        // under a different key would fail to reveal here.
        SodiumSecrets later(keyFile, false);
        for (int i = 0; i < kSavers; ++i) {
            try {
                // SecretError is caught and turned into a failure that names the round and the
                // saver, instead of ending the test with an unexplained exception.
                ASSERT_EQ(later.Reveal(stored[i]), "pw" + std::to_string(i)) << "round " << round;
            } catch (const SecretError& e) {
                FAIL() << "round " << round << ", saver " << i << ": " << e.what();
            }
        }
        // Counts everything but the lock file; one means no temporary key files are left behind.
        int files = 0;
        for (const auto& e : std::filesystem::directory_iterator(dir.path()))
            files += e.path().filename() != "registry.reg.key.lock";
        EXPECT_EQ(files, 1) << "round " << round << ": only the key file is left";
    }
}

// Besides the round trip, the test shows that a different instance on the same key file can reveal
// the text, that a foreign key throws, and that text not in protected form comes back unchanged.
TEST(SodiumSecrets, ProtectsRevealsAndRefusesAForeignKey) {
    TempDir dir;
    SodiumSecrets a(dir / "a.key", false), b(dir / "b.key", false);
    std::string stored = a.Protect(K("비밀번호"));
    EXPECT_TRUE(IsProtectedSecret(stored));
    EXPECT_EQ(stored.find(K("비밀번호")), std::string::npos);
    EXPECT_NE(a.Protect("x"), a.Protect("x"));  // a fresh nonce each time
    EXPECT_EQ(a.Reveal(stored), K("비밀번호"));
    EXPECT_EQ(SodiumSecrets(dir / "a.key", false).Reveal(stored), K("비밀번호"));
    EXPECT_THROW(b.Reveal(stored), SecretError);
    EXPECT_EQ(b.Reveal("old-plain"), "old-plain");
    struct stat st {};
    ASSERT_EQ(::stat((dir / "a.key").c_str(), &st), 0);
    // The key file must be readable and writable by its owner alone: mode 0600.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

// orufax-cli configure: changes the settings that its options name, for set-ups without a
// screen; every other setting keeps its stored value. Values that the store does not hold
// yet are written as the settings window's Save would write them, so that the program
// reads the store in full. Passwords are read from standard input, never from the command
// line (where other users could see it): the fax password on the first line, the SMS
// password on the second; an empty or missing line keeps the stored password. The report
// watch's two values (--watch, --late) are values of their own: given alone, they are
// written alone, and the account need not be set for them.
#include <algorithm>
#include <array>
#include <cstdio>
#include <iostream>
#include <optional>
#include <set>

#include "cli/commands.h"
#include "cli/exit_codes.h"
#include "cli/options.h"
#include "client/core/codec.h"
#include "client/core/errors.h"
#include "client/core/settings.h"
#include "client/reports/watch_settings.h"
#include "platform/reg_file_store.h"
#include "platform/sodium_secrets.h"

namespace orufax::cli {

namespace {

std::string ReadLine(std::istream& in) {
    std::string line;
    if (!std::getline(in, line)) return {};
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
}

// The stored values one by one: a missing value or one of another kind gives the fallback
// here, without ending the reading of the others (it is rewritten only when named).
struct Stored {
    const RegValues* values;

    bool Has(const char* name) const { return values && FindValue(*values, name); }
    std::string Text(const char* name) const {
        const RegValue* v = values ? FindValue(*values, name) : nullptr;
        if (v && (v->kind == RegValue::Kind::Text || v->kind == RegValue::Kind::ExpandText)) return v->text;
        return {};
    }
    std::optional<std::uint32_t> Number(const char* name) const {
        const RegValue* v = values ? FindValue(*values, name) : nullptr;
        if (v && v->kind == RegValue::Kind::Number) return v->number;
        return std::nullopt;
    }
    // A password that cannot be opened (the key was lost) counts as none.
    std::string Secret(const char* name, SecretProtector& secrets) const {
        try {
            return secrets.Reveal(Text(name));
        } catch (const SecretError&) {
            return {};
        }
    }
};

// "on" is choice 0 of an on|off option.
// The options that name a value of the settings record.
constexpr std::array<const char*, 12> kSettingsOptions = {
    "--id",      "--form", "--folder",       "--pattern",        "--delete-sent", "--keep-sent",
    "--passive", "--sms",  "--passive-send", "--passive-report", "--sms-id",      "--sms-folder"};

std::optional<bool> OnOff(const Parsed& a, const std::string& name) {
    if (!a.Given(name)) return std::nullopt;
    return a.Choice(name) == 0;
}

int RunConfigure(const CommandLine&, const Parsed& a) {
    std::optional<int> form;
    if (a.Given("--form")) form = a.Choice("--form");
    std::optional<bool> passiveSend = OnOff(a, "--passive-send"),
                        passiveReport = OnOff(a, "--passive-report"), smsUse = OnOff(a, "--sms"), deleteSent;
    if (a.Flag("--passive")) passiveSend = passiveReport = true;
    if (a.Flag("--delete-sent")) deleteSent = true;
    if (a.Flag("--keep-sent")) deleteSent = false;

    const std::string faxPassword = ReadLine(std::cin);
    const std::string smsPassword = ReadLine(std::cin);
    RegValues watchValues;
    if (a.Given("--watch"))
        watchValues.emplace_back(reports::watch_value_name::kWatchMinutes,
                                 RegValue::Dword(static_cast<std::uint32_t>(a.Number("--watch"))));
    if (a.Given("--late"))
        watchValues.emplace_back(reports::watch_value_name::kLateHours,
                                 RegValue::Dword(static_cast<std::uint32_t>(a.Number("--late"))));
    // Only the watch's values named: the settings record is neither checked nor completed.
    const bool watchOnly = !watchValues.empty() && faxPassword.empty() && smsPassword.empty() &&
                           std::none_of(kSettingsOptions.begin(), kSettingsOptions.end(),
                                        [&](const char* o) { return a.Given(o); });
    FormCheck check = FormCheck::Ok;
    try {
        auto path = DefaultRegistryPath();
        RegFileStore store(path);
        SodiumSecrets secrets(KeyFileFor(path));
        // Read, check and write under one lock: a Save of the settings window in between
        // would otherwise be undone by the values read before it.
        store.UpdateKey(
            kSettingsKey, [&](const std::optional<RegValues>& current) -> std::optional<RegValues> {
                if (watchOnly) return watchValues;
                const Stored stored{current ? &*current : nullptr};
                // The settings as they will be: what the options name, else what is stored,
                // else what Save writes for an untouched window.
                std::set<std::string> named;
                auto pick = [&](const char* name, const std::optional<std::string>& given,
                                std::string storedValue) {
                    if (given) named.insert(name);
                    return given ? Utf8ToCp949(*given) : storedValue;
                };
                auto flag = [&](const char* name, std::optional<bool> given) {
                    if (given) named.insert(name);
                    return given ? *given : stored.Number(name).value_or(0) != 0;
                };
                SettingsForm f;
                f.ID = pick("SOLVANE ID", a.Text("--id"), stored.Text("SOLVANE ID"));
                f.PW = faxPassword.empty() ? stored.Secret("SOLVANE PW", secrets)
                                           : pick("SOLVANE PW", faxPassword, {});
                f.Folder = pick("SOLVANE Folder", a.Text("--folder"), stored.Text("SOLVANE Folder"));
                if (form) named.insert("SOLVANE FaxFileType");
                f.FaxFileType =
                    form ? *form
                         : static_cast<std::int32_t>(stored.Number("SOLVANE FaxFileType").value_or(0));
                f.FaxFileEXT =
                    pick("SOLVANE FaxFileEXT", a.Text("--pattern"),
                         stored.Has("SOLVANE FaxFileEXT") ? stored.Text("SOLVANE FaxFileEXT") : "*.txt");
                f.FaxFileDelete = flag("SOLVANE FaxFileDelete", deleteSent);
                f.PassiveSend = flag("SOLVANE PassiveSend", passiveSend);
                f.PassiveReport = flag("SOLVANE PassiveReport", passiveReport);
                if (smsUse) named.insert("SOLVANE SMS Use");
                f.SMSUse = smsUse ? *smsUse : stored.Text("SOLVANE SMS Use") == "Yes";
                f.SMSID = pick("SOLVANE SMS ID", a.Text("--sms-id"), stored.Text("SOLVANE SMS ID"));
                f.SMSPW = smsPassword.empty() ? stored.Secret("SOLVANE SMS PW", secrets)
                                              : pick("SOLVANE SMS PW", smsPassword, {});
                f.SMSFolder =
                    pick("SOLVANE SMS Folder", a.Text("--sms-folder"), stored.Text("SOLVANE SMS Folder"));

                check = ValidateSettingsForm(f);
                if (check != FormCheck::Ok) return std::nullopt;
                RegValues write;
                for (auto& [name, value] : SettingsFormValues(secrets, f))
                    if (named.count(name) || !stored.Has(name.c_str()))
                        write.emplace_back(name, std::move(value));
                write.insert(write.end(), watchValues.begin(), watchValues.end());
                if (write.empty()) return std::nullopt;
                return write;
            });
        switch (check) {
            case FormCheck::FaxInvalid:
                std::fprintf(stderr,
                             "orufax-cli configure: Fax 설정을 올바르게 입력해 주세요.\n"
                             "(an ID of at least 3 characters with --id, and a password on the first line of "
                             "standard input, unless the store holds them; nothing was changed)\n");
                return kFailed;
            case FormCheck::SmsInvalid:
                std::fprintf(
                    stderr,
                    "orufax-cli configure: SMS 설정을 올바르게 입력해 주세요.\n"
                    "(with SMS on: an SMS ID of at least 3 characters with --sms-id, and a password on "
                    "the second line of standard input, unless the store holds them; nothing was changed)\n");
                return kFailed;
            case FormCheck::Ok:
                break;
        }
        std::printf("%s\n", path.c_str());
    } catch (const std::exception& e) {
        if (!IsExpectedFailure(e)) throw;  // a fault of ours: named as one by main
        std::fprintf(stderr, "orufax-cli configure: %s\n", e.what());
        return kFailed;
    }
    return kDone;
}

}  // namespace

std::vector<Command> ConfigureCommands() {
    using Kind = Option::Kind;
    auto onOff = [](const char* name, const char* help) {
        Option o{name, Kind::Choice, "", help};
        o.choices = {"on", "off"};
        return o;
    };
    Option watch{"--watch", Kind::Number, "MINUTES",
                 "minutes between the report watch's rounds in OruFax and reports watch (0: off)"};
    watch.low = 0;
    watch.high = reports::kMaxWatchMinutes;
    Option late{"--late", Kind::Number, "HOURS",
                "hours after which a job without its report is announced as late (0: never)"};
    late.low = 0;
    late.high = reports::kMaxLateHours;
    CommandLine line;
    line.name = "configure";
    line.summary = "Changes the settings that its options name; every other setting keeps its stored value.";
    line.options = {
        {"--id", Kind::Text, "ID", "the fax-service account"},
        FormOption(false),
        {"--folder", Kind::Text, "DIR", "the folder of the folder batch page"},
        {"--pattern", Kind::Text, "*.txt", "the file pattern of the folder batch page"},
        {"--delete-sent", Kind::Flag, "", "delete documents once they are sent"},
        {"--keep-sent", Kind::Flag, "", "keep documents once they are sent"},
        {"--passive", Kind::Flag, "", "passive FTP for submission and reports"},
        onOff("--passive-send", "passive FTP for submission"),
        onOff("--passive-report", "passive FTP for reports"),
        onOff("--sms", "the SMS page"),
        {"--sms-id", Kind::Text, "ID", "the SMS account"},
        {"--sms-folder", Kind::Text, "DIR", "the folder of SMS files"},
        watch,
        late,
    };
    line.exclusive = {{{"--delete-sent"}, {"--keep-sent"}},
                      {{"--passive"}, {"--passive-send", "--passive-report"}}};
    line.input = "passwords";
    line.notes = {"Standard input: the fax password on the first line, the SMS password on the second;",
                  "an empty or missing line keeps the stored password."};
    return {{line, RunConfigure}};
}

}  // namespace orufax::cli

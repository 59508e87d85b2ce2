// orufax-cli configure: changes the settings that its options name, for set-ups without a
// screen; every other setting keeps its stored value. Values that the store does not hold
// yet are written as the settings window's Save would write them, so that the program
// reads the store in full. Passwords are read from standard input, never from the command
// line (where other users could see it): the fax password on the first line, the SMS
// password on the second; an empty or missing line keeps the stored password.
#include <cstdio>
#include <iostream>
#include <set>

#include "cli/commands.h"
#include "cli/options.h"
#include "client/shell/codec.h"
#include "client/shell/settings.h"
#include "platform/reg_file_store.h"
#include "platform/sodium_secrets.h"

namespace orufax::cli {

namespace {

constexpr const char* kUsage =
    "usage: orufax-cli configure [--id ID] [--form association|text|service] [--folder DIR] [--pattern *.txt]\n"
    "         [--delete-sent | --keep-sent] [--passive | --passive-send on|off --passive-report on|off]\n"
    "         [--sms on|off] [--sms-id ID] [--sms-folder DIR]  < passwords\n"
    "  standard input: the fax password on the first line, the SMS password on the second;\n"
    "  an empty or missing line keeps the stored password. Settings not named stay as they are.\n";

std::optional<bool> ParseOnOff(const std::string& text) {
    if (text == "on") return true;
    if (text == "off") return false;
    return std::nullopt;
}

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

}  // namespace

int RunConfigure(const Args& args) {
    ParsedArgs a = ParseArgs(args,
                             {"--id", "--form", "--folder", "--pattern", "--passive-send", "--passive-report", "--sms",
                              "--sms-id", "--sms-folder"},
                             {"--passive", "--delete-sent", "--keep-sent"});
    auto usage = [](const std::string& problem) {
        std::fprintf(stderr, "orufax-cli configure: %s\n%s", problem.c_str(), kUsage);
        return 2;
    };
    if (!a.error.empty()) return usage(a.error);
    if (!a.files.empty()) return usage("unexpected argument " + a.files[0]);
    std::optional<int> form;
    if (auto text = a.Value("--form")) {
        form = ParseForm(*text);
        if (!form) return usage("--form must be association, text or service");
    }
    std::optional<bool> passiveSend, passiveReport, smsUse, deleteSent;
    for (auto [option, target] : {std::pair{"--passive-send", &passiveSend}, std::pair{"--passive-report", &passiveReport},
                                  std::pair{"--sms", &smsUse}}) {
        if (auto text = a.Value(option)) {
            *target = ParseOnOff(*text);
            if (!*target) return usage(std::string(option) + " must be on or off");
        }
    }
    if (a.flags.count("--passive")) {
        if (passiveSend || passiveReport) return usage("--passive sets both passive flags; give it or --passive-send/--passive-report");
        passiveSend = passiveReport = true;
    }
    if (a.flags.count("--delete-sent") && a.flags.count("--keep-sent"))
        return usage("--delete-sent and --keep-sent contradict each other");
    if (a.flags.count("--delete-sent")) deleteSent = true;
    if (a.flags.count("--keep-sent")) deleteSent = false;

    const std::string faxPassword = ReadLine(std::cin);
    const std::string smsPassword = ReadLine(std::cin);
    FormCheck check = FormCheck::Ok;
    try {
        auto path = DefaultRegistryPath();
        RegFileStore store(path);
        SodiumSecrets secrets(KeyFileFor(path));
        // Read, check and write under one lock: a Save of the settings window in between
        // would otherwise be undone by the values read before it.
        store.UpdateKey(kSettingsKey, [&](const std::optional<RegValues>& current) -> std::optional<RegValues> {
            const Stored stored{current ? &*current : nullptr};
            // The settings as they will be: what the options name, else what is stored,
            // else what Save writes for an untouched window.
            std::set<std::string> named;
            auto pick = [&](const char* name, const std::optional<std::string>& given, std::string storedValue) {
                if (given) named.insert(name);
                return given ? Utf8ToCp949(*given) : storedValue;
            };
            auto flag = [&](const char* name, std::optional<bool> given) {
                if (given) named.insert(name);
                return given ? *given : stored.Number(name).value_or(0) != 0;
            };
            SettingsForm f;
            f.ID = pick("SOLVANE ID", a.Value("--id"), stored.Text("SOLVANE ID"));
            f.PW = faxPassword.empty() ? stored.Secret("SOLVANE PW", secrets) : pick("SOLVANE PW", faxPassword, {});
            f.Folder = pick("SOLVANE Folder", a.Value("--folder"), stored.Text("SOLVANE Folder"));
            if (form) named.insert("SOLVANE FaxFileType");
            f.FaxFileType = form ? *form : static_cast<std::int32_t>(stored.Number("SOLVANE FaxFileType").value_or(0));
            f.FaxFileEXT = pick("SOLVANE FaxFileEXT", a.Value("--pattern"),
                                stored.Has("SOLVANE FaxFileEXT") ? stored.Text("SOLVANE FaxFileEXT") : "*.txt");
            f.FaxFileDelete = flag("SOLVANE FaxFileDelete", deleteSent);
            f.PassiveSend = flag("SOLVANE PassiveSend", passiveSend);
            f.PassiveReport = flag("SOLVANE PassiveReport", passiveReport);
            if (smsUse) named.insert("SOLVANE SMS Use");
            f.SMSUse = smsUse ? *smsUse : stored.Text("SOLVANE SMS Use") == "Yes";
            f.SMSID = pick("SOLVANE SMS ID", a.Value("--sms-id"), stored.Text("SOLVANE SMS ID"));
            f.SMSPW = smsPassword.empty() ? stored.Secret("SOLVANE SMS PW", secrets)
                                          : pick("SOLVANE SMS PW", smsPassword, {});
            f.SMSFolder = pick("SOLVANE SMS Folder", a.Value("--sms-folder"), stored.Text("SOLVANE SMS Folder"));

            check = ValidateSettingsForm(f);
            if (check != FormCheck::Ok) return std::nullopt;
            RegValues write;
            for (auto& [name, value] : SettingsFormValues(secrets, f))
                if (named.count(name) || !stored.Has(name.c_str())) write.emplace_back(name, std::move(value));
            if (write.empty()) return std::nullopt;
            return write;
        });
        switch (check) {
            case FormCheck::FaxInvalid:
                std::fprintf(stderr,
                             "orufax-cli configure: Fax 설정을 올바르게 입력해 주세요.\n"
                             "(an ID of at least 3 characters with --id, and a password on the first line of "
                             "standard input, unless the store holds them; nothing was changed)\n");
                return 1;
            case FormCheck::SmsInvalid:
                std::fprintf(stderr,
                             "orufax-cli configure: SMS 설정을 올바르게 입력해 주세요.\n"
                             "(with SMS on: an SMS ID of at least 3 characters with --sms-id, and a password on "
                             "the second line of standard input, unless the store holds them; nothing was changed)\n");
                return 1;
            case FormCheck::Ok:
                break;
        }
        std::printf("%s\n", path.c_str());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "orufax-cli configure: %s\n", e.what());
        return 1;
    }
    return 0;
}

}  // namespace orufax::cli

/*
 * Loads the settings record from the store key value by value, checks it, and turns the settings
 * window's form into store values and into the record. Reading stops at the first value of the
 * wrong kind, or at a missing number, through the private ReadError, and what was read before
 * stays. LoadSettings then fills defaults and writes FaxFileType back when the store was readable
 * but gave no usable value for it.
 */
#include "client/core/settings.h"

#include "client/core/textrules.h"

namespace orufax {

namespace {

// A value that cannot be read as the wanted kind ends the load, as the store's API
// reports a read error there.
struct ReadError {};

std::string ReadText(const RegValues& values, const char* name) {
    const RegValue* v = FindValue(values, name);
    // A missing text reads as empty, unlike a missing number, which ends the load.
    if (!v) return {};
    if (v->kind != RegValue::Kind::Text && v->kind != RegValue::Kind::ExpandText) throw ReadError{};
    return v->text;
}

std::uint32_t ReadNumber(const RegValues& values, const char* name) {
    const RegValue* v = FindValue(values, name);
    // A missing number and one of another kind both throw ReadError.
    if (!v || v->kind != RegValue::Kind::Number) throw ReadError{};
    return v->number;
}

bool ReadFlag(const RegValues& values, const char* name) { return ReadNumber(values, name) != 0; }

// A protected password that cannot be opened (the key was lost) reads as empty, so the
// rest of the settings still load and the user is asked for it by the failed login.
std::string ReadSecret(const RegValues& values, const char* name, SecretProtector& secrets) {
    // A missing password reads as an empty text handed to Reveal, which gives an unmarked value
    // back unchanged.
    std::string stored = ReadText(values, name);
    try {
        return secrets.Reveal(stored);
    } catch (const SecretError&) {
        return {};
    }
}

// The order of the reads matters: a ReadError at FaxFileType leaves it and every later field at
// their defaults, while ID, PW and Folder keep what was read.
void ReadAll(const RegValues& v, Settings& s, SecretProtector& secrets) {
    try {
        s.ID = ReadText(v, value_name::kId);
        s.PW = ReadSecret(v, value_name::kPw, secrets);
        s.Folder = ReadText(v, value_name::kFolder);
        s.FaxFileType = static_cast<std::int32_t>(ReadNumber(v, value_name::kFaxFileType));
        s.FaxFileEXT = ReadText(v, value_name::kFaxFileExt);
        s.FaxFileDelete = ReadFlag(v, value_name::kFaxFileDelete);
        // Only these two flags tolerate a missing or wrong-kind value: they become false and the
        // load goes on.
        try {
            s.PassiveSend = ReadFlag(v, value_name::kPassiveSend);
        } catch (const ReadError&) {
            s.PassiveSend = false;
        }
        try {
            s.PassiveReport = ReadFlag(v, value_name::kPassiveReport);
        } catch (const ReadError&) {
            s.PassiveReport = false;
        }
        s.SMSUse = ReadText(v, value_name::kSmsUse);
        s.SMSID = ReadText(v, value_name::kSmsId);
        s.SMSPW = ReadSecret(v, value_name::kSmsPw, secrets);
        s.SMSCallBack = ReadText(v, value_name::kSmsCallBack);
        s.SMSFolder = ReadText(v, value_name::kSmsFolder);
    } catch (const ReadError&) {
        // the values read so far stay
    }
}

}  // namespace

LoadOutcome LoadSettings(RegistryStore& store, SecretProtector& secrets) {
    LoadOutcome out;
    Settings& s = out.settings;
    // 10 marks FaxFileType as not read; it survives when the key is missing, when ReadAll stops
    // before it, or when the store itself holds 10, and each case leads to writing 0 back below.
    s.FaxFileType = kFaxFileTypeNotRead;
    bool storeReadable = true;
    try {
        if (auto values = store.ReadKey(kSettingsKey)) ReadAll(*values, s, secrets);
    } catch (const RegistryError& e) {
        out.problem = e.what();
        storeReadable = false;
    }
    // An extension shorter than four characters, such as empty or "txt", becomes "*.txt".
    if (s.FaxFileEXT.size() < 4) s.FaxFileEXT = "*.txt";
    if (s.FaxFileType == kFaxFileTypeNotRead) {
        // A store that could not be read is never rewritten behind the user's back.
        if (storeReadable) {
            try {
                // Only FaxFileType is written, as 0; a failure lands in problem, and the record
                // still gets 0 below.
                store.WriteValues(kSettingsKey, {{value_name::kFaxFileType, RegValue::Dword(0)}});
            } catch (const RegistryError& e) {
                out.problem = e.what();
            }
        }
        s.FaxFileType = 0;
    }
    return out;
}

SettingsCheck CheckSettings(const Settings& s) {
    // The fax ID counts its bytes untrimmed; the SMS account is checked only when SMS is on, by
    // its trimmed ID of at least 3 bytes and a non-empty trimmed password.
    if (s.ID.size() < 3) return SettingsCheck::FaxAccountMissing;
    if (s.SmsOn() && (Trim(s.SMSID).size() < 3 || Trim(s.SMSPW).empty()))
        return SettingsCheck::SmsAccountInvalid;
    return SettingsCheck::SettingsOk;
}

FormCheck ValidateSettingsForm(const SettingsForm& f) {
    // The form is checked on trimmed texts, fax first: an ID of "ab " trims to two bytes and gives
    // FaxInvalid even when the SMS part is also bad.
    if (Trim(f.ID).size() < 3 || Trim(f.PW).empty()) return FormCheck::FaxInvalid;
    if (f.SMSUse && (Trim(f.SMSID).size() < 3 || Trim(f.SMSPW).empty())) return FormCheck::SmsInvalid;
    return FormCheck::Ok;
}

RegValues SettingsFormValues(SecretProtector& secrets, const SettingsForm& f) {
    // Protect runs on each call for both passwords, empty ones too; a FaxFileType of -1 is stored
    // as 4294967295 by the unsigned cast, and SMSCallBack is not among the values, so what the
    // store holds for it stays.
    return {
        {value_name::kId, RegValue::Str(f.ID)},
        {value_name::kPw, RegValue::Str(secrets.Protect(f.PW))},
        {value_name::kFolder, RegValue::Str(f.Folder)},
        {value_name::kFaxFileType, RegValue::Dword(static_cast<std::uint32_t>(f.FaxFileType))},
        {value_name::kFaxFileExt, RegValue::Str(f.FaxFileEXT)},
        {value_name::kFaxFileDelete, RegValue::Dword(f.FaxFileDelete ? 1 : 0)},
        {value_name::kPassiveSend, RegValue::Dword(f.PassiveSend ? 1 : 0)},
        {value_name::kPassiveReport, RegValue::Dword(f.PassiveReport ? 1 : 0)},
        {value_name::kSmsUse, RegValue::Str(f.SMSUse ? "Yes" : "No")},
        {value_name::kSmsId, RegValue::Str(f.SMSID)},
        {value_name::kSmsPw, RegValue::Str(secrets.Protect(f.SMSPW))},
        {value_name::kSmsFolder, RegValue::Str(f.SMSFolder)},
    };
}

void StoreSettingsForm(RegistryStore& store, SecretProtector& secrets, const SettingsForm& f) {
    store.WriteValues(kSettingsKey, SettingsFormValues(secrets, f));
}

void ApplySettingsForm(Settings& s, const SettingsForm& f) {
    // The record keeps plain passwords and SMSUse as "Yes" or "No", the text SmsOn tests.
    s.SMSUse = f.SMSUse ? "Yes" : "No";
    s.ID = f.ID;
    s.PW = f.PW;
    s.Folder = f.Folder;
    s.FaxFileType = f.FaxFileType;
    s.FaxFileEXT = f.FaxFileEXT;
    s.FaxFileDelete = f.FaxFileDelete;
    s.PassiveSend = f.PassiveSend;
    s.PassiveReport = f.PassiveReport;
    s.SMSID = f.SMSID;
    s.SMSPW = f.SMSPW;
    s.SMSFolder = f.SMSFolder;
}

std::string RegisterKey(const std::string& id) {
    // Only single-byte letters are upper-cased: a trail byte of a Korean character may
    // have a letter's code.
    std::string up = id;
    for (std::size_t i = 0; i < up.size();) {
        // CharLength gives the byte length of the character at i, so the loop steps over whole
        // characters.
        std::size_t len = CharLength(up, i);
        if (len == 1 && up[i] >= 'a' && up[i] <= 'z') up[i] = static_cast<char>(up[i] - 32);
        i += len;
    }
    std::string out;
    for (std::size_t i = 0; i < up.size();) {
        // Removal runs after upper-casing, so "kr/" goes too, and only at character starts:
        // "kr/ab" becomes "AB", and "XKR/KR/Y" becomes "XY".
        if (up.compare(i, 3, "KR/") == 0) {
            i += 3;
            continue;
        }
        std::size_t len = CharLength(up, i);
        out.append(up, i, len);
        i += len;
    }
    return out;
}

}  // namespace orufax

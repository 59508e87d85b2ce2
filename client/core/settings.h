#pragma once
// The program's settings: the record every subsystem reads, how it is loaded from the
// store at start, the check that guards the fax and SMS functions, and how the settings
// window's values are validated and stored.
#include <cstdint>
#include <string>

#include "client/core/registry.h"
#include "client/core/secrets.h"

namespace orufax {

// Texts are CP949.
struct Settings {
    std::string ID;
    std::string PW;
    std::string Folder;
    std::int32_t FaxFileType = 10;  // 10: not read
    std::string FaxFileEXT;
    bool FaxFileDelete = false;
    bool PassiveSend = false;
    bool PassiveReport = false;
    std::string SMSUse;  // "Yes" switches SMS on; anything else is off
    std::string SMSID;
    std::string SMSPW;
    std::string SMSCallBack;
    std::string SMSFolder;

    bool SmsOn() const { return SMSUse == "Yes"; }
};

inline constexpr const char* kSettingsKey = "HKEY_LOCAL_MACHINE\\SOFTWARE\\Solvane Systems\\ORU";

// The names of the settings' values under kSettingsKey: the store's bytes, so written once.
namespace value_name {
inline constexpr const char* kId = "SOLVANE ID";
inline constexpr const char* kPw = "SOLVANE PW";
inline constexpr const char* kFolder = "SOLVANE Folder";
inline constexpr const char* kFaxFileType = "SOLVANE FaxFileType";
inline constexpr const char* kFaxFileExt = "SOLVANE FaxFileEXT";
inline constexpr const char* kFaxFileDelete = "SOLVANE FaxFileDelete";
inline constexpr const char* kPassiveSend = "SOLVANE PassiveSend";
inline constexpr const char* kPassiveReport = "SOLVANE PassiveReport";
inline constexpr const char* kSmsUse = "SOLVANE SMS Use";
inline constexpr const char* kSmsId = "SOLVANE SMS ID";
inline constexpr const char* kSmsPw = "SOLVANE SMS PW";
inline constexpr const char* kSmsCallBack = "SOLVANE SMS CallBack";
inline constexpr const char* kSmsFolder = "SOLVANE SMS Folder";
}  // namespace value_name
inline constexpr std::int32_t kFaxFileTypeNotRead = 10;

struct LoadOutcome {
    Settings settings;
    // Empty when the store was read (or simply did not exist yet). Otherwise why it could
    // not be read or the form value could not be written back; the settings then keep
    // their defaults, as when the key is missing, and the store file is left unchanged.
    std::string problem;
};

LoadOutcome LoadSettings(RegistryStore& store, SecretProtector& secrets);

enum class SettingsCheck { FaxAccountMissing, SmsAccountInvalid, SettingsOk };
SettingsCheck CheckSettings(const Settings& settings);

// What the settings window holds when Save is pressed (texts CP949, as typed).
struct SettingsForm {
    std::string ID;
    std::string PW;
    std::string Folder;
    std::int32_t FaxFileType = -1;  // index of the chosen list item, -1 for none
    std::string FaxFileEXT;
    bool FaxFileDelete = false;
    bool PassiveSend = false;
    bool PassiveReport = false;
    bool SMSUse = false;
    std::string SMSID;
    std::string SMSPW;
    std::string SMSFolder;
};

enum class FormCheck { Ok, FaxInvalid, SmsInvalid };
FormCheck ValidateSettingsForm(const SettingsForm& form);

// The twelve values that Save writes, in their order, passwords protected.
RegValues SettingsFormValues(SecretProtector& secrets, const SettingsForm& form);
// Writes the twelve values in their order, passwords protected. Throws RegistryError
// (or SecretError) when nothing could be stored.
void StoreSettingsForm(RegistryStore& store, SecretProtector& secrets, const SettingsForm& form);

// Copies the form into the record, SMSCallBack excepted; no pattern default applies here.
void ApplySettingsForm(Settings& settings, const SettingsForm& form);

// "RPT_" file key of the job register: the ID upper-cased, every "KR/" removed.
std::string RegisterKey(const std::string& id);

}  // namespace orufax

#pragma once
// The per-user job register: one line per fax job, kept as a sorted line list in
// "Report/RPT_<user>.ini". Every writer loads the whole file, changes the list and saves
// it whole (atomically), so the file is always sorted and free of duplicates.
#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "client/core/errors.h"

namespace orufax {

class RegisterError : public Error {
public:
    using Error::Error;
};

// Creates the register as an empty file when it does not exist. Throws RegisterError.
void EnsureRegister(const std::filesystem::path& path);

// "20" + d1d2 + "/" + d3d4 + "/" + d5d6 + "_" + d7d8 + ":" + d9d10 of the digits of the
// file name (without folder); missing digits leave their pieces empty.
std::string SubmissionSendTime(const std::string& fileName);

// Whether `value` may stand in a field of a register line: no blank or control byte, comma
// or double quote, which the register's split would take for the end of a field.
bool IsRegisterFieldText(std::string_view value);

// Whether a job number the service gave (a mailbox listing, a live report, a resend answer)
// may be used: it names the report file "Report/<job>.txt" and is the first field of the
// job's register line, so it is not empty, not "." nor holding "..", and holds no "/",
// backslash, blank, control byte, comma or double quote.
bool IsUsableJobNumber(std::string_view job);

struct RegisterLine {
    std::string JobKey;
    std::string SendTime;
    std::string Total;
    std::string Succeeded;
    std::string Failed;
    std::string Origin;
    std::string TypeCode;
    bool hasTypeCode = true;  // resend lines have six fields

    // Throws RegisterError when a field holds a space, comma, quote or control
    // character: such a line could never be read back as written.
    std::string ToText() const;
    static RegisterLine Parse(const std::string& text);
};

// The line of an uploaded submission file: name,time,count,0,0,,code.
RegisterLine SubmissionLine(const std::string& fileName, int destinations);

// Adds one line (EnsureRegister; load; insert unless an equal line exists; save whole),
// holding the register's lock meanwhile, so that no other writer's line is lost. False
// when an equal line was there already and the register is unchanged. Throws
// RegisterError (a LockError's message when the lock could not be had).
bool AddRegisterLine(const std::filesystem::path& path, const RegisterLine& line);
// The same for several lines with one read and one write; for each line, whether it was
// stored (false: it equals a line of the register or an earlier line of `lines`).
std::vector<bool> AddRegisterLines(const std::filesystem::path& path, const std::vector<RegisterLine>& lines);

// How long a writer waits for another one to finish with the register.
inline constexpr std::chrono::seconds kRegisterLockWait{10};

// Whether the register holds a line whose job is `fileName` (ASCII letters folded, as the
// register compares its lines). A missing or unreadable register holds none.
bool RegisterHoldsJob(const std::filesystem::path& path, std::string_view fileName);

}  // namespace orufax

#pragma once
// What a working folder faxed lately, by content: one line per submission file that reached
// the fax service, with a digest of its bytes, the moment its upload ended and its name.
// A document converted again gets a new name but the same bytes, so the digest, not the
// name, tells that the same slip is about to go out a second time.
//
// The file ("Report/SentDigests.lst") is the program's own, not the fax service's: lines
//   <digest, lower-case hex> TAB <UTC moment, YYYY-MM-DDTHH:MM:SSZ> TAB <submission name> CR LF
// Every reader takes its lock shared and every writer exclusive, as OruFax and orufax-cli
// send from one folder side by side. A line that is not of this form is passed over when
// read and left out when the file is next written: it can match nothing.
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orufax::submit {

struct SentRecord {
    std::string digest;  // lower-case hex
    std::chrono::sys_seconds sentAt;
    std::string name;  // the submission file's name, without folder

    bool operator==(const SentRecord&) const = default;
};

// A send this recent counts as "the same slip again".
inline constexpr std::chrono::hours kDuplicateWindow{24};
// Records older than this are dropped when the file is written: a week covers every
// question the window asks, and the file stays small.
inline constexpr std::chrono::days kSentRecordsKept{7};
// The lock is held only for one read or one rewrite of a small file.
inline constexpr std::chrono::seconds kSentDigestsLockWait{10};

// The line of a record, without its line break. Throws std::invalid_argument for a record
// that could not be read back (a digest that is not lower-case hex, a name with a tab or a
// control byte, or an empty one).
std::string SentRecordLine(const SentRecord& record);
// A line of the file (without its line break); nullopt for one that is not a record.
std::optional<SentRecord> ParseSentRecord(std::string_view line);

// The latest record of `digest` sent at most kDuplicateWindow before `now` (a record dated
// after `now`, left by a clock that has since been set back, counts as recent). A missing
// file holds none. Throws FileError (a LockError when the lock could not be had).
std::optional<SentRecord> FindRecentSend(const std::filesystem::path& file, std::string_view digest,
                                         std::chrono::sys_seconds now);

// Adds `records` and drops every record sent more than kSentRecordsKept before `now`,
// rewriting the file whole under its lock (its folder made when missing). Throws FileError
// (a LockError when the lock could not be had), and std::invalid_argument as SentRecordLine.
void AddSentRecords(const std::filesystem::path& file, const std::vector<SentRecord>& records,
                    std::chrono::sys_seconds now);

}  // namespace orufax::submit

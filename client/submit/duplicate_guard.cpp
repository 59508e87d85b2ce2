/*
 * Runs the duplicate check against the sent-digest record of the working folder, and builds the
 * local-time texts and message boxes shown on a match. A guard hashes each file once and caches
 * the digest, so EarlierSend before the upload and RecordSent after it share one digest per path.
 * Both take the time from the clock given at construction.
 */
#include "client/submit/duplicate_guard.h"

#include <cstdio>

#include "client/core/local_clock.h"
#include "client/core/working_folder.h"

namespace orufax::submit {

using namespace std::chrono;

sys_seconds DuplicateGuard::SystemNow() { return floor<seconds>(system_clock::now()); }

// An empty clock falls back to SystemNow, so clock_ can always be called.
DuplicateGuard::DuplicateGuard(const std::filesystem::path& workDir, ContentDigest& digest, Clock clock)
    : records_(SentDigestsPath(workDir)),
      digest_(digest),
      clock_(clock ? std::move(clock) : Clock(SystemNow)) {}

// The cache is keyed by path. A throw from OfFile caches nothing, so a later call reads the file
// again.
std::string DuplicateGuard::DigestOf(const std::filesystem::path& file) {
    auto found = digests_.find(file);
    if (found != digests_.end()) return found->second;
    std::string d = digest_.OfFile(file);
    digests_.emplace(file, d);
    return d;
}

std::optional<SentRecord> DuplicateGuard::EarlierSend(const std::filesystem::path& submissionFile) {
    return FindRecentSend(records_, DigestOf(submissionFile), clock_());
}

void DuplicateGuard::RecordSent(const std::vector<std::filesystem::path>& submissionFiles) {
    if (submissionFiles.empty()) return;
    // Every file of one call is recorded with the same moment, and AddSentRecords receives that
    // moment as now.
    const sys_seconds now = clock_();
    std::vector<SentRecord> records;
    for (const auto& f : submissionFiles) records.push_back({DigestOf(f), now, f.filename().string()});
    AddSentRecords(records_, records, now);
}

std::string LocalClockText(sys_seconds moment) {
    const local_seconds t = ToLocal(moment);
    // This is the time since local midnight. For example, a local 14:05:09 gives hours 14 and
    // minutes 5, printed as "14:05".
    const hh_mm_ss<seconds> hms{t - floor<days>(t)};
    char text[64];
    std::snprintf(text, sizeof text, "%02ld:%02ld", static_cast<long>(hms.hours().count()),
                  static_cast<long>(hms.minutes().count()));
    return text;
}

std::string LocalMomentText(sys_seconds moment) {
    const local_seconds t = ToLocal(moment);
    const local_days day = floor<days>(t);
    const year_month_day ymd{day};
    // The date comes from the local day and the clock part from the remainder, zero-padded to
    // four, two and two digits.
    const hh_mm_ss<seconds> hms{t - day};
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02u-%02u %02ld:%02ld:%02ld", static_cast<int>(ymd.year()),
                  static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()),
                  static_cast<long>(hms.hours().count()), static_cast<long>(hms.minutes().count()),
                  static_cast<long>(hms.seconds().count()));
    return text;
}

std::string AlreadySentText(const SentRecord& earlier) {
    return "같은 내용의 팩스를 " + LocalClockText(earlier.sentAt) + "에 이미 보냈습니다(" + earlier.name +
           ").";
}

namespace msg {

MessageBox AskDuplicate(const SentRecord& earlier, const std::string& documentName) {
    MessageBox box{"중복 전송 확인 - " + documentName, AlreadySentText(earlier) + " 다시 보내시겠습니까?",
                   MsgIcon::Question, MsgButtons::YesNo};
    // The second of the Yes/No buttons, No, is the default.
    box.secondIsDefault = true;
    return box;
}

MessageBox DuplicateCheckFailed(const std::string& why) {
    // The reason is put on a line of its own below the fixed sentence.
    return {"중복 전송 확인",
            "같은 내용의 팩스를 이미 보냈는지 확인하지 못했습니다. 확인 없이 계속합니다.\r\n" + why,
            MsgIcon::Warning, MsgButtons::Ok};
}

}  // namespace msg

}  // namespace orufax::submit

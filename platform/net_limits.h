#pragma once
// How long any transfer may take as a whole and how much of an answer is read. The read
// time-outs ("no data for N ms") stay with each caller; these are the bounds beside them,
// so that a server that trickles, never ends or announces gigabytes cannot hold the
// program or fill its memory. Each value is far above what the service really sends, so a
// real office line never reaches it; a server that does is refused with a message naming
// the limit.
#include <chrono>
#include <cstdint>

namespace orufax::net::limits {

// One FTP step (log-in, listing, report download, delete): the service answers each
// command at once and a report mailbox listing is well under 1 MB (one line of about 70
// bytes per report kept ten days), seconds even on a slow line. Four times the
// report host's read time-out of 15 s.
inline constexpr std::chrono::milliseconds kFtpDeadline{60'000};

// One HTTP request and its answer (web login, live report, resend, reply numbers, the
// SMS answer, the version file): pages of a few kilobytes. Twice the longest read time-out
// (30 s, the live report), so a server that takes that long to start still gets through.
inline constexpr std::chrono::milliseconds kHttpDeadline{60'000};

// An upload (a submission file, an SMS data file) gets the deadline above plus its size
// at the pace of the slowest line still in use (a 32 kbit/s link: 4 KiB a second).
inline constexpr std::uint64_t kSlowestLineBytesPerSecond = 4 * 1024;

// The notice description is one short line; Notice starts with every start of OruFax and
// must end quietly instead of waiting, so it gets a tight bound of its own.
inline constexpr std::chrono::milliseconds kNoticeDeadline{15'000};

// A LIST or NLST answer: the mailbox holds one line per report of the last ten days, a
// few thousand lines for a busy office (under 1 MB); 16 MiB is over 200,000 lines.
inline constexpr std::uint64_t kListingLimit = 16ull * 1024 * 1024;

// A report file from the mailbox: the header and one line of about 70 bytes per
// destination, tens of kilobytes for the largest batches; it is read whole to merge it.
inline constexpr std::uint64_t kReportFileLimit = 16ull * 1024 * 1024;

// Any HTTP answer read into memory: the web login page, the live report (a report file
// as above), the resend page, the SMS answer and the reply-number list are all kilobytes.
inline constexpr std::uint64_t kHttpAnswerLimit = 16ull * 1024 * 1024;

// The notice description: "Y|page|width|height", a few dozen bytes.
inline constexpr std::uint64_t kNoticeDescriptionLimit = 64 * 1024;

// The deadline of an upload of `bytes` bytes.
inline std::chrono::milliseconds UploadDeadline(std::chrono::milliseconds base, std::uint64_t bytes) {
    return base + std::chrono::milliseconds(bytes * 1000 / kSlowestLineBytesPerSecond);
}

}  // namespace orufax::net::limits

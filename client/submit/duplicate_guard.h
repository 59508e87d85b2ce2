#pragma once
// The guard against faxing the same slip twice by accident, for the fax pages, the folder
// page and orufax-cli send alike: after a document is converted and before anyone is asked
// to send it, its submission file is compared with what the working folder sent in the
// last 24 hours; after an upload, each file that reached the service is recorded. What to
// do on a match (ask, pass over, refuse) is the caller's; the texts are here.
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "client/core/dialogs.h"
#include "client/submit/sent_digests.h"

namespace orufax::submit {

// A digest of a file's bytes. The hash itself comes from the platform (a cryptographic
// library), so that two different submissions never pass for one another.
class ContentDigest {
public:
    virtual ~ContentDigest() = default;
    // Lower-case hex. Throws FileError naming the file when it cannot be read.
    virtual std::string OfFile(const std::filesystem::path& file) = 0;
};

class DuplicateGuard {
public:
    using Clock = std::function<std::chrono::sys_seconds()>;
    static std::chrono::sys_seconds SystemNow();

    // Records in SentDigestsPath(workDir).
    DuplicateGuard(const std::filesystem::path& workDir, ContentDigest& digest, Clock clock = SystemNow);

    // The latest send of the same bytes within the last 24 hours, if any. Throws FileError
    // (the file or the record cannot be read).
    std::optional<SentRecord> EarlierSend(const std::filesystem::path& submissionFile);
    // Records files that reached the service, each under its own name, in one write.
    // Throws FileError.
    void RecordSent(const std::vector<std::filesystem::path>& submissionFiles);

private:
    std::string DigestOf(const std::filesystem::path& file);

    std::filesystem::path records_;
    ContentDigest& digest_;
    Clock clock_;
    // A file's digest is taken once: the check and the record after the upload read the
    // same submission file, which nobody changes meanwhile (the sender holds the folder).
    std::map<std::filesystem::path, std::string> digests_;
};

// "HH:MM" of a moment in the machine's local time.
std::string LocalClockText(std::chrono::sys_seconds moment);
// "YYYY-MM-DD HH:MM:SS" of a moment in the machine's local time.
std::string LocalMomentText(std::chrono::sys_seconds moment);

namespace msg {
// "같은 내용의 팩스를 HH:MM에 이미 보냈습니다(파일명). 다시 보내시겠습니까?", Yes/No with No
// the default; the title names the document about to go (UTF-8).
MessageBox AskDuplicate(const SentRecord& earlier, const std::string& documentName);
// The earlier sends could not be looked at: the user is told before sending without the check.
MessageBox DuplicateCheckFailed(const std::string& why);
}  // namespace msg

// The question's sentence without its "다시 보내시겠습니까?", for orufax-cli:
// "같은 내용의 팩스를 HH:MM에 이미 보냈습니다(파일명)."
std::string AlreadySentText(const SentRecord& earlier);

}  // namespace orufax::submit

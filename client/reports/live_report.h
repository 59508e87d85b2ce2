#pragma once
// The live detail report of a job still waiting for its mailbox report, for the report
// window and orufax-cli alike: find the job number the service gave the submission file
// on the submission host, ask the web host for the job's detail report, and store it as
// the job's report file. The FTP client is behind SubmissionNames, the web session behind
// FaxWebService.
#include <chrono>
#include <exception>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "client/reports/web_service.h"

namespace orufax::reports {

class SubmissionNames {
public:
    virtual ~SubmissionNames() = default;
    // Each throws std::exception (an orufax::Error) naming the host and what failed.
    virtual void Connect() = 0;
    virtual std::vector<std::string> NameList(const std::string& pattern) = 0;  // NLST
    virtual void Disconnect() = 0;
};

// The read time-outs of the two hosts the live report asks.
inline constexpr std::chrono::milliseconds kSubmitHostReadTimeout{15000};
inline constexpr std::chrono::milliseconds kLiveReportReadTimeout{30000};

// The job number of `submissionName` from the host's ".xip." names (empty when there is
// none yet). Connects and disconnects; throws when the host cannot be reached.
std::string FindLiveJobNumber(SubmissionNames& host, std::string_view submissionName);

struct LiveReportOutcome {
    enum class Result {
        NotConnected,  // the submission host could not be asked: `failure` says why
        NoJobNumber,   // no number yet, or one that cannot name a report file
        NotStored,     // the live report came but could not be stored: `notStored`
        Shown,         // the job's report file is the one to show
    };
    Result result = Result::NotConnected;
    std::string job;
    // Shown: the live report was stored; when not, the older report file (if any) stays
    // and `failure` says why the request failed.
    bool fresh = false;
    std::string failure;
    std::exception_ptr notStored;
};

using LiveStatus = std::function<void(const char* text)>;

// The steps after the click: the number from the submission host, the request for its
// detail report (read time-out kLiveReportReadTimeout), the report file replaced when an
// answer came. The job register is not changed.
LiveReportOutcome LookUpLiveReport(SubmissionNames& submitHost, FaxWebService& web,
                                   const std::filesystem::path& workDir, std::string_view submissionName,
                                   const LiveStatus& status = {}, const WebBlocking& block = {});

}  // namespace orufax::reports

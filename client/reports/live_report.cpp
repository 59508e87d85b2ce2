/*
 * Looks up a job's live detail report in three steps, each of which can end it: the job number
 * from the submission host, the report from the web service, and the report stored as the job's
 * file. A failed web request still ends as Shown, with the older report file kept.
 */
#include "client/reports/live_report.h"

#include "client/core/errors.h"
#include "client/core/job_register.h"
#include "client/reports/report_detail.h"
#include "client/reports/report_fetch.h"
#include "client/reports/report_messages.h"
#include "client/reports/web_session.h"

namespace orufax::reports {

namespace {

// Hands the call to `block` when one is given, else runs it on this thread.
void Run(const WebBlocking& block, const std::function<void()>& call) {
    if (block)
        block(call);
    else
        call();
}

}  // namespace

std::string FindLiveJobNumber(SubmissionNames& host, std::string_view submissionName) {
    const std::string base = LiveReportBase(submissionName);
    host.Connect();
    std::vector<std::string> names;
    try {
        // Disconnects before rethrowing, so the connection is closed on failure as on success.
        names = host.NameList(base + "*");
    } catch (...) {
        host.Disconnect();
        throw;
    }
    host.Disconnect();
    return LiveJobNumber(names, base);
}

LiveReportOutcome LookUpLiveReport(SubmissionNames& submitHost, FaxWebService& web,
                                   const std::filesystem::path& workDir, std::string_view submissionName,
                                   const LiveStatus& status, const WebBlocking& block) {
    using Result = LiveReportOutcome::Result;
    LiveReportOutcome out;
    try {
        // Only orufax::Error is caught here; any other exception leaves the function.
        Run(block, [&] { out.job = FindLiveJobNumber(submitHost, submissionName); });
    } catch (const Error& e) {
        out.result = Result::NotConnected;
        out.failure = e.what();
        return out;
    }
    if (!IsUsableJobNumber(out.job)) {
        out.result = Result::NoJobNumber;
        return out;
    }
    if (status) status(msg::kLiveChecking);
    std::string body;
    try {
        Run(block, [&] { body = web.LiveReport(out.job, kLiveReportReadTimeout); });
        // Set only once LiveReport has returned, so a failed request leaves `fresh` false and
        // nothing is stored.
        out.fresh = true;
    } catch (const Error& e) {
        out.failure = e.what();  // the older report file stays
    }
    if (out.fresh) {
        try {
            StoreReportText(workDir, out.job, body);
        } catch (const std::exception&) {
            out.result = Result::NotStored;
            out.notStored = std::current_exception();
            return out;
        }
    }
    out.result = Result::Shown;
    return out;
}

}  // namespace orufax::reports

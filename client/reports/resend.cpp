/*
 * Runs a resend of a job's failed destinations against the web service and reports how it ended in
 * one ResendOutcome. It checks the login first, then sends the request and reads and judges the
 * answer. Only when the answer is accepted does it add the new job's line to the register. Errors
 * from the request and from the register write are caught and kept in the outcome instead of being
 * thrown.
 */
#include "client/reports/resend.h"

#include "client/core/errors.h"
#include "client/reports/report_messages.h"
#include "client/reports/web_session.h"

namespace orufax::reports {

ResendOutcome ResendFailedDestinations(FaxWebService& web, const ResendRequest& request,
                                       const ResendStatus& status, const WebBlocking& block) {
    using Result = ResendOutcome::Result;
    // The status callback is optional: with an empty one the texts are skipped.
    auto show = [&](const char* text) {
        if (status) status(text);
    };
    ResendOutcome out;
    if (!web.LoggedIn()) {
        out.result = Result::NotLoggedIn;
        return out;
    }
    show(msg::kResendRequesting);
    std::string body;
    try {
        auto call = [&] { body = web.Resend(request.job); };
        // When a WebBlocking wrapper is given, the request runs through it; otherwise it runs
        // directly on this thread.
        if (block)
            block(call);
        else
            call();
        // Set only when Resend returned without throwing.
        out.answered = true;
    } catch (const Error& e) {
        body.clear();  // a failed request counts as an empty answer
        out.failure = e.what();
    }
    show(msg::kResendAnswering);
    // A failed request reaches this point with an empty body, so it goes through the same reading
    // and judging as any other answer.
    const ResendAnswer answer = ReadResendAnswer(body);
    switch (JudgeResend(answer)) {
        case ResendVerdict::Already:
            out.result = Result::Already;
            return out;
        case ResendVerdict::Limit:
            out.result = Result::Limit;
            return out;
        case ResendVerdict::Failed:
            out.result = Result::Failed;
            return out;
        case ResendVerdict::Accepted:
            break;
    }
    out.newJob = answer.newJob;
    try {
        // The clock is read only here, after the service has accepted.
        out.line = ResendRegisterLine(answer.newJob, request.now(), request.failed, request.job);
        AddRegisterLine(request.registerPath, out.line);
        out.result = Result::Accepted;
    } catch (const std::exception&) {
        // The service has the new job: the caller says so, with the reason kept here.
        out.result = Result::NotRecorded;
        // The exception is kept whole so that the caller can show its reason under
        // ResendNotRecordedText.
        out.notWritten = std::current_exception();
    }
    return out;
}

}  // namespace orufax::reports

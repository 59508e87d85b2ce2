// orufax-cli send: converts documents as the program's fax pages do and uploads them over
// one connection to the fax service, registering each job.
#include <chrono>
#include <cstdio>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "cli/command_setup.h"
#include "cli/commands.h"
#include "cli/exit_codes.h"
#include "cli/options.h"
#include "cli/printable.h"
#include "client/convert/converter.h"
#include "client/core/errors.h"
#include "client/core/file_lock.h"
#include "client/core/job_register.h"
#include "client/core/settings.h"
#include "client/core/working_folder.h"
#include "client/shell/startup.h"
#include "client/submit/batch_conversion.h"
#include "client/submit/duplicate_guard.h"
#include "client/submit/submit_rules.h"
#include "client/submit/upload.h"
#include "platform/endpoints.h"
#include "platform/ftp_fax_uploader.h"
#include "platform/reg_file_store.h"
#include "platform/sodium_digest.h"

namespace orufax::cli {

namespace {

// The stored settings, checked as the fax pages check them before a send.
Settings SendSettings() {
    Settings settings = LoadStoredSettings();
    const std::string storePath = DefaultRegistryPath().string();
    // RunSend calls this before the working folder is prepared or locked, so a failed check ends
    // the command with kSettings having touched nothing; each message names the settings store
    // path so the user knows which file holds the missing values.
    switch (CheckSettings(settings)) {
        case SettingsCheck::FaxAccountMissing:
            throw CommandFailure(kSettings, "환경설정이 되어있지 않습니다. (the fax account ID in " +
                                                storePath + " is missing)");
        case SettingsCheck::SmsAccountInvalid:
            throw CommandFailure(kSettings, "SMS 설정을 올바르게 입력해 주세요. (SMS is switched on in " +
                                                storePath + " without a complete SMS account)");
        case SettingsCheck::SettingsOk:
            break;
    }
    return settings;
}

// A ", " goes before every name but the first, so {"a.tif", "b.tif"} gives "a.tif, b.tif" and an
// empty list gives an empty string.
std::string JoinNames(const std::vector<std::string>& names) {
    std::string list;
    for (const auto& n : names) list += (list.empty() ? "" : ", ") + n;
    return list;
}

// Converts every argument, telling each one's outcome on standard error. A conversion error
// discards what was converted and fails with kFailed.
submit::BatchConversion ConvertAll(const Parsed& a, const convert::ConvertRequest& req) {
    // The paths keep the argument order, so the index `i` each hook receives is also an index into
    // a.Arguments().
    std::vector<std::filesystem::path> files;
    for (const auto& file : a.Arguments()) files.emplace_back(file);
    submit::BatchConversionHooks hooks;
    // Only completed conversions are told; the count is of the destinations in the submission file
    // at result.path, read for the requested document form.
    hooks.converted = [&](std::size_t i, const convert::ConvertResult& result) {
        if (!result.completed) return;
        const int count = submit::CountDestinations(result.path, req.documentForm);
        std::fprintf(stderr, "%s: %s, %d destination(s)\n", a.Arguments()[i].c_str(),
                     result.path.filename().c_str(), count);
    };
    hooks.unusable = [&](std::size_t i) {
        std::fprintf(stderr, "orufax-cli send: %s: no submission file, not sent\n", a.Arguments()[i].c_str());
    };
    submit::BatchConversion batch = submit::ConvertBatch(files, req, hooks);
    // On a conversion error every file converted so far is deleted, so no partial batch stays in
    // the working folder; this remove throws if a deletion fails.
    if (batch.error) {
        for (const auto& c : batch.converted) std::filesystem::remove(c);
        try {
            // The stored exception is rethrown only to test its type: an expected failure becomes
            // kFailed, anything else leaves unchanged.
            std::rethrow_exception(batch.error);
        } catch (const std::exception& e) {
            if (!IsExpectedFailure(e)) throw;  // a fault of ours: named as one by main
            throw CommandFailure(kFailed, std::string(e.what()) + "; nothing was sent");
        }
    }
    return batch;
}

// Prints the register lines the upload stored and fails with the code of what went wrong.
void ReportUpload(const submit::UploadOutcome& outcome, const std::filesystem::path& registerPath,
                  const std::filesystem::path& work) {
    // Only the lines that are in the register now.
    for (const auto& line : outcome.lines) std::printf("%s\n", line.ToText().c_str());
    // The stored lines are written out before any failure below is thrown, so they appear even
    // when the command then fails.
    std::fflush(stdout);
    std::vector<std::string> registered;
    for (const auto& line : outcome.lines) registered.push_back(line.JobKey);
    // Files that were sent but never registered take precedence over the stage, because sending
    // them again would send them twice; the message tells the user not to resend and where the
    // files stay.
    if (!outcome.unregistered.empty()) {
        std::string also;
        // Only when the upload itself stopped are the failed upload and the already registered
        // files added to the message.
        if (outcome.stage == submit::UploadOutcome::Stage::UploadFailed)
            also = "; the upload of the next file failed" +
                   (registered.empty() ? std::string() : "; sent and registered: " + JoinNames(registered));
        throw CommandFailure(kNotRecorded,
                             "전송은 되었으나 작업 기록에 남기지 못했습니다. 다시 보내지 마십시오.\n"
                             "sent to the fax service but not recorded in the job register " +
                                 registerPath.string() + ": " + JoinNames(outcome.unregistered) + " (" +
                                 outcome.failure + "); they stay in " + TempFolder(work).string() + also);
    }
    // Done and AfterUpload return normally; NotConnected and UploadFailed, the stages where
    // sending stopped, fail with kConnection.
    switch (outcome.stage) {
        case submit::UploadOutcome::Stage::Done:
        case submit::UploadOutcome::Stage::AfterUpload:
            break;
        case submit::UploadOutcome::Stage::NotConnected:
            throw CommandFailure(kConnection, "서버에 접속하지 못했습니다. " + outcome.failure +
                                                  "; nothing was sent; the converted files stay in " +
                                                  TempFolder(work).string());
        // Files already sent and registered are listed so the user does not send them again; with
        // none, the message says nothing was sent.
        case submit::UploadOutcome::Stage::UploadFailed:
            throw CommandFailure(kConnection, "the upload failed: " + outcome.failure +
                                                  (registered.empty() ? "; nothing was sent"
                                                                      : "; already sent and registered: " +
                                                                            JoinNames(registered)));
    }
}

// Takes out of `batch` every file whose bytes this folder sent in the last 24 hours, telling
// each on standard error and removing its submission file; returns how many were taken out.
// When the earlier sends cannot be looked at, that is told and every file stays.
std::size_t PassOverDuplicates(const Parsed& a, submit::DuplicateGuard& guard,
                               submit::BatchConversion& batch) {
    // The kept paths and their argument indices are pushed together, so converted[k] and
    // sources[k] stay paired as they are in `batch`.
    submit::BatchConversion going;
    std::size_t refused = 0;
    for (std::size_t k = 0; k < batch.converted.size(); ++k) {
        const std::filesystem::path& file = batch.converted[k];
        std::optional<submit::SentRecord> earlier;
        try {
            // On an expected lookup failure the check stops, returns 0 and leaves batch's lists as
            // they were.
            earlier = guard.EarlierSend(file);
        } catch (const std::exception& e) {
            if (!IsExpectedFailure(e)) throw;  // a fault of ours: named as one by main
            PrintFailure("send", std::string("the earlier sends could not be looked at; sending without the "
                                             "duplicate check: ") +
                                     e.what());
            return 0;
        }
        if (!earlier) {
            going.converted.push_back(file);
            going.sources.push_back(batch.sources[k]);
            continue;
        }
        // The passed-over file is named by its argument, with the time and name of the earlier
        // send; the error code keeps a failed removal of its submission file from throwing.
        ++refused;
        std::fprintf(stderr,
                     "orufax-cli send: %s: %s\nthe same content was sent at %s as %s; not sent again "
                     "(--allow-duplicate sends it)\n",
                     a.Arguments()[batch.sources[k]].c_str(), submit::AlreadySentText(*earlier).c_str(),
                     submit::LocalMomentText(earlier->sentAt).c_str(), earlier->name.c_str());
        std::error_code ec;
        std::filesystem::remove(file, ec);
    }
    // The lists are replaced only after the loop has looked at every file.
    batch.converted = std::move(going.converted);
    batch.sources = std::move(going.sources);
    return refused;
}

// Steps run in a fixed order: settings check, lock, conversion, duplicate pass, question, one
// upload, report, then deletion of the originals. Any failure throws CommandFailure before the
// later steps.
int RunSend(const CommandLine&, const Parsed& a) {
    const int form = a.Choice("--form");
    const net::Endpoints endpoints = LoadEndpoints(a);
    Settings settings = SendSettings();
    // The form from --form is set on this local copy of the settings before the uploader receives
    // it.
    settings.FaxFileType = form;

    std::filesystem::path work = WorkingFolder(a);
    PrepareWorkingFolder(work);
    const auto registerPath = RegisterPath(work, settings.ID);
    // Held until every file is registered: no other sender of this folder takes a name
    // meanwhile.
    std::optional<FileLock> lock;
    try {
        lock.emplace(submit::LockSubmissions(work, submit::kSubmissionLockWait));
    } catch (const LockError& e) {
        throw CommandFailure(kBusy, std::string(e.what()) + "\nnothing was converted or sent");
    }
    convert::ConvertRequest req;
    req.workDir = work;
    req.documentForm = convert::FormOfSetting(form);
    req.documentType = a.Number("--type");
    req.folderTab = a.Number("--tab");
    req.registerPath = registerPath;
    submit::BatchConversion batch = ConvertAll(a, req);
    // This is a reference into `batch`, so after PassOverDuplicates replaces batch's lists the
    // emptiness check below sees only the files still going.
    const std::vector<std::filesystem::path>& converted = batch.converted;
    if (converted.empty())
        throw CommandFailure(kNoSubmission, "no file yielded a submission file; nothing was sent");
    // Counted before duplicates are passed over, so the exit code compares conversions with
    // arguments: 3 arguments, 2 yielded and none passed over end with kNoSubmission; 1 passed over
    // makes it kDuplicate.
    const std::size_t yielded = converted.size();
    net::Sha256FileDigest digest;
    submit::DuplicateGuard guard(work, digest);
    // With --allow-duplicate no lookup is made, but the guard is still given to SendBatch, whose
    // recordFailure reports sends that could not be recorded for later checks.
    const std::size_t refused = a.Flag("--allow-duplicate") ? 0 : PassOverDuplicates(a, guard, batch);
    if (converted.empty())
        throw CommandFailure(kDuplicate, "every file was sent in the last 24 hours; nothing was sent");
    // Declining deletes the submission files still going; remove throws here if a deletion fails.
    if (!a.Flag("--yes") && !Confirm("Send " + std::to_string(converted.size()) + " file(s)?")) {
        for (const auto& c : converted) std::filesystem::remove(c);
        throw CommandFailure(kNotConfirmed, "not confirmed; nothing was sent");
    }

    net::FtpFaxUploader uploader(endpoints, settings);
    const submit::UploadOutcome outcome = submit::SendBatch(uploader, converted, req.documentForm,
                                                            registerPath, {}, submit::RunDirectly, &guard);
    // A record failure is only printed, not fatal, since the files have already been sent.
    if (!outcome.recordFailure.empty())
        PrintFailure(
            "send", "the files sent could not be recorded for the duplicate check: " + outcome.recordFailure);
    // ReportUpload throws on every failing outcome, so the originals below are deleted only after
    // an upload ending in Done or AfterUpload.
    ReportUpload(outcome, registerPath, work);
    // batch.sources now lists only the arguments whose files went, so passed-over originals are
    // kept; failed deletions are ignored through the error code.
    if (settings.FaxFileDelete)
        for (std::size_t i : batch.sources) {
            std::error_code ec;
            std::filesystem::remove(a.Arguments()[i], ec);
        }
    if (refused > 0) return kDuplicate;
    return yielded == a.Arguments().size() ? kDone : kNoSubmission;
}

}  // namespace

// Returns the single command, send, run by RunSend, with its options and its FILE arguments.
std::vector<Command> SendCommands() {
    CommandLine line;
    line.name = "send";
    line.summary =
        "Converts each FILE as the program does, passes over one whose content was sent in the last 24 "
        "hours, asks, uploads the rest over one connection and prints the register line of every uploaded "
        "file whose line is stored.";
    line.options = {WorkdirOption(),
                    EndpointsOption(),
                    FormOption(true),
                    DocumentTypeOption(true),
                    FolderTabOption(true),
                    YesOption(),
                    {"--allow-duplicate", Option::Kind::Flag, "",
                     "send a file even when the same content was sent in the last 24 hours"}};
    line.positional = {"FILE", 1, Positional::kMany, "the documents to send"};
    return {{line, RunSend}};
}

}  // namespace orufax::cli

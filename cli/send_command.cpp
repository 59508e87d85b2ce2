// orufax-cli send: converts documents as the program's fax pages do and uploads them over
// one connection to the fax service, registering each job.
#include <chrono>
#include <cstdio>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "cli/options.h"
#include "cli/printable.h"
#include "client/convert/converter.h"
#include "client/core/errors.h"
#include "client/core/file_lock.h"
#include "client/core/job_register.h"
#include "client/core/settings.h"
#include "client/shell/startup.h"
#include "client/submit/batch_conversion.h"
#include "client/submit/submit_rules.h"
#include "client/submit/upload.h"
#include "platform/endpoints.h"
#include "platform/ftp_fax_uploader.h"
#include "platform/reg_file_store.h"
#include "platform/sodium_secrets.h"

namespace orufax::cli {

namespace {

int Fail(int code, const std::string& message) {
    PrintFailure("send", message);
    return code;
}

int RunSend(const CommandLine&, const Parsed& a) {
    const int form = a.Choice("--form");
    const int type = a.Number("--type");
    const int tab = a.Number("--tab");

    net::Endpoints endpoints = net::Endpoints::BuiltIn();
    try {
        if (auto file = a.Text("--endpoints")) net::UseEndpointsFile(*file);
        endpoints = net::ActiveEndpoints();
    } catch (const std::exception& e) {
        if (!IsExpectedFailure(e)) throw;  // a fault of ours: named as one by main
        return Fail(2, e.what());
    }

    auto storePath = DefaultRegistryPath();
    RegFileStore store(storePath);
    SodiumSecrets secrets(KeyFileFor(storePath));
    LoadOutcome loaded = LoadSettings(store, secrets);
    if (!loaded.problem.empty()) return Fail(5, "the settings cannot be read: " + loaded.problem);
    Settings settings = loaded.settings;
    switch (CheckSettings(settings)) {
        case SettingsCheck::FaxAccountMissing:
            return Fail(5, "환경설정이 되어있지 않습니다. (the fax account ID in " + storePath.string() +
                               " is missing)");
        case SettingsCheck::SmsAccountInvalid:
            return Fail(5, "SMS 설정을 올바르게 입력해 주세요. (SMS is switched on in " + storePath.string() +
                               " without a complete SMS account)");
        case SettingsCheck::SettingsOk:
            break;
    }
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
        return Fail(8, std::string(e.what()) + "\nnothing was converted or sent");
    }
    std::vector<std::filesystem::path> files;
    for (const auto& file : a.Arguments()) files.emplace_back(file);
    convert::ConvertRequest req;
    req.workDir = work;
    req.documentForm = convert::FormOfSetting(form);
    req.documentType = type;
    req.folderTab = tab;
    req.registerPath = registerPath;
    submit::BatchConversionHooks hooks;
    hooks.converted = [&](std::size_t i, const convert::ConvertResult& result) {
        if (!result.completed) return;
        const int count = submit::CountDestinations(result.path, convert::FormOfSetting(form));
        std::fprintf(stderr, "%s: %s, %d destination(s)\n", a.Arguments()[i].c_str(),
                     result.path.filename().c_str(), count);
    };
    hooks.unusable = [&](std::size_t i) {
        std::fprintf(stderr, "orufax-cli send: %s: no submission file, not sent\n", a.Arguments()[i].c_str());
    };
    const submit::BatchConversion batch = submit::ConvertBatch(files, req, hooks);
    const std::vector<std::filesystem::path>& converted = batch.converted;
    std::vector<std::string> sources;
    for (std::size_t i : batch.sources) sources.push_back(a.Arguments()[i]);
    auto discardConverted = [&] {
        for (const auto& c : converted) std::filesystem::remove(c);
    };
    if (batch.error) {
        discardConverted();
        try {
            std::rethrow_exception(batch.error);
        } catch (const std::exception& e) {
            if (!IsExpectedFailure(e)) throw;  // a fault of ours: named as one by main
            return Fail(1, std::string(e.what()) + "; nothing was sent");
        }
    }
    if (converted.empty()) return Fail(3, "no file yielded a submission file; nothing was sent");
    if (!a.Flag("--yes") && !Confirm("Send " + std::to_string(converted.size()) + " file(s)?")) {
        discardConverted();
        return Fail(6, "not confirmed; nothing was sent");
    }

    net::FtpFaxUploader uploader(endpoints, settings);
    auto outcome = submit::SendBatch(uploader, converted, convert::FormOfSetting(form), registerPath);
    // Only the lines that are in the register now.
    for (const auto& line : outcome.lines) std::printf("%s\n", line.ToText().c_str());
    std::fflush(stdout);
    auto join = [](const std::vector<std::string>& names) {
        std::string list;
        for (const auto& n : names) list += (list.empty() ? "" : ", ") + n;
        return list;
    };
    std::vector<std::string> registered;
    for (const auto& line : outcome.lines) registered.push_back(line.JobKey);
    if (!outcome.unregistered.empty()) {
        std::string also;
        if (outcome.stage == submit::UploadOutcome::Stage::UploadFailed)
            also = "; the upload of the next file failed" +
                   (registered.empty() ? std::string() : "; sent and registered: " + join(registered));
        return Fail(7,
                    "전송은 되었으나 작업 기록에 남기지 못했습니다. 다시 보내지 마십시오.\n"
                    "sent to the fax service but not recorded in the job register " +
                        registerPath.string() + ": " + join(outcome.unregistered) + " (" + outcome.failure +
                        "); they stay in " + (work / "Temp").string() + also);
    }
    switch (outcome.stage) {
        case submit::UploadOutcome::Stage::Done:
        case submit::UploadOutcome::Stage::AfterUpload:
            break;
        case submit::UploadOutcome::Stage::NotConnected:
            return Fail(4, "서버에 접속하지 못했습니다. " + outcome.failure +
                               "; nothing was sent; the converted files stay in " + (work / "Temp").string());
        case submit::UploadOutcome::Stage::UploadFailed:
            return Fail(4, "the upload failed: " + outcome.failure +
                               (registered.empty() ? "; nothing was sent"
                                                   : "; already sent and registered: " + join(registered)));
    }
    if (settings.FaxFileDelete)
        for (const auto& s : sources) {
            std::error_code ec;
            std::filesystem::remove(s, ec);
        }
    return converted.size() == a.Arguments().size() ? 0 : 3;
}

}  // namespace

std::vector<Command> SendCommands() {
    CommandLine line;
    line.name = "send";
    line.summary =
        "Converts each FILE as the program does, asks, uploads them over one connection and prints the "
        "register line of every uploaded file whose line is stored.";
    Option type{"--type", Option::Kind::Number, "", "the document type of the association form"};
    type.low = 1;
    type.high = 4;
    type.fallback = "1";
    Option tab{"--tab", Option::Kind::Number, "", "the folder tab that names the submission files"};
    tab.low = 0;
    tab.high = 6;
    tab.fallback = "0";
    line.options = {WorkdirOption(), EndpointsOption(), FormOption(true), type, tab, YesOption()};
    line.positional = {"FILE", 1, Positional::kMany, "the documents to send"};
    return {{line, RunSend}};
}

}  // namespace orufax::cli

// orufax-cli sms: the SMS page's work without a window - check a data file, send it to the
// SMS gateway, list the reply numbers.
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <string>

#include "cli/command_setup.h"
#include "cli/commands.h"
#include "cli/exit_codes.h"
#include "cli/options.h"
#include "cli/printable.h"
#include "client/core/atomic_file.h"
#include "client/core/codec.h"
#include "client/core/errors.h"
#include "client/core/local_clock.h"
#include "client/core/program_info.h"
#include "client/core/settings.h"
#include "client/reports/report_text.h"
#include "client/shell/startup.h"
#include "client/sms/sms_rules.h"
#include "client/sms/sms_send.h"
#include "client/sms/sms_summary.h"
#include "platform/endpoints.h"
#include "platform/http_client.h"
#include "platform/sms_gateway.h"

namespace orufax::cli {

namespace {

// The gateway gets no read time-out from the window here: a script must not wait forever.
constexpr std::chrono::milliseconds kUploadReadTimeout{30000};
constexpr std::chrono::milliseconds kListReadTimeout{10000};

using Context = WorkdirCommand;

// A message text (UTF-8, CR LF between lines) on standard output, one "\n" per line.
void PrintMessage(const Context& c, const std::string& utf8) {
    std::string text;
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        if (utf8[i] == '\r' && i + 1 < utf8.size() && utf8[i + 1] == '\n') continue;
        text += utf8[i];
    }
    text += '\n';
    if (c.cp949) text = Utf8ToCp949(text);
    std::fwrite(text.data(), 1, text.size(), stdout);
}

// A data text (CP949) on standard output: as its bytes with --cp949, else in UTF-8; its
// control bytes shown escaped, its tabs and line breaks (`breaks`) as they are.
void PrintData(const Context& c, const std::string& cp949, Breaks breaks = Breaks::Kept) {
    const std::string text =
        c.cp949 ? Printable(cp949, breaks, false) : Printable(Cp949ToUtf8ForDisplay(cp949), breaks, true);
    WriteBytes(stdout, text);
}

// The batch's summary on standard error, one line each: in UTF-8, or as CP949 bytes with
// --cp949; the numbers quoted from the file made printable.
void PrintSummary(const Context& c, const sms::SmsSummary& summary) {
    std::string text;
    for (const auto& line : sms::SummaryLines(summary)) text += line + "\n";
    if (c.cp949) {
        try {
            text = Utf8ToCp949(text);
        } catch (const EncodingError&) {
            // a number that is not CP949 was shown as U+FFFD, which CP949 cannot hold: UTF-8 it stays
        }
    }
    std::fflush(stdout);  // the preview first, where both go to one terminal
    WriteBytes(stderr, Printable(text, Breaks::Kept, !c.cp949));
}

// Reads and checks the file; prints the unfit message and fails when it is not fit.
// `summary`, when given, gets the batch's summary of the bytes read.
sms::SmsFileCheck ReadAndCheck(const Context& c, const std::string& file,
                               sms::SmsSummary* summary = nullptr) {
    std::string bytes;
    try {
        bytes = ReadFileBytes(file);
    } catch (const FileError& e) {
        throw CommandFailure(kFailed, std::string("cannot read the SMS file: ") + e.what());
    }
    if (summary) *summary = sms::SummarizeSmsFile(bytes);
    sms::SmsFileCheck check = sms::CheckSmsFileInPlace(std::move(bytes));
    if (!check.fit) {
        PrintMessage(c, sms::msg::UnfitFile().text);
        throw CommandFailure(kFailed, file + ": line " + std::to_string(check.firstUnfitLine) +
                                          " does not have three tab-separated fields");
    }
    return check;
}

int Check(const CommandLine& line, const Parsed& args) {
    const Context c(line, args);
    sms::SmsSummary summary;
    PrintData(c, ReadAndCheck(c, c.args.Arguments()[0], &summary).preview);
    PrintSummary(c, summary);
    return kDone;
}

int Send(const CommandLine& line, const Parsed& args) {
    const Context c(line, args);
    const std::string file = c.args.Arguments()[0];
    const Settings settings = LoadAccount(Account::IdAndPassword);
    std::string callBack = settings.SMSCallBack;
    if (auto given = c.args.Text("--callback")) {
        try {
            callBack = Utf8ToCp949(*given);
        } catch (const EncodingError& e) {
            return c.Usage(std::string("--callback: ") + e.what());
        }
    }
    if (!sms::CallBackLongEnough(callBack)) {
        PrintMessage(c, sms::msg::NoCallBack().text);
        throw CommandFailure(
            kSettings, "no reply number of at least 7 characters (--callback, or the reply-number window)");
    }
    std::error_code ec;
    if (!std::filesystem::is_regular_file(file, ec)) {
        PrintMessage(c, sms::msg::NoFile().text);
        throw CommandFailure(kFailed, "no file at " + file);
    }
    ReadAndCheck(c, file);
    const std::string authority = LoadEndpoints(c.args).Host(net::Endpoint::SmsGatewayHost).Authority();
    // The summary and the one question are of the bytes that go, read for the upload.
    const bool ask = !c.args.Flag("--yes");
    auto beforeUpload = [&](std::string_view bytes) {
        const sms::SmsSummary summary = sms::SummarizeSmsFile(bytes);
        PrintSummary(c, summary);
        return !ask || Confirm(sms::msg::ConfirmSummary(summary).text);
    };

    sms::UploadInput input;
    input.userId = settings.ID;
    input.userPw = settings.PW;
    input.callBack = callBack;
    input.filePath = std::filesystem::absolute(file).string();
    using namespace std::chrono;
    input.today = year_month_day{floor<days>(LocalNow())};
    net::HttpClient http;
    http.SetUserAgent(std::string(kUserAgent));
    http.SetReadTimeout(kUploadReadTimeout);
    net::HttpSmsGateway gateway(http, [&] { return authority; });
    using Result = sms::SmsSendOutcome::Result;
    const auto out = sms::SendSmsFile(gateway, std::move(input), settings.FaxFileDelete, {}, beforeUpload);
    switch (out.result) {
        case Result::Declined:
            throw CommandFailure(kNotConfirmed, "not confirmed; nothing sent");
        case Result::Unreadable:
            try {
                std::rethrow_exception(out.readError);
            } catch (const std::exception& e) {
                if (!IsExpectedFailure(e)) throw;  // a fault of ours: named as one by main
                throw CommandFailure(kFailed, sms::msg::SendFailed().text + "\n" + e.what());
            }
        case Result::Transport:
            throw CommandFailure(kConnection, sms::msg::SendFailed().text + "\n" + out.failure);
        case Result::Refused:
            throw CommandFailure(kRefused, sms::msg::SendFailed().text + "\nthe gateway " + authority +
                                               " did not take the batch " + file);
        case Result::Sent:
            break;
    }
    if (!out.deleteFailure.empty())
        PrintFailure("sms", "sent, but " + file + " could not be deleted: " + out.deleteFailure);
    PrintMessage(c, sms::msg::Sent().text);
    return kDone;
}

int Callbacks(const CommandLine& line, const Parsed& args) {
    const Context c(line, args);
    const Settings settings = LoadStoredSettings();
    const std::string authority = LoadEndpoints(c.args).Host(net::Endpoint::FaxLinkageHost).Authority();
    auto log = [&](const std::string& text) {
        try {
            sms::WriteLog(c.workDir, sms::kCallbackLogPrefix, text);
        } catch (const FileError& e) {
            PrintFailure("sms", std::string("cannot write the activity log: ") + e.what());
        }
    };
    sms::CallbackAnswer answer;
    try {
        net::HttpClient http;
        http.SetReadTimeout(kListReadTimeout);
        answer = net::FetchCallbackNumbers(http, authority, settings.SMSID);
    } catch (const std::exception& e) {
        if (!IsExpectedFailure(e)) throw;  // a fault of ours: named as one by main
        std::string text;
        try {
            text = Utf8ToCp949(e.what());
        } catch (const EncodingError&) {
            text = e.what();
        }
        log(sms::LogTextFetchFailed(text));
        throw CommandFailure(kConnection, sms::msg::CallbackConnectionError().text + "\n" + e.what());
    }
    if (answer.kind == sms::CallbackAnswer::Kind::Error) {
        log(sms::LogTextServiceError(answer.error));
        throw CommandFailure(
            kRefused, sms::msg::CallbackServiceError().text + "\n" + Cp949ToUtf8ForDisplay(answer.error));
    }
    for (const auto& row : sms::CallbackRows(answer.lines)) {
        PrintData(c, row, Breaks::Escaped);
        WriteBytes(stdout, "\n");
    }
    return kDone;
}

Command Make(const char* name, const char* summary, std::vector<Option> options, Positional positional,
             int (*run)(const CommandLine&, const Parsed&)) {
    CommandLine line;
    line.name = name;
    line.summary = summary;
    line.options = std::move(options);
    line.positional = std::move(positional);
    return Command{line, run};
}

}  // namespace

std::vector<Command> SmsCommands() {
    const Option workdir = WorkdirOption(), endpoints = EndpointsOption(), cp949 = Cp949Option();
    const Positional file{"FILE", 1, 1, "the SMS file (name, number and text, tab-separated, per line)"};
    return {
        Make("sms check",
             "Prints the preview lines of an SMS file and its summary (on standard error), or the SMS page's "
             "message for a file that is not one.",
             {cp949}, file, Check),
        Make(
            "sms send",
            "Checks an SMS file as the SMS page does, prints its summary, asks (the recipients and the short "
            "and long messages), and uploads it to the SMS gateway.",
            {workdir,
             endpoints,
             {"--callback", Option::Kind::Text, "NUMBER", "the reply number (default the stored one)"},
             YesOption(),
             cp949},
            file, Send),
        Make("sms callbacks", "Prints the SMS account's reply numbers, one per line.",
             {workdir, endpoints, cp949}, {}, Callbacks),
    };
}

}  // namespace orufax::cli

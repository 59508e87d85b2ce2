// orufax-cli reports: the report window's work without a window - fetch the mailbox,
// list the jobs, show a job's destinations, merge a report, look a job up live, resend.
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <iostream>
#include <string>
#include <thread>

#include "cli/command_setup.h"
#include "cli/commands.h"
#include "cli/exit_codes.h"
#include "cli/options.h"
#include "cli/printable.h"
#include "cli/sheet_pdf.h"
#include "client/core/atomic_file.h"
#include "client/core/codec.h"
#include "client/core/errors.h"
#include "client/core/job_register.h"
#include "client/core/local_clock.h"
#include "client/core/settings.h"
#include "client/core/working_folder.h"
#include "client/reports/delivery_sheet.h"
#include "client/reports/failure_watch.h"
#include "client/reports/job_list.h"
#include "client/reports/live_report.h"
#include "client/reports/report_detail.h"
#include "client/reports/report_fetch.h"
#include "client/reports/report_merge.h"
#include "client/reports/report_messages.h"
#include "client/reports/resend.h"
#include "client/reports/sheet_paint.h"
#include "client/reports/watch_settings.h"
#include "client/reports/web_session.h"
#include "client/shell/startup.h"
#include "client/submit/upload.h"
#include "platform/endpoints.h"
#include "platform/fax_web_session.h"
#include "platform/ftp_client.h"
#include "platform/ftp_list.h"
#include "platform/ftp_report_mailbox.h"
#include "platform/http_client.h"
#include "platform/reg_file_store.h"

namespace orufax::cli {

namespace {

using Context = WorkdirCommand;

// One field of a printed row (CP949): as its bytes with --cp949, else in UTF-8; either
// way with its control bytes shown escaped, so that only the tabs between fields and the
// line end are the row's own.
std::string Out(const Context& c, const std::string& text) {
    // With --cp949 the bytes are escaped as they stand, and every byte from 0x80 up is kept.
    // Otherwise the text is first turned to UTF-8, so C1 controls are escaped too.
    return c.cp949 ? Printable(text, Breaks::Escaped, false)
                   : Printable(Cp949ToUtf8ForDisplay(text), Breaks::Escaped, true);
}

void PrintRows(const Context& c, const std::vector<reports::DetailRow>& rows) {
    // Five tab-separated fields per destination: number, name, fax number, completion time and
    // status.
    for (const auto& r : rows)
        WriteBytes(stdout, Out(c, r.number) + "\t" + Out(c, r.name) + "\t" + Out(c, r.faxNumber) + "\t" +
                               Out(c, r.completionTime) + "\t" + Out(c, r.status) + "\n");
}

int Fetch(const CommandLine& line, const Parsed& args) {
    // Context resolves --workdir when it is built, so a default folder that cannot be found fails
    // the command before any account or network work.
    const Context c(line, args);
    const Settings settings = LoadAccount(Account::IdAndPassword);
    const net::Endpoints endpoints = LoadEndpoints(c.args);
    const auto today = net::LocalToday();
    net::FtpReportMailbox mailbox(endpoints, settings, today);
    reports::FetchHooks hooks;
    // Progress texts go to standard error, so standard output holds only the final counts line.
    hooks.status = [](const std::string& text) { std::fprintf(stderr, "%s\n", text.c_str()); };
    const auto registerPath = RegisterPath(c.workDir, settings.ID);
    // ReportUpdate does the whole fetch (list, download, merge into the register, delete), and out
    // holds its counts and failures.
    const auto out = reports::ReportUpdate(mailbox, c.workDir, registerPath, today, hooks);
    // A failed login ends the command before any counts are printed, with kConnection (4).
    if (!out.connected)
        throw CommandFailure(kConnection, "cannot log in to the report mailbox: " + out.failure);
    // Listing lines with unusable names, and files another run already took, are only warnings;
    // the fetch goes on.
    for (const auto& r : out.refused)
        WriteBytes(stderr, "skipped a listing line with unusable names: " +
                               Printable(Cp949ToUtf8ForDisplay(r), Breaks::Escaped) + "\n");
    for (const auto& g : out.gone)
        WriteBytes(stderr, "mailbox file " + Printable(Cp949ToUtf8ForDisplay(g), Breaks::Escaped) +
                               " was already fetched and removed by another run\n");
    // The counts are printed even when the fetch stopped early, so what was done is still told;
    // the early end then exits with kConnection.
    std::printf("listed %zu, downloaded %zu, merged %zu, deleted %zu\n", out.entries, out.downloaded.size(),
                out.merged.size(), out.deleted.size());
    if (!out.failure.empty()) throw CommandFailure(kConnection, "the fetch ended early: " + out.failure);
    return kDone;
}

int List(const CommandLine& line, const Parsed& args) {
    const Context c(line, args);
    std::string date;
    if (auto d = c.args.Text("--date")) {
        date = *d;
    } else {
        date = TodayText();
    }
    // --type always has a value because its fallback is all; all becomes the empty type, which
    // lists every type.
    std::string type = *c.args.Text("--type");
    if (type == "all") type.clear();
    const Settings settings = LoadAccount(Account::IdAndPassword);
    const auto reg = RegisterPath(c.workDir, settings.ID);
    EnsureRegister(reg);
    for (const auto& row : reports::JobListRows(ReadFileBytes(reg), date, type)) {
        std::string line;
        // Cells are joined by tabs, each escaped by Out, so a tab inside a cell cannot split the
        // row.
        for (std::size_t k = 0; k < row.cells.size(); ++k) line += (k ? "\t" : "") + Out(c, row.cells[k]);
        WriteBytes(stdout, line + "\n");
    }
    return kDone;
}

int Detail(const CommandLine& line, const Parsed& args) {
    const Context c(line, args);
    // Arguments()[0] exists because JOB is declared as exactly one positional.
    const std::string job = c.args.Arguments()[0];
    // An unusable job number is a usage error, with its text shown escaped.
    if (!reports::IsUsableServiceName(job))
        return c.Usage("\"" + Printable(job, Breaks::Escaped) + "\" is not a job number");
    // In the order of the view's words.
    constexpr reports::DetailView kViews[] = {reports::DetailView::All, reports::DetailView::Delivered,
                                              reports::DetailView::Failed};
    // Choice gives the index of the word in view's choices (all, success, failure), so kViews must
    // keep that order.
    const reports::DetailView v = kViews[c.args.Choice("--view")];
    PrintRows(c, reports::ReportDetailView(c.workDir, job, v));
    return kDone;
}

int Merge(const CommandLine& line, const Parsed& args) {
    const Context c(line, args);
    const std::string job = c.args.Arguments()[0];
    if (!reports::IsUsableServiceName(job))
        return c.Usage("\"" + Printable(job, Breaks::Escaped) + "\" is not a job number");
    const Settings settings = LoadAccount(Account::IdAndPassword);
    const auto report = reports::ReportFilePath(c.workDir, job);
    std::error_code ec;
    // An error while checking also counts as no file, since exists returns false with ec set.
    if (!std::filesystem::exists(report, ec))
        throw CommandFailure(kFailed, "no report file " + report.string());
    // An already merged report prints unchanged and still exits with kDone.
    const bool changed = reports::ReportAdd(RegisterPath(c.workDir, settings.ID), report, job);
    std::printf("%s\n", changed ? "merged" : "unchanged");
    return kDone;
}

// Logs in to the web host; on failure says so on standard error with its cause.
bool LogIn(net::FaxWebSession& session, const std::string& webHost, const Settings& settings) {
    if (session.Login(webHost, settings.ID, settings.PW)) return true;
    PrintFailure("reports", reports::msg::ConnectFailed().text + "\nlogin to the web host " + webHost +
                                " failed: " + session.login_failure());
    return false;
}

int Live(const CommandLine& line, const Parsed& args) {
    const Context c(line, args);
    // Only the file name is kept, so a path such as Temp/x.csv is looked up as x.csv.
    const std::string name = std::filesystem::path(c.args.Arguments()[0]).filename().string();
    const Settings settings = LoadAccount(Account::IdAndPassword);
    const net::Endpoints endpoints = LoadEndpoints(c.args);
    net::HttpClient http;
    net::FaxWebSession session(http);
    const std::string webHost = endpoints.Host(net::Endpoint::FaxWebHost).Authority();
    LogIn(session, webHost, settings);  // the report is asked for all the same, as the window does
    net::FtpSubmissionNames submitHost(net::SubmitHostOptions(endpoints, settings));
    net::FaxWebRequests web(session, [&] { return webHost; });
    using Result = reports::LiveReportOutcome::Result;
    const auto out = reports::LookUpLiveReport(submitHost, web, c.workDir, name,
                                               [](const char* text) { std::fprintf(stderr, "%s\n", text); });
    // NotConnected gives kConnection, NoJobNumber gives kFailed, and NotStored rethrows the stored
    // failure for main to report; only Shown goes on.
    switch (out.result) {
        case Result::NotConnected:
            throw CommandFailure(kConnection, reports::msg::LiveConnectFailed().text +
                                                  "\nlooking up the job number of " + name + ": " +
                                                  out.failure);
        case Result::NoJobNumber:
            throw CommandFailure(kFailed, reports::msg::LiveJobNotFound().text);
        case Result::NotStored:
            std::rethrow_exception(out.notStored);
        case Result::Shown:
            break;
    }
    // A stale report is still shown: the warning goes to standard error, while the job number and
    // rows go to standard output.
    if (!out.fresh)
        PrintFailure("reports", "the live report of job " + out.job +
                                    " could not be had; the stored report is shown\n" + out.failure);
    std::printf("%s\n", out.job.c_str());
    PrintRows(c, reports::ReportDetailView(c.workDir, out.job, reports::DetailView::All));
    return kDone;
}

int Resend(const CommandLine& line, const Parsed& args) {
    const Context c(line, args);
    const std::string job = c.args.Arguments()[0];
    if (!reports::IsUsableServiceName(job))
        return c.Usage("\"" + Printable(job, Breaks::Escaped) + "\" is not a job number");
    const Settings settings = LoadAccount(Account::IdAndPassword);
    const net::Endpoints endpoints = LoadEndpoints(c.args);
    const auto reg = RegisterPath(c.workDir, settings.ID);
    EnsureRegister(reg);
    // The failed count of the job's line, as the list shows it.
    std::string failed;
    // The first register row whose eighth cell is the job supplies its fifth cell, the failed
    // count. An empty result means the register has no line for that job.
    for (const auto& row : reports::JobListRows(ReadFileBytes(reg), "", ""))
        if (row.cells[7] == job) {
            failed = row.cells[4];
            break;
        }
    if (failed.empty())
        throw CommandFailure(kFailed, "the job register " + reg.string() + " has no line for job " + job);
    // Not confirmed: nothing more is said, as the window says nothing on "아니오".
    if (!c.args.Flag("--yes") && !Confirm(reports::msg::ConfirmResend().text)) return kNotConfirmed;
    net::HttpClient http;
    net::FaxWebSession session(http);
    const std::string webHost = endpoints.Host(net::Endpoint::FaxWebHost).Authority();
    // Unlike live, a failed login here stops the command with kConnection.
    if (!session.Login(webHost, settings.ID, settings.PW))
        throw CommandFailure(kConnection, reports::msg::NotLoggedIn().text + "\nlogin to the web host " +
                                              webHost + " failed: " + session.login_failure());
    net::FaxWebRequests web(session, [&] { return webHost; });
    using Result = reports::ResendOutcome::Result;
    const auto out = reports::ResendFailedDestinations(web, {job, failed, reg, LocalNow});
    // Accepted prints the confirmation and the new register line, and NotRecorded falls through to
    // the code below; every other result throws.
    switch (out.result) {
        case Result::NotLoggedIn:
            throw CommandFailure(kConnection, reports::msg::NotLoggedIn().text + "\nthe web host " + webHost +
                                                  " did not keep the login's session");
        case Result::Already:
            throw CommandFailure(kFailed, reports::msg::AlreadyResent().text);
        case Result::Limit:
            throw CommandFailure(kFailed, reports::msg::ResendLimit().text);
        case Result::Failed:
            // answered tells a request that failed on the way (kConnection) from a reply without a
            // usable new job number (kFailed).
            if (!out.answered)
                throw CommandFailure(kConnection, reports::msg::ResendFailed().text + "\nthe resend of job " +
                                                      job + " on the web host " + webHost +
                                                      " failed: " + out.failure);
            throw CommandFailure(kFailed, reports::msg::ResendFailed().text + "\nthe web host " + webHost +
                                              " answered the resend of job " + job +
                                              " without a usable new job number");
        case Result::NotRecorded:
            break;
        case Result::Accepted:
            std::printf("%s\n%s\n", reports::msg::ResendAccepted(out.newJob).text.c_str(),
                        out.line.ToText().c_str());
            return kDone;
    }
    // The service has the new job; a second resend would be refused. The user must learn
    // its number and the line the register lacks.
    std::string why;
    try {
        // Rethrowing is how the stored exception's text is reached; an expected failure's message
        // becomes part of the final message.
        std::rethrow_exception(out.notWritten);
    } catch (const std::exception& e) {
        if (!IsExpectedFailure(e)) throw;  // a fault of ours: named as one by main
        why = e.what();
    }
    // The new job number is written and flushed first, so a script reading standard output gets it
    // even though the command then fails with kNotRecorded (7).
    std::printf("%s\n", out.newJob.c_str());
    std::fflush(stdout);
    throw CommandFailure(kNotRecorded,
                         reports::ResendNotRecordedText(out.newJob) + why + "\nthe resend of job " + job +
                             " was accepted as job " + out.newJob +
                             ", but its line could not be added to the job register " + reg.string() + ": " +
                             out.line.ToText() + "\ndo not resend job " + job + " again");
}

int Sheet(const CommandLine& line, const Parsed& args) {
    const Context c(line, args);
    reports::SheetQuery q;
    const auto date = c.args.Text("--date"), from = c.args.Text("--from"), to = c.args.Text("--to");
    if (date) {
        // --date may be a day or a month, as the second argument allows, while the period ends
        // take whole days only.
        if (!reports::IsSheetDate(*date, true)) return c.Usage("--date must be YYYY/MM/DD or YYYY/MM");
        q.date = *date;
    } else if (from) {
        // *to is read whenever --from is given, relying on the together rule that ReportsCommands
        // sets on this command.
        if (!reports::IsSheetDate(*from, false) || !reports::IsSheetDate(*to, false))
            return c.Usage("--from and --to must be YYYY/MM/DD");
        // The ends are compared as text, which follows date order for the YYYY/MM/DD form checked
        // just above.
        if (*from > *to) return c.Usage("--from must not be after --to");
        q.from = *from;
        q.to = *to;
    } else {
        q.date = TodayText();
    }
    std::string type = c.args.Text("--type").value_or("all");
    if (type == "all") type.clear();
    // Any code of two uppercase ASCII letters is taken, not only the listed ones: WP passes, while
    // wp or W is a usage error.
    if (!type.empty() && (type.size() != 2 || !std::isupper(static_cast<unsigned char>(type[0])) ||
                          !std::isupper(static_cast<unsigned char>(type[1]))))
        return c.Usage("--type must be all or a two-letter type code (WP, JH, JS, CH, ...)");
    q.typeCode = type;
    q.failedOnly = c.args.Flag("--failed-only");
    // Index 0 of --format's choices is csv, so anything else writes a PDF. Both --format and --out
    // are required, so *out has a value.
    const bool csv = c.args.Choice("--format") == 0;
    const auto out = c.args.Text("--out");

    // The register is the account's; the sheet needs no password.
    const Settings settings = LoadAccount(Account::IdOnly);

    const auto registerFile = RegisterPath(c.workDir, settings.ID);
    reports::SheetTotals all;
    if (csv) {
        // CSV is written straight to the file; for PDF the sheet is read first and given a heading
        // of account, period, type and the failed-only mark.
        all = reports::ExportSheetCsv(*out, c.workDir, registerFile, q).all;
    } else {
        const auto sheet = reports::ReadSheet(c.workDir, registerFile, q);
        all = sheet.all;
        reports::SheetHeading heading;
        heading.account = settings.ID;
        heading.period = reports::SheetPeriodText(q);
        heading.type = reports::SheetTypeText(q);
        heading.failedOnly = q.failedOnly;
        WriteSheetPdfFile(*out, sheet, heading);
    }
    // Either format prints the totals of every job in the query on standard output.
    std::printf("jobs %zu, destinations %zu, delivered %zu, failed %zu, waiting %zu\n", all.jobs,
                all.destinations, all.delivered, all.failed, all.waiting);
    return kDone;
}

// The stored values of the watch; a store that cannot be read gives their defaults, as it
// does to the window's watch.
reports::WatchSettings StoredWatchSettings() {
    RegFileStore store(DefaultRegistryPath());
    return reports::ReadWatchSettings(store);
}

int Watch(const CommandLine& line, const Parsed& args) {
    const Context c(line, args);
    const bool once = c.args.Flag("--once");
    const Settings settings = LoadAccount(Account::IdAndPassword);
    const net::Endpoints endpoints = LoadEndpoints(c.args);
    // Only a watch that runs on and takes its interval from the store needs a stored value other
    // than 0; --once or --interval each make the stored one irrelevant.
    if (!once && !c.args.Given("--interval") && StoredWatchSettings().minutes == 0)
        return c.Usage("the stored watch interval is 0 (off): give --interval MINUTES or --once");
    const auto registerPath = RegisterPath(c.workDir, settings.ID);
    const auto recordPath = reports::AnnouncedPath(c.workDir, settings.ID);
    for (;;) {
        // Read at every round: `configure --watch` or the window's menu may change them meanwhile.
        const reports::WatchSettings stored = StoredWatchSettings();
        const auto today = net::LocalToday();
        // A new mailbox is made each round with that round's date.
        net::FtpReportMailbox mailbox(endpoints, settings, today);
        const reports::WatchRoundOutcome out = reports::RunWatchRound(mailbox, {c.workDir,
                                                                                registerPath,
                                                                                recordPath,
                                                                                today,
                                                                                LocalNow,
                                                                                stored.lateHours,
                                                                                submit::kSubmissionLockWait,
                                                                                {}});
        for (const auto& row : reports::WatchRows(out.found)) {
            std::string text;
            for (std::size_t k = 0; k < row.size(); ++k) text += (k ? "\t" : "") + Out(c, row[k]);
            WriteBytes(stdout, text + "\n");
        }
        // Flushed each round, so a reader of a long-running watch sees rows as they come.
        std::fflush(stdout);
        std::string problem;
        Exit code = kDone;
        // Only the first of busy, no login and early end is told. A failed announcement is
        // appended after it, and its kFailed (1) replaces that code: busy plus a failed
        // announcement exits 1 with both lines.
        if (out.sendRunning) {
            problem =
                "a send kept the working folder " + c.workDir.string() + " busy; the round was left out";
            code = kBusy;
        } else if (!out.fetch.connected) {
            problem = "cannot log in to the report mailbox: " + out.fetch.failure;
            code = kConnection;
        } else if (!out.fetch.failure.empty()) {
            problem = "the fetch ended early: " + out.fetch.failure;
            code = kConnection;
        }
        if (!out.failure.empty()) {
            problem += (problem.empty() ? "" : "\n") + std::string("nothing was announced: ") + out.failure;
            code = kFailed;
        }
        if (once) {
            // With --once the round's code is the exit code, and a clean round returns kDone.
            if (code != kDone) throw CommandFailure(code, problem);
            return kDone;
        }
        // A watch that runs on tells what went wrong and tries again at the next round.
        if (!problem.empty()) PrintFailure("reports", problem);
        // A given --interval is at least 1. A stored value that became 0 after the start check
        // falls back to kDefaultWatchMinutes.
        const int minutes = c.args.Given("--interval") ? c.args.Number("--interval") : stored.minutes;
        std::this_thread::sleep_for(
            std::chrono::minutes(minutes > 0 ? minutes : reports::kDefaultWatchMinutes));
    }
}

}  // namespace

std::vector<Command> ReportsCommands() {
    using Kind = Option::Kind;
    const Option workdir = WorkdirOption(), endpoints = EndpointsOption(), cp949 = Cp949Option(),
                 yes = YesOption();
    const Positional job{"JOB", 1, 1, "the job number"};
    Option listType{"--type", Kind::Choice, "", "the jobs of one type only"};
    // The list's types are a fixed choice, while sheet's --type is free text that Sheet checks
    // itself.
    listType.choices = {"all", "WP", "JH", "JS", "CH"};
    listType.fallback = "all";
    Option view{"--view", Kind::Choice, "", "all destinations, the delivered or the failed ones"};
    view.choices = {"all", "success", "failure"};
    view.fallback = "all";
    Option sheetType{"--type", Kind::Text, "all|WP|JH|...",
                     "the jobs of one type only (a two-letter type code)"};
    sheetType.fallback = "all";
    Option format{"--format", Kind::Choice, "", "the kind of file to write"};
    format.choices = {"csv", "pdf"};
    format.required = true;
    Option out{"--out", Kind::Text, "FILE", "the file to write"};
    out.required = true;

    auto command = [](const char* name, const char* summary, std::vector<Option> options,
                      Positional positional, int (*run)(const CommandLine&, const Parsed&)) {
        CommandLine line;
        line.name = name;
        line.summary = summary;
        line.options = std::move(options);
        line.positional = std::move(positional);
        return Command{line, run};
    };
    std::vector<Command> commands = {
        command("reports fetch",
                "Lists the report mailbox, downloads what is missing or changed, merges it into the register "
                "and deletes mailbox files ten days old or older.",
                {workdir, endpoints}, {}, Fetch),
        command("reports list", "Prints the job list's rows, tab-separated.",
                {workdir,
                 {"--date", Kind::Text, "YYYY/MM[/DD]", "the day or month (default today)"},
                 listType,
                 cp949},
                {}, List),
        command("reports detail", "Prints a job's destination rows, tab-separated.", {workdir, view, cp949},
                job, Detail),
        command("reports merge", "Merges a report already in DIR/Report and prints merged or unchanged.",
                {workdir}, job, Merge),
        command("reports live",
                "Looks a waiting submission file's job up on the submission host and prints its destination "
                "rows.",
                {workdir, endpoints, cp949}, {"FILE.csv", 1, 1, "the submission file"}, Live),
        command(
            "reports resend",
            "Asks the web host to resend the job's failed destinations and adds the new job's register line.",
            {workdir, endpoints, yes}, job, Resend),
        command("reports sheet", "Writes the delivery sheet of a day (default today), a month or a period.",
                {workdir,
                 {"--date", Kind::Text, "YYYY/MM[/DD]", "the day or month"},
                 {"--from", Kind::Text, "YYYY/MM/DD", "the first day of the period"},
                 {"--to", Kind::Text, "YYYY/MM/DD", "the last day of the period"},
                 sheetType,
                 {"--failed-only", Kind::Flag, "", "only the destinations that were not delivered"},
                 format,
                 out},
                {}, Sheet),
    };
    // The rules are set while sheet is still the last element; appending watch afterwards may move
    // the vector's elements, so sheet is not used after that.
    CommandLine& sheet = commands.back().line;
    // --date excludes the --from/--to pair, and together ties --from to --to, which Sheet relies
    // on when it reads *to.
    sheet.exclusive = {{{"--date"}, {"--from", "--to"}}};
    sheet.together = {{"--from", "--to"}};
    Option interval{"--interval", Kind::Number, "MINUTES",
                    "minutes between rounds (default: the stored value, else 10)"};
    // The range keeps a given interval between 1 and kMaxWatchMinutes, so a given value never
    // reaches the fallback for 0 in Watch.
    interval.low = 1;
    interval.high = reports::kMaxWatchMinutes;
    CommandLine& watch =
        commands
            .emplace_back(command(
                "reports watch",
                "Fetches the reports as fetch does, prints each destination that failed and each job whose "
                "report "
                "is late, once across runs, tab-separated, then waits for the next round.",
                {workdir, endpoints, interval, {"--once", Kind::Flag, "", "one round, then exit"}, cp949}, {},
                Watch))
            .line;
    watch.notes = {
        "A row: job number, send time, type name, destination name, fax number, state text;",
        "a late job: its submission file name, send time, type name, two empty fields, 결과 지연."};
    return commands;
}

}  // namespace orufax::cli

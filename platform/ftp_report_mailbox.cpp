#include "platform/ftp_report_mailbox.h"

namespace orufax::net {

FtpReportMailbox::FtpReportMailbox(const Endpoints& endpoints, const Settings& settings,
                                   std::chrono::year_month_day today)
    : today_(today) {
    FtpOptions o;
    const HostPort hp = endpoints.Host(Endpoint::FaxReportHost);
    o.host = hp.host;
    o.port = hp.port;
    o.user = settings.ID;
    o.password = settings.PW;
    o.passive = settings.PassiveReport;
    o.read_timeout = std::chrono::milliseconds(15000);
    client_.SetOptions(o);
}

void FtpReportMailbox::Connect() { client_.Connect(); }

std::vector<reports::MailboxListing> FtpReportMailbox::List() {
    std::vector<reports::MailboxListing> out;
    for (auto& line : client_.ListLines("*")) {
        if (line.empty()) continue;  // a blank line of the answer names no entry
        const FtpListEntry e = ParseFtpListLine(line, today_);
        out.push_back({std::move(line), e.size, e.date});
    }
    return out;
}

// Two fetches may run at once (the window and orufax-cli, two computers of one account):
// a file that the other run removed first fails with the server's refusal. Whether that
// is what happened is asked of the mailbox itself, as the refusal's text is the server's.
bool FtpReportMailbox::StillThere(const std::string& name) {
    try {
        for (const auto& listed : client_.NameList(name))
            if (listed == name) return true;
        return false;
    } catch (const NetError& e) {
        // A name list of a missing file is refused by some servers, empty on others.
        if (e.kind() == NetErrorKind::Remote) return false;
        throw;
    }
}

void FtpReportMailbox::Retrieve(const std::string& name, const std::filesystem::path& local) {
    try {
        client_.Retrieve(name, local);
    } catch (const NetError& e) {
        if (e.kind() != NetErrorKind::Remote || StillThere(name)) throw;
        throw reports::MailboxFileGone("다른 리포트 받기가 이미 처리한 리포트입니다.",
                                       "mailbox file " + name + " was removed by another fetch meanwhile");
    }
}

void FtpReportMailbox::Delete(const std::string& name) {
    try {
        client_.Delete(name);
    } catch (const NetError& e) {
        if (e.kind() != NetErrorKind::Remote || StillThere(name)) throw;
        // Removed by another fetch after it merged the report: done all the same.
    }
}

void FtpReportMailbox::Disconnect() { client_.Disconnect(); }

}  // namespace orufax::net

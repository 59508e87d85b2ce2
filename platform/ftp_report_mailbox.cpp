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

void FtpReportMailbox::Retrieve(const std::string& name, const std::filesystem::path& local) {
    client_.Retrieve(name, local);
}

void FtpReportMailbox::Delete(const std::string& name) { client_.Delete(name); }

void FtpReportMailbox::Disconnect() { client_.Disconnect(); }

}  // namespace orufax::net

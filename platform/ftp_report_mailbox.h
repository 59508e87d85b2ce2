#pragma once
// The fax service's report mailbox, reached with the FTP client.
#include <chrono>

#include "client/core/settings.h"
#include "client/reports/report_fetch.h"
#include "platform/endpoints.h"
#include "platform/ftp_client.h"

namespace orufax::net {

class FtpReportMailbox : public reports::ReportMailbox {
public:
    // Host `FaxReportHost`, user `ID`, password `PW`, passive per `PassiveReport`, read
    // time-out 15000 ms; the FTP client's deadline and limits (a report file at most
    // limits::kReportFileLimit). `today` is the date that listing lines without a year are read
    // against, the same date the run takes ages from.
    FtpReportMailbox(const Endpoints& endpoints, const Settings& settings, std::chrono::year_month_day today);

    void Connect() override;
    std::vector<reports::MailboxListing> List() override;
    void Retrieve(const std::string& name, const std::filesystem::path& local) override;
    void Delete(const std::string& name) override;
    void Disconnect() override;

private:
    bool StillThere(const std::string& name);

    FtpClient client_;
    std::chrono::year_month_day today_;
};

}  // namespace orufax::net

#pragma once
// The fax service's submission host, reached with the FTP client.
#include "client/core/settings.h"
#include "client/submit/upload.h"
#include "platform/endpoints.h"
#include "platform/ftp_client.h"

namespace orufax::net {

class FtpFaxUploader : public submit::FaxUploader {
public:
    // Host `FaxSubmitHost`, user `ID`, password `PW`, passive per `PassiveSend`, read
    // time-out 15000 ms.
    FtpFaxUploader(const Endpoints& endpoints, const Settings& settings);

    void Connect() override;
    void Upload(const std::filesystem::path& file, const std::string& remoteName,
                const std::function<bool(std::uint64_t, std::uint64_t)>& progress) override;
    void Disconnect() override;

private:
    FtpClient client_;
};

}  // namespace orufax::net

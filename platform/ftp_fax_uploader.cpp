/*
 * Sends fax files to the service's submission host through an FtpClient. The constructor fills the
 * client's options from the endpoints and settings, and the other methods pass straight through.
 */
#include "platform/ftp_fax_uploader.h"

namespace orufax::net {

FtpFaxUploader::FtpFaxUploader(const Endpoints& endpoints, const Settings& settings) {
    FtpOptions o;
    HostPort hp = endpoints.Host(Endpoint::FaxSubmitHost);
    o.host = hp.host;
    o.port = hp.port;
    o.user = settings.ID;
    o.password = settings.PW;
    o.passive = settings.PassiveSend;
    // A fixed read time-out; the deadline and limits keep FtpOptions' defaults.
    o.read_timeout = std::chrono::milliseconds(15000);
    client_.SetOptions(o);
}

void FtpFaxUploader::Connect() { client_.Connect(); }

void FtpFaxUploader::Upload(const std::filesystem::path& file, const std::string& remoteName,
                            const std::function<bool(std::uint64_t, std::uint64_t)>& progress) {
    client_.Store(file, remoteName, progress);
}

void FtpFaxUploader::Disconnect() { client_.Disconnect(); }

}  // namespace orufax::net

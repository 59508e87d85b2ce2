/*
 * Owns libcurl's easy handles, header lists and multipart bodies, and frees each one in its
 * destructor. Every easy handle starts, and restarts after Reset, with the same base options. Its
 * error buffer is read through ErrorText, which skips a text that NoteTransferGoesOn marked as
 * harmless.
 */
#include "platform/curl_handle.h"

#include <mutex>
#include <new>
#include <stdexcept>

#include "client/core/errors.h"
#include "platform/net_error.h"

namespace orufax::net {

void EnsureCurlGlobalInit() {
    static std::once_flag once;
    // If curl_global_init fails, the exception leaves the once_flag unset, so the next caller
    // tries again.
    std::call_once(once, [] {
        CURLcode rc = curl_global_init(CURL_GLOBAL_DEFAULT);
        if (rc != CURLE_OK)
            throw Error(netmsg::kConnect, std::string("libcurl could not start: ") + curl_easy_strerror(rc));
    });
}

CurlEasy::CurlEasy() {
    EnsureCurlGlobalInit();
    handle_ = curl_easy_init();
    // A handle libcurl cannot create is reported as an allocation failure.
    if (!handle_) throw std::bad_alloc();
    ApplyBaseOptions();
}

CurlEasy::~CurlEasy() { curl_easy_cleanup(handle_); }

void CurlEasy::Reset() {
    // curl_easy_reset drops the error buffer and the no-signal and proxy options too, so they are
    // applied again.
    curl_easy_reset(handle_);
    error_[0] = '\0';
    ApplyBaseOptions();
}

void CurlEasy::ApplyBaseOptions() {
    error_[0] = '\0';
    // A note from an earlier transfer must not hide this transfer's failure text.
    note_.clear();
    note_seen_ = false;
    Set(CURLOPT_ERRORBUFFER, error_.data());
    Set(CURLOPT_NOSIGNAL, 1L);
    // Without this libcurl would take http_proxy / ftp_proxy from the environment; a
    // proxy is used only when the settings name one.
    Set(CURLOPT_PROXY, "");
}

std::string CurlEasy::ErrorText(CURLcode code) const {
    // The buffer's text is used only when it is not the one noted while the transfer went on;
    // otherwise the generic text of the code is returned.
    if (error_[0] != '\0' && !(note_seen_ && note_ == error_.data())) {
        std::string text(error_.data());
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
        return text;
    }
    return curl_easy_strerror(code);
}

void CurlEasy::ThrowSetoptFailure(CURLoption option, CURLcode rc) const {
    // Every option we set is one this libcurl knows: a refusal is a fault of ours.
    throw std::logic_error("libcurl refused option " + std::to_string(option) + ": " +
                           curl_easy_strerror(rc));
}

CurlSlist::~CurlSlist() { curl_slist_free_all(list_); }

void CurlSlist::Append(const std::string& line) {
    // On failure libcurl returns null and leaves the old list untouched, so list_ keeps it and the
    // destructor still frees it.
    curl_slist* grown = curl_slist_append(list_, line.c_str());
    if (!grown) throw std::bad_alloc();
    list_ = grown;
}

CurlMime::CurlMime(CURL* easy) {
    mime_ = curl_mime_init(easy);
    if (!mime_) throw std::bad_alloc();
}

CurlMime::~CurlMime() { curl_mime_free(mime_); }

}  // namespace orufax::net

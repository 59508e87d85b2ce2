#pragma once
// Owners of libcurl objects. Each object has exactly one owner that frees it; every easy
// handle carries its own error buffer and never uses signals (the transfers run on
// worker threads, where a SIGALRM-based resolver time-out would be unsafe).
#include <curl/curl.h>

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace orufax::net {

// curl_global_init exactly once per process, from whichever thread comes first.
void EnsureCurlGlobalInit();

class CurlEasy {
public:
    CurlEasy();
    ~CurlEasy();
    CurlEasy(const CurlEasy&) = delete;
    CurlEasy& operator=(const CurlEasy&) = delete;

    CURL* get() const { return handle_; }
    // Clears every option but keeps the open connections (FTP reuses its login) and puts
    // back the options that every handle must carry.
    void Reset();
    // What libcurl says about the failure `code` of the last transfer: the text of its
    // error buffer when that was written by the failure, else the generic text of `code`.
    // libcurl keeps only the first text of a transfer, and some steps that go on normally
    // write one (active mode does, every time), which would then stand for any later
    // failure; such a text is recognised by NoteTransferGoesOn() and left out.
    std::string ErrorText(CURLcode code) const;
    // Called from the transfer's callbacks: whatever the error buffer holds now did not end
    // the transfer.
    void NoteTransferGoesOn() {
        if (error_[0] != '\0' && !note_seen_) {
            note_.assign(error_.data());
            note_seen_ = true;
        }
    }

    template <typename T>
    void Set(CURLoption option, T value) {
        CURLcode rc = curl_easy_setopt(handle_, option, value);
        if (rc != CURLE_OK) ThrowSetoptFailure(option, rc);
    }

private:
    void ApplyBaseOptions();
    [[noreturn]] void ThrowSetoptFailure(CURLoption option, CURLcode rc) const;

    CURL* handle_ = nullptr;
    std::array<char, CURL_ERROR_SIZE> error_{};
    std::string note_;  // a text of the error buffer written while the transfer went on
    bool note_seen_ = false;
};

// A curl_slist built from strings (headers, FTP commands); freed with its owner.
class CurlSlist {
public:
    CurlSlist() = default;
    ~CurlSlist();
    CurlSlist(const CurlSlist&) = delete;
    CurlSlist& operator=(const CurlSlist&) = delete;
    void Append(const std::string& line);
    curl_slist* get() const { return list_; }

private:
    curl_slist* list_ = nullptr;
};

// A multipart body for one easy handle.
class CurlMime {
public:
    explicit CurlMime(CURL* easy);
    ~CurlMime();
    CurlMime(const CurlMime&) = delete;
    CurlMime& operator=(const CurlMime&) = delete;
    curl_mime* get() const { return mime_; }

private:
    curl_mime* mime_ = nullptr;
};

}  // namespace orufax::net

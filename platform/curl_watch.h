#pragma once
// The progress callback that every transfer of the FTP and HTTP clients installs: it
// passes the figures to the caller's ProgressFn (which may cancel) and ends the transfer
// when nothing has come or gone for the read time-out: no byte of the transfer and, for
// FTP, no reply line on the control connection (NoteActivity). libcurl's own low-speed check works in
// whole seconds over a sliding average, so a stall after a fast start would only be seen
// several seconds late; this one measures the time since the last byte. Beside it stands
// the transfer's overall deadline, and the cancel flag of the blocking call that runs the
// transfer (closing a window, ending the program).
#include <chrono>
#include <cstdint>
#include <exception>

#include "platform/curl_handle.h"
#include "platform/transfer_progress.h"

namespace orufax::net {

class TransferWatch {
public:
    enum class Direction { Upload, Download };
    // A deadline of zero means none.
    TransferWatch(Direction direction, std::chrono::milliseconds read_timeout, const ProgressFn* progress,
                  std::chrono::milliseconds deadline = std::chrono::milliseconds(0))
        : direction_(direction), read_timeout_(read_timeout), deadline_(deadline), progress_(progress) {}

    // Installs the callback and libcurl's own coarse limits on `easy`. A read time-out
    // of zero means none.
    void Install(CurlEasy& easy);

    // Something other than transfer bytes showed the peer alive: an FTP reply line. A
    // reply read after libcurl wrote its error buffer also shows that the text did not end
    // the transfer (the progress callback cannot tell: libcurl calls it once more after a
    // failure).
    void NoteActivity() {
        last_activity_ = std::chrono::steady_clock::now();
        if (easy_) easy_->NoteTransferGoesOn();
    }

    bool timed_out() const { return timed_out_; }
    // The whole transfer took longer than its deadline (seen by the callback, or by
    // libcurl's own backstop, which ends the transfer as a time-out).
    bool deadline_passed() const {
        return deadline_hit_ ||
               (deadline_.count() > 0 && std::chrono::steady_clock::now() - start_ >= deadline_);
    }
    std::chrono::milliseconds deadline() const { return deadline_; }
    // An exception thrown by the caller's ProgressFn: it cannot pass through libcurl, so
    // the transfer is stopped and the client rethrows it after curl_easy_perform.
    void RethrowCallbackFailure() const {
        if (callback_failure_) std::rethrow_exception(callback_failure_);
    }
    bool cancelled() const { return cancelled_; }
    std::uint64_t bytes() const { return last_bytes_; }

private:
    static int Callback(void* self, curl_off_t dltotal, curl_off_t dlnow, curl_off_t ultotal,
                        curl_off_t ulnow);
    int OnProgress(curl_off_t dltotal, curl_off_t dlnow, curl_off_t ultotal, curl_off_t ulnow);

    Direction direction_;
    std::chrono::milliseconds read_timeout_;
    std::chrono::milliseconds deadline_;
    const ProgressFn* progress_;
    std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
    bool deadline_hit_ = false;
    CurlEasy* easy_ = nullptr;
    std::chrono::steady_clock::time_point last_activity_ = std::chrono::steady_clock::now();
    std::uint64_t last_bytes_ = 0;
    curl_off_t last_other_ = 0;
    bool timed_out_ = false;
    bool cancelled_ = false;
    std::exception_ptr callback_failure_;
};

// Whole seconds for libcurl options that take seconds, rounded up (0 stays 0).
long CeilSeconds(std::chrono::milliseconds ms);

}  // namespace orufax::net

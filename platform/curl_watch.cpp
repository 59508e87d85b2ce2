#include "platform/curl_watch.h"

namespace orufax::net {

long CeilSeconds(std::chrono::milliseconds ms) {
    if (ms.count() <= 0) return 0;
    return static_cast<long>((ms.count() + 999) / 1000);
}

void TransferWatch::Install(CurlEasy& easy) {
    last_activity_ = std::chrono::steady_clock::now();
    start_ = last_activity_;
    easy_ = &easy;
    easy.Set(CURLOPT_NOPROGRESS, 0L);
    easy.Set(CURLOPT_XFERINFOFUNCTION, &TransferWatch::Callback);
    easy.Set(CURLOPT_XFERINFODATA, static_cast<void*>(this));
    if (read_timeout_.count() > 0) {
        // Backstops for phases where the callback is not consulted.
        easy.Set(CURLOPT_LOW_SPEED_LIMIT, 1L);
        easy.Set(CURLOPT_LOW_SPEED_TIME, CeilSeconds(read_timeout_));
        easy.Set(CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(read_timeout_.count()));
    }
    if (deadline_.count() > 0) {
        // The callback ends the transfer at the deadline; libcurl's own limit, a little
        // later, covers steps where the callback is not called.
        easy.Set(CURLOPT_TIMEOUT_MS, static_cast<long>(deadline_.count() + 2000));
        if (read_timeout_.count() <= 0 || read_timeout_ > deadline_)
            easy.Set(CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(deadline_.count()));
    }
}

int TransferWatch::Callback(void* self, curl_off_t dltotal, curl_off_t dlnow, curl_off_t ultotal,
                            curl_off_t ulnow) {
    auto* watch = static_cast<TransferWatch*>(self);
    try {
        return watch->OnProgress(dltotal, dlnow, ultotal, ulnow);
    } catch (...) {
        watch->callback_failure_ = std::current_exception();
        return 1;
    }
}

int TransferWatch::OnProgress(curl_off_t dltotal, curl_off_t dlnow, curl_off_t ultotal, curl_off_t ulnow) {
    const auto now = std::chrono::steady_clock::now();
    const bool upload = direction_ == Direction::Upload;
    const auto done = static_cast<std::uint64_t>(upload ? ulnow : dlnow);
    const auto total = static_cast<std::uint64_t>(upload ? ultotal : dltotal);
    // Bytes in the other direction (a request body before a download, an answer after an
    // upload) also show that the peer is alive.
    const curl_off_t other = upload ? dlnow : ulnow;
    if (done != last_bytes_ || other != last_other_) {
        if (done != last_bytes_ && progress_ && *progress_ && !(*progress_)(done, total)) {
            cancelled_ = true;
            return 1;
        }
        last_bytes_ = done;
        last_other_ = other;
        last_activity_ = now;
    } else if (progress_ && *progress_ && !(*progress_)(done, total)) {
        // Called also while idle, so a cancel is seen even when nothing moves.
        cancelled_ = true;
        return 1;
    }
    if (ThreadCallCancelled()) {
        cancelled_ = true;
        return 1;
    }
    if (deadline_.count() > 0 && now - start_ > deadline_) {
        deadline_hit_ = true;
        return 1;
    }
    if (read_timeout_.count() > 0 && now - last_activity_ > read_timeout_) {
        timed_out_ = true;
        return 1;
    }
    return 0;
}

}  // namespace orufax::net

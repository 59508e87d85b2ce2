/*
 * Carries out blocking HTTP GET, form POST and multipart POST requests over libcurl, and keeps the
 * cookie store that requests may share. Each public request method takes the request mutex, builds
 * a fresh easy handle with its method's options and a Request description, then hands both to
 * Perform. Perform adds the common options (URL, protocols, headers, body limit, cookies, proxy,
 * transfer watch), runs the transfer and turns every failure or status outside 2xx into a
 * NetError. The body and header callbacks write into the HttpResponse that Perform returns. The
 * cookie store is a libcurl share handle that is attached to a request's handle only while that
 * request runs.
 */
#include "platform/http_client.h"

#include <array>
#include <cstdlib>

#include "client/core/textrules.h"
#include "platform/curl_errors.h"
#include "platform/curl_handle.h"
#include "platform/curl_watch.h"
#include "platform/net_safety.h"

namespace orufax::net {

namespace {

// Folds case for ASCII only: just 'A'..'Z' are lowered (plus 32), so bytes above 0x7F must match
// exactly; "location" equals "Location", and strings of different length never match.
bool EqualNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x + 32);
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y + 32);
        if (x != y) return false;
    }
    return true;
}

// Encodes byte by byte: letters, digits and "-._*" pass, a space becomes '+', and any other byte
// becomes '%' and two upper-case hex digits. For example "a&b c" gives "a%26b+c", and a byte 0xB0
// gives "%B0". The cast to unsigned char keeps bytes above 0x7F from turning negative before they
// are shifted and masked into kHex.
std::string FormEncode(std::string_view text) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (char c : text) {
        auto b = static_cast<unsigned char>(c);
        if ((b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9') || b == '-' ||
            b == '.' || b == '_' || b == '*') {
            out += c;
        } else if (b == ' ') {
            out += '+';
        } else {
            out += '%';
            out += kHex[b >> 4];
            out += kHex[b & 0x0F];
        }
    }
    return out;
}

// The body buffer, the most it may hold, and whether that limit stopped the transfer; Perform
// reads `over` to report TooLarge rather than a plain write failure.
struct BodySink {
    std::string* body;
    std::uint64_t limit;
    bool over = false;
};

// Write callback: a chunk is refused whole when it would take the body past the limit. With limit
// 1000, a body of 900 and a chunk of 200, 1100 > 1000 sets `over`. A failed allocation also
// returns 0 but leaves `over` false, so Perform classifies that failure from the libcurl code
// instead.
size_t AppendBody(char* data, size_t size, size_t count, void* user) {
    auto* sink = static_cast<BodySink*>(user);
    if (sink->body->size() + size * count > sink->limit) {
        sink->over = true;
        return 0;  // libcurl ends the transfer with a write error
    }
    try {
        sink->body->append(data, size * count);
    } catch (const std::bad_alloc&) {
        return 0;
    }
    return size * count;
}

size_t CollectHeader(char* data, size_t size, size_t count, void* user) {
    auto* response = static_cast<HttpResponse*>(user);
    std::string_view line(data, size * count);
    // A prefix test: rfind from position 0 matches only at the start.
    if (line.rfind("HTTP/", 0) == 0) {
        // A new status line (after "100 Continue", or a proxy's answer): only the headers
        // of the final answer count.
        response->headers.clear();
        return size * count;
    }
    auto colon = line.find(':');
    try {
        if (colon != std::string_view::npos)
            response->headers.emplace_back(Trim(line.substr(0, colon)), Trim(line.substr(colon + 1)));
    } catch (const std::bad_alloc&) {
        return 0;
    }
    return size * count;
}

// "#HttpOnly_" marks an HttpOnly cookie in libcurl's Netscape lines.
Cookie ParseCookieLine(std::string_view line) {
    // Splits a libcurl cookie line into its seven tab-separated fields: domain, subdomain flag,
    // path, secure flag, expiry, name and value. A line with fewer fields leaves the rest empty,
    // which reads as false flags and an expiry of 0.
    Cookie cookie;
    std::array<std::string, 7> fields;
    std::size_t field = 0;
    std::size_t start = 0;
    // Running to i == size closes the last field at the line's end.
    for (std::size_t i = 0; i <= line.size() && field < fields.size(); ++i) {
        // Only the first six tabs split, so a tab inside the value stays in the seventh field.
        if (i == line.size() || (line[i] == '\t' && field < fields.size() - 1)) {
            fields[field++] = std::string(line.substr(start, i - start));
            start = i + 1;
        }
    }
    std::string domain = fields[0];
    const std::string http_only = "#HttpOnly_";
    if (domain.rfind(http_only, 0) == 0) domain.erase(0, http_only.size());
    cookie.domain = domain;
    cookie.include_subdomains = fields[1] == "TRUE";
    cookie.path = fields[2];
    cookie.secure = fields[3] == "TRUE";
    // atoll yields 0 for an empty or non-numeric field, the same 0 that marks a session cookie.
    cookie.expires = std::atoll(fields[4].c_str());
    cookie.name = fields[5];
    cookie.value = fields[6];
    return cookie;
}

}  // namespace

// A linear search returning the first match, so a header sent more than once (such as Set-Cookie)
// yields only its first value.
std::optional<std::string> HttpResponse::Header(std::string_view name) const {
    for (const auto& [key, value] : headers)
        if (EqualNoCase(key, name)) return value;
    return std::nullopt;
}

std::string UrlForMessage(std::string_view url) {
    std::string_view rest = url;
    std::string scheme;
    auto sep = rest.find("://");
    if (sep != std::string_view::npos) {
        scheme = std::string(rest.substr(0, sep + 3));
        rest.remove_prefix(sep + 3);
    }
    auto end = rest.find_first_of("?#");
    if (end != std::string_view::npos) rest = rest.substr(0, end);
    auto slash = rest.find('/');
    // With no '/', substr(0, npos) searches the whole host part.
    auto at = rest.substr(0, slash).rfind('@');
    if (at != std::string_view::npos) rest.remove_prefix(at + 1);
    return Printable(scheme + std::string(rest));
}

// ---- CookieStore -------------------------------------------------------------------

struct CookieStore::Impl {
    CURLSH* share = nullptr;
    // One mutex per kind of shared data, indexed by curl_lock_data, so locking cookies never waits
    // on another kind.
    std::array<std::mutex, CURL_LOCK_DATA_LAST> locks;

    // The access kind is ignored: shared and single access both take the mutex exclusively.
    static void Lock(CURL*, curl_lock_data data, curl_lock_access, void* user) {
        static_cast<Impl*>(user)->locks[data].lock();
    }
    static void Unlock(CURL*, curl_lock_data data, void* user) {
        static_cast<Impl*>(user)->locks[data].unlock();
    }
};

// Global libcurl setup must come before the share handle is made. Only cookie data is shared, so
// each handle keeps its own connections. The user data points at the heap Impl, whose address
// stays fixed for the store's life.
CookieStore::CookieStore() : impl_(std::make_unique<Impl>()) {
    EnsureCurlGlobalInit();
    impl_->share = curl_share_init();
    if (!impl_->share) throw std::bad_alloc();
    curl_share_setopt(impl_->share, CURLSHOPT_LOCKFUNC, &Impl::Lock);
    curl_share_setopt(impl_->share, CURLSHOPT_UNLOCKFUNC, &Impl::Unlock);
    curl_share_setopt(impl_->share, CURLSHOPT_USERDATA, impl_.get());
    curl_share_setopt(impl_->share, CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE);
}

CookieStore::~CookieStore() { curl_share_cleanup(impl_->share); }

void* CookieStore::share_handle() const { return impl_->share; }

// libcurl hands out cookies only through an easy handle, so a temporary one is attached to the
// share, asked for its cookie list and detached again. If the query fails the result is empty.
std::vector<Cookie> CookieStore::Cookies() const {
    CurlEasy easy;
    easy.Set(CURLOPT_SHARE, impl_->share);
    curl_slist* list = nullptr;
    std::vector<Cookie> cookies;
    if (curl_easy_getinfo(easy.get(), CURLINFO_COOKIELIST, &list) == CURLE_OK) {
        for (curl_slist* item = list; item; item = item->next) cookies.push_back(ParseCookieLine(item->data));
        curl_slist_free_all(list);
    }
    easy.Set(CURLOPT_SHARE, static_cast<CURLSH*>(nullptr));
    return cookies;
}

// "ALL" erases every cookie of the share, reached through a temporary handle as in Cookies.
void CookieStore::Clear() {
    CurlEasy easy;
    easy.Set(CURLOPT_SHARE, impl_->share);
    easy.Set(CURLOPT_COOKIELIST, "ALL");
    easy.Set(CURLOPT_SHARE, static_cast<CURLSH*>(nullptr));
}

// ---- HttpClient --------------------------------------------------------------------

struct HttpClient::Request {
    const char* method = "GET";
    std::string url;  // as sent
    TransferWatch::Direction direction = TransferWatch::Direction::Download;
    // Points at the caller's progress function, valid only for the call that set it.
    const ProgressFn* progress = nullptr;
    std::vector<std::string> headers;
    // Zero: the client's answer limit applies.
    std::size_t max_body = 0;
    // Zero for GET and form POST, which leaves the deadline as set.
    std::uint64_t upload_bytes = 0;  // what the body sends, for the deadline
};

HttpClient::HttpClient() = default;

// Defaulted here, where CurlEasy is a complete type, as destroying `easy_` requires.
HttpClient::~HttpClient() = default;

void HttpClient::SetUserAgent(std::string agent) {
    // The value is checked before it replaces the stored one.
    RequireSafeHeaderValue(agent, "user agent");
    user_agent_ = std::move(agent);
}

void HttpClient::SetAccept(std::string accept) {
    RequireSafeHeaderValue(accept, "accept header");
    accept_ = std::move(accept);
}

void HttpClient::SetFormContentType(std::string type) {
    RequireSafeHeaderValue(type, "content type");
    form_content_type_ = std::move(type);
}

void HttpClient::CloseConnection() {
    // Taking the mutex keeps the handle from being freed while a request on another worker uses
    // it.
    std::lock_guard lock(request_mutex_);
    easy_.reset();
}

HttpResponse HttpClient::Get(std::string_view url, const ProgressFn& progress, std::size_t max_body) {
    std::lock_guard lock(request_mutex_);
    Request request;
    request.max_body = max_body;
    // The encoded form is both sent and used for messages, through UrlForMessage.
    request.url = EncodeRequestLineBytes(url);
    request.progress = &progress;
    easy_ = std::make_unique<CurlEasy>();
    easy_->Set(CURLOPT_HTTPGET, 1L);
    return Perform(request);
}

// The body joins fields as name=value with '&': fields {a, "x y"} and {b, "1&2"} give
// "a=x+y&b=1%262". The size option is set before COPYPOSTFIELDS because libcurl copies that many
// bytes, which lets the local body go out of scope.
HttpResponse HttpClient::PostForm(std::string_view url, const std::vector<FormField>& fields,
                                  const ProgressFn& progress) {
    std::lock_guard lock(request_mutex_);
    std::string body;
    for (const auto& field : fields) {
        if (!body.empty()) body += '&';
        body += FormEncode(field.name) + "=" + FormEncode(field.value);
    }
    Request request;
    request.method = "POST";
    request.url = EncodeRequestLineBytes(url);
    request.progress = &progress;
    easy_ = std::make_unique<CurlEasy>();
    easy_->Set(CURLOPT_POST, 1L);
    easy_->Set(CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    easy_->Set(CURLOPT_COPYPOSTFIELDS, body.c_str());
    request.headers.push_back("Content-Type: " + form_content_type_);
    return Perform(request);
}

HttpResponse HttpClient::PostMultipart(std::string_view url, const std::vector<MultipartPart>& parts,
                                       const ProgressFn& progress) {
    std::lock_guard lock(request_mutex_);
    Request request;
    request.method = "POST";
    request.url = EncodeRequestLineBytes(url);
    request.progress = &progress;
    request.direction = TransferWatch::Direction::Upload;
    easy_ = std::make_unique<CurlEasy>();
    // The MIME structure lives in this scope, which outlasts the Perform call that sends it.
    CurlMime mime(easy_->get());
    for (const auto& part : parts) {
        curl_mimepart* p = curl_mime_addpart(mime.get());
        if (!p) throw std::bad_alloc();
        const std::string name = MultipartHeaderValue(part.name);
        curl_mime_name(p, name.c_str());
        if (!part.file.empty()) {
            // A size that cannot be read adds nothing to the deadline rather than failing; an
            // unreadable file still fails in curl_mime_filedata or during the transfer.
            std::error_code size_error;
            const auto size = std::filesystem::file_size(part.file, size_error);
            if (!size_error) request.upload_bytes += size;
            CURLcode rc = curl_mime_filedata(p, part.file.c_str());
            if (rc != CURLE_OK)
                throw NetError(NetErrorKind::LocalFile, netmsg::kLocalFile,
                               "HTTP upload to " + UrlForMessage(url) + ": cannot read the local file " +
                                   part.file.string() + " (" + curl_easy_strerror(rc) + ")");
            // curl_mime_filedata names the part after the file; the caller decides.
            curl_mime_filename(p, nullptr);
        } else {
            request.upload_bytes += part.value.size();
            curl_mime_data(p, part.value.data(), part.value.size());
        }
        // Set after the file data, so an explicit filename overrides the reset above.
        if (part.filename) {
            const std::string filename = MultipartHeaderValue(*part.filename);
            curl_mime_filename(p, filename.c_str());
        }
        if (part.content_type) {
            RequireSafeHeaderValue(*part.content_type, "content type of part " + part.name);
            curl_mime_type(p, part.content_type->c_str());
        }
    }
    easy_->Set(CURLOPT_MIMEPOST, mime.get());
    return Perform(request);
}

// After the request's own options, sets the shared ones, runs the transfer and reads the status
// even on failure (0 when none came). Failures are tested in a fixed order: a callback's
// exception, cancellation, the size limit, the deadline, then libcurl's code.
HttpResponse HttpClient::Perform(Request& request) {
    CurlEasy& easy = *easy_;
    HttpResponse response;
    easy.Set(CURLOPT_URL, request.url.c_str());
    easy.Set(CURLOPT_PROTOCOLS_STR, "http,https");
    easy.Set(CURLOPT_FOLLOWLOCATION, 0L);
    easy.Set(CURLOPT_USERAGENT, user_agent_.c_str());
    CurlSlist headers;
    headers.Append("Accept: " + accept_);
    // No "Expect: 100-continue": simple servers never answer it and the body would wait.
    headers.Append("Expect:");
    for (const auto& line : request.headers) headers.Append(line);
    easy.Set(CURLOPT_HTTPHEADER, headers.get());
    easy.Set(CURLOPT_WRITEFUNCTION, &AppendBody);
    // The smaller nonzero limit wins: max_body 4096 under a client limit of 1 MiB gives 4096,
    // while max_body 0, or one above the client limit, gives the client limit.
    const std::uint64_t limit =
        request.max_body && request.max_body < answer_limit_ ? request.max_body : answer_limit_;
    BodySink sink{&response.body, limit};
    // Refused before a byte of the body comes when the server announces a longer one.
    easy.Set(CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(limit));
    easy.Set(CURLOPT_WRITEDATA, static_cast<void*>(&sink));
    easy.Set(CURLOPT_HEADERFUNCTION, &CollectHeader);
    easy.Set(CURLOPT_HEADERDATA, static_cast<void*>(&response));
    // With no store set, the handle is explicitly given no share.
    if (cookies_) {
        easy.Set(CURLOPT_SHARE, static_cast<CURLSH*>(cookies_->share_handle()));
        // Switches the handle's cookie engine on (no file is read).
        easy.Set(CURLOPT_COOKIEFILE, "");
    } else {
        easy.Set(CURLOPT_SHARE, static_cast<CURLSH*>(nullptr));
    }
    std::string proxy_url;
    if (proxy_) {
        proxy_url = "http://" + proxy_->host + ":" + std::to_string(proxy_->port);
        easy.Set(CURLOPT_PROXY, proxy_url.c_str());
        // An empty user name sends no proxy authentication at all.
        if (!proxy_->user.empty()) {
            easy.Set(CURLOPT_PROXYAUTH, static_cast<long>(CURLAUTH_BASIC));
            easy.Set(CURLOPT_PROXYUSERNAME, proxy_->user.c_str());
            easy.Set(CURLOPT_PROXYPASSWORD, proxy_->password.c_str());
        }
    }
    // Only a multipart upload with a known size gets more time, as limits::UploadDeadline derives
    // from deadline_ and the byte count.
    const std::chrono::milliseconds deadline =
        request.upload_bytes ? limits::UploadDeadline(deadline_, request.upload_bytes) : deadline_;
    TransferWatch watch(request.direction, read_timeout_, request.progress, deadline);
    watch.Install(easy);

    CURLcode rc = curl_easy_perform(easy.get());
    curl_easy_getinfo(easy.get(), CURLINFO_RESPONSE_CODE, &response.status);
    // Detach the lent store: the client may outlive it.
    easy.Set(CURLOPT_SHARE, static_cast<CURLSH*>(nullptr));

    const std::string where =
        std::string("HTTP ") + request.method + " " + UrlForMessage(request.url) +
        (proxy_ ? " through the proxy " + proxy_->host + ":" + std::to_string(proxy_->port) : std::string());
    if (rc != CURLE_OK) {
        // An exception thrown inside a progress callback comes first, ahead of the libcurl code it
        // caused.
        watch.RethrowCallbackFailure();
        const std::string detail = easy.ErrorText(rc);
        if (watch.cancelled())
            throw NetError(NetErrorKind::Cancelled, netmsg::kCancelled, where + " was cancelled.");
        // Both ways of exceeding the limit give TooLarge; the partial body in `response` is
        // dropped with it.
        if (sink.over || rc == CURLE_FILESIZE_EXCEEDED)
            throw NetError(NetErrorKind::TooLarge, netmsg::TooLarge(limit),
                           where + " failed: the answer is longer than the limit of " +
                               std::to_string(limit) + " bytes; nothing of it was kept");
        // A passed deadline counts only for an abort or time-out code, so another failure is still
        // reported as what it is.
        if (watch.deadline_passed() && (rc == CURLE_ABORTED_BY_CALLBACK || rc == CURLE_OPERATION_TIMEDOUT))
            throw NetError(NetErrorKind::Timeout, netmsg::Deadline(deadline.count()),
                           where + " failed: not finished within its deadline of " +
                               std::to_string(deadline.count()) + " ms");
        // An abort caused by the watch's own read time-out is handed on as
        // CURLE_OPERATION_TIMEDOUT, so it classifies as a time-out rather than a cancelled
        // callback.
        const CurlFailure failure = ClassifyCurlCode(watch.timed_out() ? CURLE_OPERATION_TIMEDOUT : rc,
                                                     CurlProtocol::Http, read_timeout_);
        switch (failure.kind) {
            case NetErrorKind::Timeout:
                throw NetError(failure.kind, failure.summary,
                               where + " failed: no data from the server for " +
                                   std::to_string(read_timeout_.count()) + " ms");
            case NetErrorKind::Connect:
                throw NetError(failure.kind, failure.summary,
                               where + " failed: cannot reach the server (" + detail + ")");
            case NetErrorKind::LocalFile:
                throw NetError(failure.kind, failure.summary,
                               where + " failed: a file of the upload could not be read (" + detail + ")");
            default:
                throw NetError(failure.kind, failure.summary, where + " failed: " + detail);
        }
    }
    if (!HttpStatusOk(response.status)) {
        std::string reason = "the server answered with status " + std::to_string(response.status);
        // A redirect names its target through UrlForMessage, so a query in the Location header
        // never reaches the message.
        if (response.status >= 300 && response.status < 400) {
            auto location = response.Header("Location");
            reason += ", a redirect" + (location ? " to " + UrlForMessage(*location) : std::string()) +
                      ", which is not followed";
        } else if (response.status == 407) {
            reason += ": the proxy refused the user name or password";
        }
        // The status also travels as its own value, apart from the text.
        throw NetError(NetErrorKind::HttpStatus, netmsg::HttpStatus(response.status),
                       where + " failed: " + reason + ".", response.status);
    }
    return response;
}

}  // namespace orufax::net

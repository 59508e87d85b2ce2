#pragma once
// A blocking HTTP client over libcurl, shared by the users of one window the way the
// program's single HTTP client is: settings made by one user (read time-out, proxy, cookie
// store) stay for the next. Redirects are not followed and every answer outside 2xx is a
// failure (NetError with kind HttpStatus), like a network error.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/net_error.h"
#include "platform/net_limits.h"
#include "platform/transfer_progress.h"

namespace orufax::net {

struct Cookie {
    std::string domain;
    bool include_subdomains = false;
    std::string path;
    bool secure = false;
    long long expires = 0;  // seconds since 1970; 0 for a session cookie
    std::string name;
    std::string value;
};

// The cookies of one web session, kept in memory. A window owns the store and lends it
// to the HTTP client for its requests; the store outlives those requests.
class CookieStore {
public:
    CookieStore();
    ~CookieStore();
    CookieStore(const CookieStore&) = delete;
    CookieStore& operator=(const CookieStore&) = delete;

    // In the order the server set them (a cookie set again keeps its place).
    std::vector<Cookie> Cookies() const;
    void Clear();

    // For HttpClient only.
    void* share_handle() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

struct HttpResponse {
    long status = 0;
    std::string body;
    // Every header line of the final answer, name and value, in order.
    std::vector<std::pair<std::string, std::string>> headers;
    // The value of the first header of that name (names compare without case).
    std::optional<std::string> Header(std::string_view name) const;
};

struct FormField {
    std::string name;
    std::string value;  // bytes as they are (CP949); URL-encoded for the body
};

struct MultipartPart {
    std::string name;
    std::string value;                    // the content, when `file` is empty
    std::filesystem::path file;           // the content is this file's bytes
    std::optional<std::string> filename;  // the filename parameter of the part
    // None: a part without a file name carries no Content-Type; for one with a file name
    // libcurl picks a type from its extension.
    std::optional<std::string> content_type;
};

struct HttpProxy {
    std::string host;
    unsigned port = 8080;
    std::string user;      // empty: no authentication
    std::string password;  // sent with basic authentication
};

class HttpClient {
public:
    HttpClient();
    ~HttpClient();
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    // "No data for this long" fails a request; zero: no limit. Kept for later requests.
    void SetReadTimeout(std::chrono::milliseconds timeout) { read_timeout_ = timeout; }
    std::chrono::milliseconds read_timeout() const { return read_timeout_; }
    // The longest a request and its answer may take as a whole (an upload gets more by its
    // size); kept for later requests.
    void SetDeadline(std::chrono::milliseconds deadline) { deadline_ = deadline; }
    std::chrono::milliseconds deadline() const { return deadline_; }
    // The most an answer may hold: a longer one fails (NetErrorKind::TooLarge) and nothing
    // of it is kept. Kept for later requests.
    void SetAnswerLimit(std::uint64_t bytes) { answer_limit_ = bytes; }
    std::uint64_t answer_limit() const { return answer_limit_; }
    void SetProxy(std::optional<HttpProxy> proxy) { proxy_ = std::move(proxy); }
    void SetUserAgent(std::string agent);
    void SetAccept(std::string accept);
    // The content type of a form POST; the default is the URL-encoded form type.
    void SetFormContentType(std::string type);
    // Lends a store: its cookies go with every request and the answers' cookies land in
    // it, until another store (or none) is set. The store must outlive its use here.
    void SetCookieStore(CookieStore* store) { cookies_ = store; }
    CookieStore* cookie_store() const { return cookies_; }

    // `url` may carry raw CP949 bytes; the bytes that would break the request line are
    // percent-encoded (EncodeRequestLineBytes).
    // `max_body`: a limit for this answer alone, below the client's answer limit; zero: the
    // client's answer limit.
    HttpResponse Get(std::string_view url, const ProgressFn& progress = {}, std::size_t max_body = 0);
    HttpResponse PostForm(std::string_view url, const std::vector<FormField>& fields,
                          const ProgressFn& progress = {});
    // Progress reports the bytes of the body sent.
    HttpResponse PostMultipart(std::string_view url, const std::vector<MultipartPart>& parts,
                               const ProgressFn& progress = {});
    // Closes the connection of the last request. Each request has a handle and a
    // connection of its own (libcurl 7.88 leaks the cookie engine's file list when a handle
    // with cookies is reset for the next request), so this only frees it early.
    void CloseConnection();

private:
    struct Request;
    HttpResponse Perform(Request& request);

    // One request at a time: a window's blocking call pumps events, so another user of the
    // shared client may start a request (on another worker) while one runs; it waits here.
    std::mutex request_mutex_;
    std::unique_ptr<class CurlEasy> easy_;  // of the last request
    std::chrono::milliseconds read_timeout_{0};
    std::chrono::milliseconds deadline_ = limits::kHttpDeadline;
    std::uint64_t answer_limit_ = limits::kHttpAnswerLimit;
    std::optional<HttpProxy> proxy_;
    std::string user_agent_ = "Mozilla/3.0 (compatible; OruFax)";
    std::string accept_ = "text/html, */*";
    std::string form_content_type_ = "application/x-www-form-urlencoded";
    CookieStore* cookies_ = nullptr;
};

// Scheme, host and path of `url`, without user, query or fragment: the part that may
// appear in a message (the query of the web login carries the password).
std::string UrlForMessage(std::string_view url);

}  // namespace orufax::net

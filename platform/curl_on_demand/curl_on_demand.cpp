// libcurl loaded on the first call instead of at start, for the window program: libcurl
// and the thirty-odd libraries it needs (TLS, Kerberos, LDAP, SSH, ...) cost a start more
// than loading Qt Widgets' own, and most starts of the window make no transfer before the
// window shows. These definitions take the place of libcurl's for a program linked with
// them instead of libcurl; each finds libcurl's own function once and calls it.
#include <curl/curl.h>
#include <dlfcn.h>

#include <cstdarg>
#include <string>

namespace {

// The library the build was made with (its SONAME).
constexpr const char* kLibrary = ORUFAX_CURL_SONAME;

struct Library {
    void* handle = nullptr;
    std::string problem;  // why it could not be loaded
    Library() {
        handle = ::dlopen(kLibrary, RTLD_NOW | RTLD_LOCAL);
        if (!handle) {
            const char* why = ::dlerror();
            problem = std::string("libcurl could not be loaded: ") + (why ? why : kLibrary);
        }
    }
};

const Library& TheLibrary() {
    static const Library library;  // loaded once, by whichever thread comes first
    return library;
}

template <class Fn>
Fn Find(const char* name) {
    const Library& library = TheLibrary();
    return library.handle ? reinterpret_cast<Fn>(::dlsym(library.handle, name)) : nullptr;
}

// Every option and every information of the variadic functions is one argument: a long,
// a pointer or a curl_off_t, all passed alike on the platforms this program is built for.
static_assert(sizeof(void*) == sizeof(long) && sizeof(void*) == sizeof(curl_off_t));

}  // namespace

// Each function is looked up once (a static local), the first time it is called.
#define ORUFAX_CURL_FN(name) static const auto real = Find<decltype(&name)>(#name)

extern "C" {

CURLcode curl_global_init(long flags) {
    ORUFAX_CURL_FN(curl_global_init);
    return real ? real(flags) : CURLE_FAILED_INIT;
}

const char* curl_easy_strerror(CURLcode code) {
    ORUFAX_CURL_FN(curl_easy_strerror);
    return real ? real(code) : TheLibrary().problem.c_str();
}

CURL* curl_easy_init(void) {
    ORUFAX_CURL_FN(curl_easy_init);
    return real ? real() : nullptr;
}

void curl_easy_cleanup(CURL* handle) {
    ORUFAX_CURL_FN(curl_easy_cleanup);
    if (real) real(handle);
}

void curl_easy_reset(CURL* handle) {
    ORUFAX_CURL_FN(curl_easy_reset);
    if (real) real(handle);
}

CURLcode curl_easy_perform(CURL* handle) {
    ORUFAX_CURL_FN(curl_easy_perform);
    return real ? real(handle) : CURLE_FAILED_INIT;
}

CURLcode curl_easy_setopt(CURL* handle, CURLoption option, ...) {
    ORUFAX_CURL_FN(curl_easy_setopt);
    va_list args;
    va_start(args, option);
    void* value = va_arg(args, void*);
    va_end(args);
    return real ? real(handle, option, value) : CURLE_FAILED_INIT;
}

CURLcode curl_easy_getinfo(CURL* handle, CURLINFO info, ...) {
    ORUFAX_CURL_FN(curl_easy_getinfo);
    va_list args;
    va_start(args, info);
    void* value = va_arg(args, void*);
    va_end(args);
    return real ? real(handle, info, value) : CURLE_FAILED_INIT;
}

CURLSH* curl_share_init(void) {
    ORUFAX_CURL_FN(curl_share_init);
    return real ? real() : nullptr;
}

CURLSHcode curl_share_setopt(CURLSH* share, CURLSHoption option, ...) {
    ORUFAX_CURL_FN(curl_share_setopt);
    va_list args;
    va_start(args, option);
    void* value = va_arg(args, void*);
    va_end(args);
    return real ? real(share, option, value) : CURLSHE_NOT_BUILT_IN;
}

CURLSHcode curl_share_cleanup(CURLSH* share) {
    ORUFAX_CURL_FN(curl_share_cleanup);
    return real ? real(share) : CURLSHE_NOT_BUILT_IN;
}

curl_slist* curl_slist_append(curl_slist* list, const char* text) {
    ORUFAX_CURL_FN(curl_slist_append);
    return real ? real(list, text) : nullptr;
}

void curl_slist_free_all(curl_slist* list) {
    ORUFAX_CURL_FN(curl_slist_free_all);
    if (real) real(list);
}

curl_mime* curl_mime_init(CURL* handle) {
    ORUFAX_CURL_FN(curl_mime_init);
    return real ? real(handle) : nullptr;
}

void curl_mime_free(curl_mime* mime) {
    ORUFAX_CURL_FN(curl_mime_free);
    if (real) real(mime);
}

curl_mimepart* curl_mime_addpart(curl_mime* mime) {
    ORUFAX_CURL_FN(curl_mime_addpart);
    return real ? real(mime) : nullptr;
}

CURLcode curl_mime_name(curl_mimepart* part, const char* name) {
    ORUFAX_CURL_FN(curl_mime_name);
    return real ? real(part, name) : CURLE_FAILED_INIT;
}

CURLcode curl_mime_filename(curl_mimepart* part, const char* filename) {
    ORUFAX_CURL_FN(curl_mime_filename);
    return real ? real(part, filename) : CURLE_FAILED_INIT;
}

CURLcode curl_mime_type(curl_mimepart* part, const char* mimetype) {
    ORUFAX_CURL_FN(curl_mime_type);
    return real ? real(part, mimetype) : CURLE_FAILED_INIT;
}

CURLcode curl_mime_data(curl_mimepart* part, const char* data, size_t datasize) {
    ORUFAX_CURL_FN(curl_mime_data);
    return real ? real(part, data, datasize) : CURLE_FAILED_INIT;
}

CURLcode curl_mime_filedata(curl_mimepart* part, const char* filename) {
    ORUFAX_CURL_FN(curl_mime_filedata);
    return real ? real(part, filename) : CURLE_FAILED_INIT;
}

}  // extern "C"

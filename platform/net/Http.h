// HTTP: form posts on one libcurl multi handle, polled by the main thread.
#pragma once
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace qv::net {

using Fields = std::vector<std::pair<std::string, std::string>>;  // ordered

struct HttpOptions {
    std::string caFile;             // extra trust anchors (tests); empty: the system store
    std::size_t maxBody = 1 << 20;  // larger response bodies abort the request
    long connectTimeoutMs = 10000;
    long totalTimeoutMs = 30000;
};

struct HttpResult {
    bool transportError = false;  // no connection, DNS, TLS, timeout, body over the cap...
    bool httpError = false;       // status >= 400 (only when the transfer itself worked)
    long status = 0;              // HTTP status, 0 if none
    std::string errorText;        // human readable; never carries form or header values
    std::string body;
};

// Form posts on one curl multi handle (in the browser: through its fetch). Single-threaded: owned and polled by the
// main thread.
class HttpClient {
public:
    using RequestId = std::uint64_t;

    explicit HttpClient(HttpOptions opts = {});
    ~HttpClient();
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    void setOptions(HttpOptions opts);  // applies to later requests
    const HttpOptions& options() const { return opts_; }

    // POST application/x-www-form-urlencoded; charset=utf-8 with the fields in order, then the
    // headers in order. Returns at once; the transfer starts on the next poll().
    RequestId postForm(const std::string& url, const Fields& form, const Fields& headers);

    void poll();  // drive transfers and collect finished ones; never blocks
    bool done(RequestId id) const;
    std::optional<HttpResult> take(RequestId id);  // result of a finished request, released on return
    void cancel(RequestId id);                     // drop a request whatever its state
    std::size_t inFlight() const;
    void waitForActivity(int timeoutMs);  // block until socket activity or the time-out

    // Every name and value percent-encoded: RFC 3986 unreserved kept, everything else (space too) as %XX.
    static std::string encodeForm(const Fields& form);
    // Header lines go out as given, so a name that is not a token, or a value that could split the line, is refused.
    static bool validHeader(const std::string& name, const std::string& value);
    // The result a request with any refused header gets at once, or nothing when every header may go out.
    static std::optional<HttpResult> refusedHeaders(const Fields& headers);

private:
    struct Request;
    void finish(Request& r, int curlCode);
    RequestId finished(HttpResult result);

    HttpOptions opts_;
    void* multi_ = nullptr;  // CURLM*
    RequestId nextId_ = 1;
    std::size_t inFlight_ = 0;
    std::map<RequestId, std::unique_ptr<Request>> requests_;
};

}  // namespace qv::net

// HTTP: form posts on one libcurl multi handle, polled by the main thread.
#include "net/Http.h"

#include <curl/curl.h>

#include <algorithm>
#include <cstdint>
#include <mutex>
#include <string_view>

namespace qv::net {

namespace {

void globalInit() {
    // libcurl's global setup must come before its other calls and is not thread-safe in every
    // build, so call_once runs it a single time however many clients are made.
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

CURLM* multiOf(void* m) { return static_cast<CURLM*>(m); }

// curl passes header lines with their line ending still on, which would otherwise end up in the
// error text.
std::string trimLineEnd(std::string s) {
    while (!s.empty() && (s.back() == '\r' || s.back() == '\n' || s.back() == ' ')) s.pop_back();
    return s;
}

}  // namespace

// One transfer and its result. curl keeps raw pointers to this object and its error buffer while
// the transfer lives, so it is held by unique_ptr and must not move.
struct HttpClient::Request {
    CURL* easy = nullptr;
    curl_slist* headers = nullptr;
    std::size_t maxBody = 0;
    bool overCap = false;
    bool isDone = false;
    std::string statusLine;
    char errbuf[CURL_ERROR_SIZE] = {};
    HttpResult result;

    ~Request() { release(); }

    // The easy handle goes first because curl uses the header list without copying it. Nulling
    // both pointers makes a second call harmless, which the destructor relies on after finish().
    void release() {
        if (easy) curl_easy_cleanup(easy);
        easy = nullptr;
        if (headers) curl_slist_free_all(headers);
        headers = nullptr;
    }

    static std::size_t onBody(char* data, std::size_t size, std::size_t count, void* user) {
        auto* r = static_cast<Request*>(user);
        const std::size_t len = size * count;
        // Comparing with the room left avoids overflow in a sum, and the body never grows past
        // maxBody, so the subtraction cannot wrap. With a cap of 100 and 90 bytes held, a chunk of
        // 10 fits and one of 11 aborts.
        if (len > r->maxBody - r->result.body.size()) {
            r->overCap = true;
            return 0;  // makes curl abort this transfer
        }
        r->result.body.append(data, len);
        return len;
    }

    static std::size_t onHeader(char* data, std::size_t size, std::size_t count, void* user) {
        auto* r = static_cast<Request*>(user);
        const std::size_t len = size * count;
        // A response can bring several status lines, for instance an interim 100 before the final
        // one; each replaces the last, so the final one remains. The data has no terminating zero,
        // hence the explicit length.
        if (len >= 5 && std::string_view(data, 5) == "HTTP/") r->statusLine = trimLineEnd(std::string(data, len));
        return len;
    }
};

HttpClient::HttpClient(HttpOptions opts) : opts_(std::move(opts)) {
    globalInit();
    multi_ = curl_multi_init();
}

HttpClient::~HttpClient() {
    for (auto& [id, r] : requests_) {
        // Running transfers must leave the multi handle before their easy handles are freed, and
        // the multi handle is cleaned up last.
        if (r->easy && !r->isDone) curl_multi_remove_handle(multiOf(multi_), r->easy);
        r->release();
    }
    requests_.clear();
    if (multi_) curl_multi_cleanup(multiOf(multi_));
}

// Stores a request that is already done, so a failure at the start reaches the caller through
// done() and take() like any other outcome. It never counts as in flight.
HttpClient::RequestId HttpClient::finished(HttpResult result) {
    auto r = std::make_unique<Request>();
    r->isDone = true;
    r->result = std::move(result);
    const RequestId id = nextId_++;
    requests_.emplace(id, std::move(r));
    return id;
}

HttpClient::RequestId HttpClient::postForm(const std::string& url, const Fields& form, const Fields& headers) {
    if (auto bad = refusedHeaders(headers)) return finished(std::move(*bad));

    auto r = std::make_unique<Request>();
    r->maxBody = opts_.maxBody;
    r->easy = curl_easy_init();
    if (!r->easy || !multi_) {
        HttpResult bad;
        bad.transportError = true;
        bad.errorText = "could not create an HTTP transfer";
        return finished(std::move(bad));
    }
    CURL* e = r->easy;

    r->headers = curl_slist_append(r->headers, "Content-Type: application/x-www-form-urlencoded; charset=utf-8");
    r->headers = curl_slist_append(r->headers, "Expect:");  // no 100-continue round trip for larger forms
    for (const auto& [name, value] : headers) {
        // "Name:" with nothing after it would make curl drop the header; "Name;" sends it empty.
        const std::string line = value.empty() ? name + ";" : name + ": " + value;
        r->headers = curl_slist_append(r->headers, line.c_str());
    }

    const std::string body = encodeForm(form);
    curl_easy_setopt(e, CURLOPT_URL, url.c_str());
    // Keeps curl from using signals for timeouts, which is unsuitable in a program with several
    // threads.
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
#if LIBCURL_VERSION_NUM >= 0x075500
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
#else
    curl_easy_setopt(e, CURLOPT_PROTOCOLS, static_cast<long>(CURLPROTO_HTTP | CURLPROTO_HTTPS));
    curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS, static_cast<long>(CURLPROTO_HTTP | CURLPROTO_HTTPS));
#endif
    // Redirects are not followed: a 3xx answer comes back with its own status and sets neither
    // error flag.
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!opts_.caFile.empty()) curl_easy_setopt(e, CURLOPT_CAINFO, opts_.caFile.c_str());
    curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, opts_.connectTimeoutMs);
    curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, opts_.totalTimeoutMs);
    // Refuses an announced length over the cap before any of it arrives; streamed bodies hit onBody's check.
    const auto announcedCap = static_cast<curl_off_t>(std::min<std::size_t>(opts_.maxBody, INT64_MAX));
    // curl reads 0 as no limit, so a cap of zero is not passed on; onBody still refuses the first
    // byte.
    if (announcedCap > 0) curl_easy_setopt(e, CURLOPT_MAXFILESIZE_LARGE, announcedCap);
    curl_easy_setopt(e, CURLOPT_POST, 1L);
    // The size must be set before COPYPOSTFIELDS, which copies at once and would otherwise measure
    // the text up to its first zero byte. The copy is needed because `body` ends with this
    // function.
    curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    curl_easy_setopt(e, CURLOPT_COPYPOSTFIELDS, body.c_str());
    curl_easy_setopt(e, CURLOPT_HTTPHEADER, r->headers);
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &Request::onBody);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, r.get());
    curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, &Request::onHeader);
    curl_easy_setopt(e, CURLOPT_HEADERDATA, r.get());
    curl_easy_setopt(e, CURLOPT_ERRORBUFFER, r->errbuf);
    // Lets poll() get from a finished easy handle back to its request.
    curl_easy_setopt(e, CURLOPT_PRIVATE, r.get());

    // On failure `r` still owns the handle and headers and frees them on return; the caller gets
    // an id for a finished error.
    if (curl_multi_add_handle(multiOf(multi_), e) != CURLM_OK) {
        HttpResult bad;
        bad.transportError = true;
        bad.errorText = "could not start an HTTP transfer";
        return finished(std::move(bad));
    }
    const RequestId id = nextId_++;
    requests_.emplace(id, std::move(r));
    ++inFlight_;
    return id;
}

void HttpClient::finish(Request& r, int curlCode) {
    const auto code = static_cast<CURLcode>(curlCode);
    HttpResult& res = r.result;
    long status = 0;
    curl_easy_getinfo(r.easy, CURLINFO_RESPONSE_CODE, &status);
    res.status = status;
    // Checked first because an abort from onBody reaches here as a plain write error, which would
    // hide the real reason. The partial body is dropped and its memory given back.
    if (r.overCap || code == CURLE_FILESIZE_EXCEEDED) {
        res.transportError = true;
        res.errorText = "response body larger than the limit of " + std::to_string(r.maxBody) + " bytes";
        res.body.clear();
        res.body.shrink_to_fit();
    } else if (code != CURLE_OK) {
        res.transportError = true;
        // The buffer holds curl's detailed message when there is one; otherwise the general text
        // for the code is used.
        res.errorText = r.errbuf[0] ? std::string(r.errbuf) : std::string(curl_easy_strerror(code));
        res.body.clear();
    } else if (status >= 400) {
        // The transfer itself worked, so the body is kept: the server's explanation may be in it.
        res.httpError = true;
        res.errorText = r.statusLine.empty() ? "HTTP " + std::to_string(status) : r.statusLine;
    }
    // The handle leaves the multi handle before release() frees it. The result stays in the map
    // until take() or cancel().
    curl_multi_remove_handle(multiOf(multi_), r.easy);
    r.release();
    r.isDone = true;
    --inFlight_;
}

void HttpClient::poll() {
    if (!multi_ || inFlight_ == 0) return;
    int running = 0;
    // Moves all transfers on as far as they can go without blocking, so requests advance only as
    // often as poll() is called.
    curl_multi_perform(multiOf(multi_), &running);
    int left = 0;
    while (CURLMsg* msg = curl_multi_info_read(multiOf(multi_), &left)) {
        if (msg->msg != CURLMSG_DONE) continue;
        Request* r = nullptr;
        curl_easy_getinfo(msg->easy_handle, CURLINFO_PRIVATE, reinterpret_cast<char**>(&r));
        const int code = msg->data.result;  // read before the handle goes away
        if (r) finish(*r, code);
    }
}

bool HttpClient::done(RequestId id) const {
    auto it = requests_.find(id);
    return it != requests_.end() && it->second->isDone;
}

// A result can be taken once: the entry is erased, and a second call with the same id gives
// nullopt. A request still running is left alone.
std::optional<HttpResult> HttpClient::take(RequestId id) {
    auto it = requests_.find(id);
    if (it == requests_.end() || !it->second->isDone) return std::nullopt;
    HttpResult out = std::move(it->second->result);
    requests_.erase(it);
    return out;
}

void HttpClient::cancel(RequestId id) {
    auto it = requests_.find(id);
    if (it == requests_.end()) return;
    Request& r = *it->second;
    // finish() will not run for a cancelled transfer, so the count is lowered here. A finished
    // request was already counted out, and only its unclaimed result is dropped.
    if (!r.isDone) {
        if (r.easy) curl_multi_remove_handle(multiOf(multi_), r.easy);
        --inFlight_;
    }
    requests_.erase(it);
}

std::size_t HttpClient::inFlight() const { return inFlight_; }

void HttpClient::waitForActivity(int timeoutMs) {
    if (!multi_ || inFlight_ == 0 || timeoutMs <= 0) return;
    // Sleeps until a transfer's socket is ready or the time is up, without completing anything
    // itself; poll() has to follow.
    curl_multi_poll(multiOf(multi_), nullptr, 0, timeoutMs, nullptr);
}

}  // namespace qv::net

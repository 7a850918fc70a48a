// The HTTP client in the browser: each form post is one request of the browser's own fetch, answered on the main
// thread between frames. The page's origin serves the game's endpoints, so no cross-origin rules apply; a server
// that cannot be reached ends the request with a transport error, as on the desktop.
#include "net/Http.h"

#include <emscripten/fetch.h>

#include <cstring>

namespace qv::net {

struct HttpClient::Request {
    emscripten_fetch_t* fetch = nullptr;  // while in flight
    std::size_t maxBody = 0;
    bool isDone = false;
    std::string body;
    std::vector<std::string> headerText;  // the names and values the fetch's header list points into
    std::vector<const char*> headerList;
    HttpResult result;
    HttpClient* owner = nullptr;

    // Both outcomes end here: the request's own memory is released, the result kept until taken.
    static void onDone(emscripten_fetch_t* f) {
        auto* r = static_cast<Request*>(f->userData);
        if (!r) {
            emscripten_fetch_close(f);
            return;
        }
        HttpResult& res = r->result;
        res.status = f->status;
        if (f->status == 0) {
            res.transportError = true;
            res.errorText = "could not reach the server";
        } else if (f->numBytes > r->maxBody) {
            res.transportError = true;
            res.errorText = "response body larger than the limit of " + std::to_string(r->maxBody) + " bytes";
        } else {
            if (f->data && f->numBytes) res.body.assign(f->data, static_cast<std::size_t>(f->numBytes));
            if (f->status >= 400) {
                res.httpError = true;
                res.errorText = "HTTP " + std::to_string(f->status) + (f->statusText[0] ? " " : "") + f->statusText;
            }
        }
        r->fetch = nullptr;
        r->isDone = true;
        --r->owner->inFlight_;
        f->userData = nullptr;
        emscripten_fetch_close(f);
    }
};

HttpClient::HttpClient(HttpOptions opts) : opts_(std::move(opts)) {}

HttpClient::~HttpClient() {
    for (auto& [id, r] : requests_) {
        if (!r->fetch) continue;
        r->fetch->userData = nullptr;
        emscripten_fetch_close(r->fetch);
    }
}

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
    r->owner = this;
    r->maxBody = opts_.maxBody;
    r->body = encodeForm(form);
    r->headerText = {"Content-Type", "application/x-www-form-urlencoded; charset=utf-8"};
    for (const auto& [name, value] : headers) {
        r->headerText.push_back(name);
        r->headerText.push_back(value);
    }
    for (const std::string& s : r->headerText) r->headerList.push_back(s.c_str());
    r->headerList.push_back(nullptr);

    emscripten_fetch_attr_t attr;
    emscripten_fetch_attr_init(&attr);
    std::strcpy(attr.requestMethod, "POST");
    attr.attributes = EMSCRIPTEN_FETCH_LOAD_TO_MEMORY;
    attr.requestHeaders = r->headerList.data();
    attr.requestData = r->body.data();
    attr.requestDataSize = r->body.size();
    attr.timeoutMSecs = static_cast<unsigned>(opts_.totalTimeoutMs);
    attr.onsuccess = &Request::onDone;
    attr.onerror = &Request::onDone;
    attr.userData = r.get();
    const RequestId id = nextId_++;
    Request& req = *r;
    requests_.emplace(id, std::move(r));
    ++inFlight_;
    req.fetch = emscripten_fetch(&attr, url.c_str());
    if (!req.fetch && !req.isDone) {
        req.isDone = true;
        req.result.transportError = true;
        req.result.errorText = "could not start an HTTP transfer";
        --inFlight_;
    }
    return id;
}

// The browser delivers answers between frames on its own; there is nothing to drive.
void HttpClient::poll() {}

bool HttpClient::done(RequestId id) const {
    auto it = requests_.find(id);
    return it != requests_.end() && it->second->isDone;
}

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
    if (r.fetch) {
        r.fetch->userData = nullptr;  // closing an unfinished fetch reports it aborted: nobody listens now
        emscripten_fetch_close(r.fetch);
        --inFlight_;
    }
    requests_.erase(it);
}

std::size_t HttpClient::inFlight() const { return inFlight_; }

// The main thread cannot wait in the browser: answers arrive only once it has returned to the page.
void HttpClient::waitForActivity(int) {}

}  // namespace qv::net

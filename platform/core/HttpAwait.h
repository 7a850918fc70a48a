// Awaiting an HTTP request from a timed sequence.
#pragma once
#include <optional>
#include <string>

#include "core/Sequence.h"
#include "net/Http.h"

namespace qv::net {

// Awaits a request from a timed sequence; the frame goes on meanwhile. A sequence ended while it waits
// releases its request.
class HttpAwait {
public:
    HttpAwait(HttpClient& client, HttpClient::RequestId id) : client_(&client), id_(id) {}
    HttpAwait(HttpAwait&& o) noexcept : client_(o.client_), id_(o.id_) { o.client_ = nullptr; }
    HttpAwait(const HttpAwait&) = delete;
    ~HttpAwait() {
        if (client_) client_->cancel(id_);
    }

    bool await_ready() const { return false; }
    void await_suspend(Sequence::Handle h) {
        HttpClient* c = client_;
        HttpClient::RequestId id = id_;
        WaitUntil{[c, id] { return c->done(id); }}.await_suspend(h);
    }
    HttpResult await_resume() {
        auto r = client_->take(id_);
        client_ = nullptr;
        return r ? std::move(*r) : HttpResult{true, false, 0, "request lost", {}};
    }

private:
    HttpClient* client_;
    HttpClient::RequestId id_;
};

inline HttpAwait post(HttpClient& client, const std::string& url, const Fields& form, const Fields& headers) {
    return HttpAwait(client, client.postForm(url, form, headers));
}

}  // namespace qv::net

// Driving the HTTP client to the end of a request, without sleeps.
#pragma once
#include "net/Http.h"
#include "support/TestEngine.h"

#include <atomic>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace qv::test {

// Drives the client until the request is done (poll + wait, no sleeps). nullopt (and a test failure)
// when it is still running after `rounds` waits of 50 ms.
std::optional<net::HttpResult> awaitResult(net::HttpClient& client, net::HttpClient::RequestId id, int rounds = 1200);

// A loopback port that refuses connections: bound, never listening, held until destruction.
class RefusingPort {
public:
    RefusingPort();
    ~RefusingPort();
    int port() const { return port_; }

private:
    int fd_ = -1;
    int port_ = 0;
};

// A bare loopback HTTP server that keeps each request exactly as it came over the wire (the
// header map of a full server is sorted) and answers every request with `response`.
class WireCapture {
public:
    explicit WireCapture(std::string response);
    ~WireCapture();
    int port() const { return port_; }
    std::string url(const std::string& path = "/") const;
    std::vector<std::string> requests() const;  // head and body of each, raw

private:
    void serve();
    int fd_ = -1;
    int port_ = 0;
    std::string response_;
    std::atomic<bool> stop_{false};
    mutable std::mutex mutex_;
    std::vector<std::string> requests_;
    std::thread thread_;
};

// A certificate authority made at test time with the openssl tool, and a server certificate it signed.
struct ThrowawayCa {
    // `san` is the server certificate's subjectAltName, e.g. "IP:127.0.0.1" or "DNS:localhost".
    static std::optional<ThrowawayCa> make(const std::filesystem::path& dir, const std::string& san,
                                           std::string* error);
    std::string caCert, serverCert, serverKey;
};

}  // namespace qv::test

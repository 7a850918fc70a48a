// Driving the HTTP client to the end of a request, without sleeps.
#include "support/NetTestSupport.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <random>

namespace qv::test {

// Gives network tests a way to drive a client to its result, two kinds of loopback endpoint and
// throwaway TLS certificates. awaitResult alternates polling and waiting on the caller's thread,
// and on timeout records a non-fatal failure and returns nullopt. WireCapture serves from its own
// thread, so its request list is guarded by a mutex and its stop flag is atomic. The endpoints
// take whatever port the system hands out, so tests must ask them for it.
std::optional<net::HttpResult> awaitResult(net::HttpClient& client, net::HttpClient::RequestId id, int rounds) {
    for (int i = 0; i < rounds; ++i) {
        client.poll();
        if (client.done(id)) return client.take(id);
        client.waitForActivity(50);
    }
    ADD_FAILURE() << "request " << id << " still not done";
    return std::nullopt;
}

namespace {

// Returns a bound socket that is not yet listening; the caller owns it and must close it.
int loopbackSocket(int& port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) throw std::runtime_error("socket");
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the kernel pick a free port, which getsockname reads back below.
    addr.sin_port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        ::close(fd);
        throw std::runtime_error("bind");
    }
    socklen_t len = sizeof addr;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    port = ntohs(addr.sin_port);
    return fd;
}

}  // namespace

RefusingPort::RefusingPort() { fd_ = loopbackSocket(port_); }
RefusingPort::~RefusingPort() { ::close(fd_); }

WireCapture::WireCapture(std::string response) : response_(std::move(response)) {
    fd_ = loopbackSocket(port_);
    ::listen(fd_, 8);
    // Started last, once the socket listens and the port is known, because serve() uses both at
    // once.
    thread_ = std::thread([this] { serve(); });
}

WireCapture::~WireCapture() {
    // The order matters: serve() uses fd_ until it sees the flag, so the socket is closed only
    // after the join.
    stop_ = true;
    thread_.join();
    ::close(fd_);
}

std::string WireCapture::url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
}

std::vector<std::string> WireCapture::requests() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return requests_;
}

// Handles one connection at a time and one request on each, then closes it. The 20 ms poll
// timeouts let both loops notice stop_ even when no data comes.
void WireCapture::serve() {
    while (!stop_) {
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, 20) <= 0) continue;
        const int c = ::accept(fd_, nullptr, nullptr);
        if (c < 0) continue;
        std::string in;
        // Total bytes expected, head plus body; npos until the blank line ending the head has
        // arrived.
        std::size_t want = std::string::npos;
        char buf[4096];
        while (!stop_) {
            pollfd q{c, POLLIN, 0};
            if (::poll(&q, 1, 20) <= 0) continue;
            const ssize_t n = ::recv(c, buf, sizeof buf, 0);
            if (n <= 0) break;
            in.append(buf, static_cast<std::size_t>(n));
            const std::size_t end = in.find("\r\n\r\n");
            if (want == std::string::npos && end != std::string::npos) {
                std::size_t length = 0;
                const std::size_t cl = in.find("\r\nContent-Length: ");
                // A match past the head is body text and does not count. For "POST / HTTP/1.1"
                // with "Content-Length: 5" as its only header, cl is 15, the digits start at 15 +
                // 18 = 33, end is 34 and want is 34 + 4 + 5 = 43.
                if (cl != std::string::npos && cl < end) length = std::strtoul(in.c_str() + cl + 18, nullptr, 10);
                want = end + 4 + length;
            }
            if (want != std::string::npos && in.size() >= want) break;
        }
        {
            // Stored before the reply goes out, so a client that has its response will find its
            // request in requests(). A request cut short by a disconnect is stored as far as it
            // came.
            std::lock_guard<std::mutex> lock(mutex_);
            requests_.push_back(in);
        }
        ::send(c, response_.data(), response_.size(), MSG_NOSIGNAL);
        ::shutdown(c, SHUT_WR);
        ::close(c);
    }
}

// Runs the openssl tool in dir and returns the paths of the files it wrote. On failure it writes
// through error, which must therefore not be null.
std::optional<ThrowawayCa> ThrowawayCa::make(const std::filesystem::path& dir, const std::string& san,
                                             std::string* error) {
    ThrowawayCa ca;
    ca.caCert = (dir / "ca.pem").string();
    ca.serverCert = (dir / "server.pem").string();
    ca.serverKey = (dir / "server.key").string();
    const std::string d = dir.string();
    // Fixed arguments; the only varying part is the temp folder this test made.
    const std::string ext = d + "/ext.cnf";
    {
        FILE* f = std::fopen(ext.c_str(), "w");
        if (!f) {
            *error = "cannot write " + ext;
            return std::nullopt;
        }
        std::fprintf(f, "subjectAltName=%s\nbasicConstraints=CA:FALSE\n", san.c_str());
        std::fclose(f);
    }
    // Each step needs the files of the one before: a self-signed authority, then a server key with
    // its signing request, then the certificate signed with the extension file.
    const std::string steps[] = {
        "openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=qv-test-ca -keyout '" + d + "/ca.key' -out '" +
            ca.caCert + "'",
        "openssl req -newkey rsa:2048 -nodes -subj /CN=qv-test-server -keyout '" + ca.serverKey + "' -out '" + d +
            "/server.csr'",
        "openssl x509 -req -in '" + d + "/server.csr' -CA '" + ca.caCert + "' -CAkey '" + d +
            "/ca.key' -CAcreateserial -days 1 -extfile '" + ext + "' -out '" + ca.serverCert + "'",
    };
    for (const auto& s : steps) {
        if (std::system((s + " >/dev/null 2>&1").c_str()) != 0) {
            *error = "openssl failed: " + s;
            return std::nullopt;
        }
    }
    return ca;
}

}  // namespace qv::test

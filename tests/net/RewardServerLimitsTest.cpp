// The stand-in server under hostile or heavy load: capped bodies, bounded memory, slow clients shut out, and
// every post recorded exactly once.
#include <arpa/inet.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fstream>
#include <set>
#include <thread>

#include "NetFixture.h"
#include "support/TestEngine.h"

namespace qv::test {
namespace {

std::unique_ptr<reward::RewardServer> started(reward::RewardServerConfig cfg) {
    cfg.today = "2024-03-07";
    auto s = std::make_unique<reward::RewardServer>(std::move(cfg));
    std::string err;
    EXPECT_TRUE(s->start(&err)) << err;
    return s;
}

TEST(RewardServerLimits, EveryBodyOverTheCapIsRefusedAndNotKept) {
    auto server = started({});
    httplib::Client cli("127.0.0.1", server->port());
    const std::string big(100 * 1024, 'x');
    for (const char* type :
         {"application/octet-stream", "application/json", "text/plain", "application/x-www-form-urlencoded"}) {
        SCOPED_TRACE(type);
        auto r = cli.Post(reward::kDailyPath, big, type);
        ASSERT_TRUE(r);
        EXPECT_EQ(r->status, 413);
    }
    // No length given in advance: the body comes in chunks and is cut off at the cap all the same.
    auto chunked = cli.Post(
        reward::kDailyPath,
        [&](std::size_t offset, httplib::DataSink& sink) {
            if (offset >= big.size()) sink.done();
            else sink.write(big.data() + offset, 4096);
            return true;
        },
        "application/octet-stream");
    if (chunked) {
        EXPECT_EQ(chunked->status, 413);  // or the connection was closed on it
    }
    for (const auto& r : server->requests()) EXPECT_LE(r.body.size(), 8192u) << r.path;

    // Up to the cap exactly a body is read and answered, with its length given or in chunks.
    const std::string full(8192, 'x');
    for (const std::string& body : {std::string(100, 'x'), full}) {
        auto r = cli.Post(reward::kDailyPath, body, "application/octet-stream");
        ASSERT_TRUE(r);
        EXPECT_EQ(r->status, 401) << body.size() << " bytes";
    }
    auto fullChunked = cli.Post(
        reward::kDailyPath,
        [&](std::size_t offset, httplib::DataSink& sink) {
            if (offset >= full.size()) sink.done();
            else sink.write(full.data() + offset, 4096);
            return true;
        },
        "application/octet-stream");
    ASSERT_TRUE(fullChunked);
    EXPECT_EQ(fullChunked->status, 401) << "the cap's length in chunks";
    auto over = cli.Post(reward::kDailyPath, full + "x", "application/octet-stream");
    ASSERT_TRUE(over);
    EXPECT_EQ(over->status, 413);
}

// A connection to the server on loopback, closed with the test.
struct RawClient {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    explicit RawClient(int port) {
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(static_cast<std::uint16_t>(port));
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        EXPECT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to), 0);
        timeval bound{10, 0};  // a bound on a broken server, not a wait the test relies on
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &bound, sizeof bound);
    }
    ~RawClient() { ::close(fd); }
    void send(const std::string& bytes) const { ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL); }
    std::string statusLine() const {
        std::string got;
        char c = 0;
        while (got.find("\r\n") == std::string::npos && ::recv(fd, &c, 1, 0) == 1) got += c;
        return got;
    }
};

TEST(RewardServerLimits, ABodyWithNeitherALengthNorChunksIsRefusedBeforeItIsRead) {
    auto server = started({});
    for (const char* method : {"POST", "PUT", "PATCH", "DELETE"}) {
        SCOPED_TRACE(method);
        RawClient c(server->port());
        c.send(std::string(method) + " " + reward::kDailyPath + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
        c.send(std::string(64 * 1024, 'x'));  // and the client goes on sending: the answer does not wait for its end
        EXPECT_EQ(c.statusLine(), "HTTP/1.1 411 Length Required\r\n");
    }
    for (const auto& r : server->requests()) EXPECT_TRUE(r.body.empty()) << r.path;
    // A length of 0 is a length.
    RawClient c(server->port());
    c.send(std::string("POST ") + reward::kDailyPath + " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 0\r\n\r\n");
    EXPECT_EQ(c.statusLine(), "HTTP/1.1 401 Unauthorized\r\n");
}

TEST(RewardServerLimits, HistoryIsBoundedWhileTheRecordFileHasEveryPostExactlyOnce) {
    TempDir dir;
    const auto file = (dir.path() / "requests.jsonl").string();
    constexpr int kThreads = 4, kEach = 15;
    {
        reward::RewardServerConfig cfg;
        cfg.recordFile = file;
        cfg.historyLimit = 20;
        auto server = started(cfg);
        const std::string base = server->baseUrl();
        const net::Fields headers{{"Client-Service", kApiKey}, {"Auth-Key", kAuthKey}};
        auto post = [&](net::HttpClient& c, const std::string& user, const std::string& adv) {
            return awaitResult(c, c.postForm(base + reward::kDailyPath,
                                             {{"X-API-KEY", kApiKey}, {"userid", user}, {"adv", adv}}, headers));
        };
        net::HttpClient first;
        ASSERT_TRUE(post(first, "u-first", "first"));
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t)
            threads.emplace_back([&, t] {
                net::HttpClient c;
                for (int i = 0; i < kEach; ++i) {  // each a user of its own: more user-days than the history holds
                    const std::string n = std::to_string(t * 100 + i);
                    post(c, "u-" + n, n);
                }
            });
        for (auto& t : threads) t.join();
        EXPECT_EQ(server->requests().size(), 20u);
        EXPECT_EQ(server->dailyPosts().size(), 20u);
        // A repeat is still known once the first post has left the history.
        const auto again = post(first, "u-first", "again");
        ASSERT_TRUE(again);
        EXPECT_TRUE(Json_my::CreateFromJSON(again->body)->daily_active_done);
    }
    std::ifstream in(file);
    std::multiset<std::string> advs;
    for (std::string line; std::getline(in, line);) {
        const auto j = nlohmann::json::parse(line, nullptr, false);
        ASSERT_TRUE(j.is_object()) << line;
        for (const auto& f : j["form"])
            if (f[0] == "adv") advs.insert(f[1].get<std::string>());
    }
    EXPECT_EQ(advs.size(), static_cast<std::size_t>(kThreads * kEach + 2));
    for (int t = 0; t < kThreads; ++t)
        for (int i = 0; i < kEach; ++i) EXPECT_EQ(advs.count(std::to_string(t * 100 + i)), 1u);
}

TEST(RewardServerLimits, SlowClientsAreShutOutSoNormalRequestsAreAnswered) {
    reward::RewardServerConfig cfg;
    cfg.requestDeadlineMs = 300;
    auto server = started(cfg);
    // More connections than workers, each with one byte of a request and then nothing.
    std::vector<int> slow;
    for (int i = 0; i < 64; ++i) {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(static_cast<std::uint16_t>(server->port()));
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to), 0);
        ASSERT_EQ(::send(fd, "P", 1, 0), 1);
        slow.push_back(fd);
    }
    net::HttpOptions opts;
    opts.totalTimeoutMs = 3000;  // below the library's own 5 s read time-out that would free the workers otherwise
    net::HttpClient client(opts);
    const auto r = awaitResult(client, client.postForm(server->baseUrl() + reward::kVersionPath,
                                                       {{"X-API-KEY", kApiKey}, {"vcode", "1.0"}},
                                                       {{"Client-Service", kApiKey}, {"Auth-Key", kAuthKey}}));
    ASSERT_TRUE(r);
    EXPECT_FALSE(r->transportError) << r->errorText;
    EXPECT_EQ(r->status, 200);
    for (int fd : slow) ::close(fd);

    // An answer that takes longer than the deadline is no slow client.
    server->setFailure(reward::kVersionPath, *reward::Failure::parse("delay:600"));
    const auto late = awaitResult(client, client.postForm(server->baseUrl() + reward::kVersionPath,
                                                          {{"X-API-KEY", kApiKey}, {"vcode", "1.0"}},
                                                          {{"Client-Service", kApiKey}, {"Auth-Key", kAuthKey}}));
    ASSERT_TRUE(late);
    EXPECT_FALSE(late->transportError) << late->errorText;
    EXPECT_EQ(late->status, 200);
}

}  // namespace
}  // namespace qv::test

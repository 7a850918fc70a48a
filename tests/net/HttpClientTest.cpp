// The form-post client against real loopback servers.
#include "net/NetFixture.h"

#include <gtest/gtest.h>

namespace qv::test {
namespace {

using net::Fields;
using net::HttpClient;
using net::HttpOptions;
using net::HttpResult;

// Posts forms through HttpClient to servers on the loopback interface and checks the bytes sent,
// the result handed back and the limits kept. postForm returns an id, awaitResult waits for that
// request, and a result can be taken once. WireCapture answers with a fixed response, such as one
// built here with a length matching its body, and keeps the raw requests; the RewardServerTest
// tests talk to the reward server, which can be told to fail in set ways. A transport error means
// no usable response arrived, an HTTP error means a status from 400 up.
std::string okResponse(const std::string& body) {
    return "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) +
           "\r\nConnection: close\r\n\r\n" + body;
}

// Values that need encoding arrive byte for byte, names included, in the order sent.
TEST_F(RewardServerTest, FormFieldsRoundTripInOrderThroughTheServer) {
    // The values hold the characters a form uses itself, such as &, =, + and %, besides line
    // breaks and text outside ASCII. The name "na me&=+" shows that names are encoded as well, and
    // the value "%41" must come back as those three characters, not as A.
    const Fields fields = {
        {"userid", "two words"},      {"adv", "a&b=c"},           {"plus", "1+1 = 2"},
        {"percent", "100%"},          {"utf8", "Ünïcødé 日本 🚚"}, {"empty", ""},
        {"unreserved", "AZaz09-._~"}, {"lines", "a\r\nb"},        {"na me&=+", "%41"},
        {"zz-last", "?#/;:@!$'()*,"},
    };
    const HttpResult r = reward(reward::kDailyPath, fields);
    ASSERT_FALSE(r.transportError) << r.errorText;
    ASSERT_FALSE(r.httpError) << r.errorText;

    const auto got = server->requests();
    ASSERT_EQ(got.size(), 1u);
    // The key goes out as the first form field, ahead of the caller's fields, and the comparison
    // covers the order too.
    Fields expected{{"X-API-KEY", kApiKey}};
    expected.insert(expected.end(), fields.begin(), fields.end());
    EXPECT_EQ(got[0].form, expected);
    // Space travels as %20, so a literal '+' can never be read back as a space.
    EXPECT_NE(got[0].body.find("userid=two%20words&adv=a%26b%3Dc&plus=1%2B1%20%3D%202"), std::string::npos)
        << got[0].body;
}

// What goes over the wire, exactly: content type first, then the headers in the order given.
TEST(HttpWire, BodyAndHeaderLinesInOrder) {
    WireCapture wire(okResponse(R"({"msg":"Success"})"));
    HttpClient client;
    const auto id = client.postForm(wire.url("/Game_apis/check_user_new"),
                                    {{"X-API-KEY", "k"}, {"referid", "ab cd"}, {"é", "ü&"}},
                                    {{"Zeta-First", "z"}, {"Client-Service", "k"}, {"Auth-Key", "a"}, {"Empty", ""}});
    const auto r = awaitResult(client, id);
    ASSERT_TRUE(r);
    EXPECT_FALSE(r->transportError || r->httpError) << r->errorText;
    EXPECT_EQ(r->body, R"({"msg":"Success"})");

    const auto reqs = wire.requests();
    ASSERT_EQ(reqs.size(), 1u);
    const std::string& raw = reqs[0];
    // rfind with position 0 can match only at the start, so this is a starts-with check on the
    // request line.
    EXPECT_EQ(raw.rfind("POST /Game_apis/check_user_new HTTP/1.1\r\n", 0), 0u) << raw;
    // The encoding works on UTF-8 bytes: é becomes %C3%A9 and ü becomes %C3%BC, while the & inside
    // the value becomes %26 so that it does not start a new field.
    const std::string body = "X-API-KEY=k&referid=ab%20cd&%C3%A9=%C3%BC%26";
    EXPECT_EQ(raw.substr(raw.find("\r\n\r\n") + 4), body);

    // A header with an empty value must still be sent, as its name and colon with nothing after
    // them.
    const std::vector<std::string> ordered = {"\r\nContent-Type: application/x-www-form-urlencoded; charset=utf-8\r\n",
                                              "\r\nZeta-First: z\r\n", "\r\nClient-Service: k\r\n",
                                              "\r\nAuth-Key: a\r\n", "\r\nEmpty:\r\n"};
    std::size_t at = 0;
    for (const auto& line : ordered) {
        const std::size_t pos = raw.find(line, at);
        ASSERT_NE(pos, std::string::npos) << "missing or out of order: " << line << "\n" << raw;
        // Moves on by one character and not by the whole line, because the line break that ends
        // one header is also the one that begins the next pattern. Skipping it would miss a header
        // that follows directly.
        at = pos + 1;
    }
    // An Expect header would make the client wait for the server's go-ahead before sending the
    // body.
    EXPECT_EQ(raw.find("Expect:"), std::string::npos) << raw;
    EXPECT_EQ(raw.find("\r\nContent-Length: " + std::to_string(body.size()) + "\r\n") != std::string::npos, true);
}

TEST(HttpWire, RedirectIsReturnedNotFollowed) {
    // This server would give a good answer if asked, so its empty request list shows that the
    // redirect was not followed. The 302 comes back as a plain result with neither error flag set.
    WireCapture target(okResponse("{}"));
    WireCapture wire("HTTP/1.1 302 Found\r\nLocation: " + target.url("/elsewhere") +
                     "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
    HttpClient client;
    const auto r = awaitResult(client, client.postForm(wire.url(), {{"a", "b"}}, {}));
    ASSERT_TRUE(r);
    EXPECT_FALSE(r->transportError || r->httpError);
    EXPECT_EQ(r->status, 302);
    EXPECT_TRUE(target.requests().empty());
}

TEST(HttpWire, HeaderThatCouldSplitTheRequestIsRefusedBeforeSending) {
    WireCapture wire(okResponse("{}"));
    HttpClient client;
    // A line break in a value, a space in a name and an empty name: each breaks the form of a
    // header line.
    const std::vector<Fields> bad = {{{"Auth-Key", "a\r\nX-Injected: 1"}}, {{"Bad Name", "v"}}, {{"", "v"}}};
    for (const auto& headers : bad) {
        const auto id = client.postForm(wire.url(), {{"a", "b"}}, headers);
        // The refusal needs no polling: postForm still returns an id, and its result is ready at
        // once, to be taken like any other.
        EXPECT_TRUE(client.done(id));
        const auto r = client.take(id);
        ASSERT_TRUE(r);
        EXPECT_TRUE(r->transportError);
        EXPECT_EQ(r->errorText.find("a\r\n"), std::string::npos);
    }
    EXPECT_EQ(client.inFlight(), 0u);
    EXPECT_TRUE(wire.requests().empty());
}

TEST(HttpWire, StatusesFrom400AreHttpErrors) {
    for (const std::string line : {"400 Bad Request", "404 Not Found"}) {
        WireCapture wire("HTTP/1.1 " + line + "\r\nContent-Length: 2\r\nConnection: close\r\n\r\n{}");
        HttpClient client;
        const auto r = awaitResult(client, client.postForm(wire.url("/x"), {{"a", "b"}}, {}));
        ASSERT_TRUE(r) << line;
        EXPECT_FALSE(r->transportError) << line;
        EXPECT_TRUE(r->httpError) << line;
        // stoi stops at the first character that is not a digit, so "404 Not Found" gives 404.
        EXPECT_EQ(r->status, std::stoi(line)) << line;
        EXPECT_EQ(r->errorText, "HTTP/1.1 " + line);
    }
}

TEST(HttpWire, ABodyOfExactlyTheCapIsAccepted) {
    const std::string body = R"({"msg":"Success"})";  // 17 bytes, 0x11
    // The cap is inclusive, and both ways of giving the length have to agree on that: 17 bytes
    // announced in Content-Length, and 17 bytes sent as one chunk whose size line is 11 in
    // hexadecimal.
    for (const std::string& response :
         {okResponse(body), "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nConnection: close\r\n\r\n11\r\n" + body +
                                "\r\n0\r\n\r\n"}) {
        WireCapture wire(response);
        HttpOptions o;
        o.maxBody = body.size();
        HttpClient client(o);
        const auto r = awaitResult(client, client.postForm(wire.url("/x"), {{"a", "b"}}, {}));
        ASSERT_TRUE(r);
        EXPECT_FALSE(r->transportError || r->httpError) << r->errorText;
        EXPECT_EQ(r->body, body);
    }
}

TEST(HttpSettings, TimeOutsAndTheBodyCapComeFromTheSettings) {
    // The settings go into the configuration before the engine is built; the three values differ,
    // so one read into the wrong option would show.
    TestEngine t(gameRegistry(), {}, [](EngineConfig& c) {
        c.settings.set("http_connect_timeout_ms", 1234);
        c.settings.set("http_timeout_ms", 5678);
        c.settings.set("http_max_body", 4096);
    });
    const HttpOptions& o = t->http().options();
    EXPECT_EQ(o.connectTimeoutMs, 1234);
    EXPECT_EQ(o.totalTimeoutMs, 5678);
    EXPECT_EQ(o.maxBody, 4096u);
}

// An HTTP error status with a body that reads as success is still an error.
TEST_F(RewardServerTest, Http500WithSuccessBodyIsAnHttpError) {
    server->setFailure(reward::kReferralPath, *reward::Failure::parse("http500"));
    const HttpResult r = reward(reward::kReferralPath, {{"referid", "ABCD"}});
    EXPECT_FALSE(r.transportError);
    EXPECT_TRUE(r.httpError);
    EXPECT_EQ(r.status, 500);
    EXPECT_EQ(r.errorText, "HTTP/1.1 500 Internal Server Error");
    EXPECT_NE(r.body.find("\"Success\""), std::string::npos);
    // The key was sent with the request, and the error text must not repeat it.
    EXPECT_EQ(r.errorText.find(kApiKey), std::string::npos);
}

TEST(HttpTransport, RefusedConnectionIsATransportError) {
    // Stays in scope for the whole test, so that the port goes on refusing while the request runs.
    RefusingPort closed;
    HttpClient client;
    const auto id = client.postForm("http://127.0.0.1:" + std::to_string(closed.port()) + "/x",
                                    {{"X-API-KEY", "secret-form-value"}}, {{"Auth-Key", "secret-header-value"}});
    const auto r = awaitResult(client, id);
    ASSERT_TRUE(r);
    EXPECT_TRUE(r->transportError);
    EXPECT_FALSE(r->httpError);
    // No response arrived, so there is no status to report. The text must still say something, but
    // without the form or header values sent, both of which contain the word searched for below.
    EXPECT_EQ(r->status, 0);
    EXPECT_FALSE(r->errorText.empty());
    EXPECT_EQ(r->errorText.find("secret"), std::string::npos) << r->errorText;
}

// Other schemes end as transport errors with an empty body, so a file URL cannot return a local
// file's contents as if it were an answer.
TEST(HttpTransport, OnlyHttpAndHttpsAreAllowed) {
    HttpClient client;
    for (const std::string url :
         {"file:///etc/hostname", "ftp://127.0.0.1:1/x", "gopher://127.0.0.1:1/", "dict://127.0.0.1:1/"}) {
        const auto r = awaitResult(client, client.postForm(url, {{"a", "b"}}, {}));
        ASSERT_TRUE(r) << url;
        EXPECT_TRUE(r->transportError) << url;
        EXPECT_TRUE(r->body.empty()) << url;
    }
}

// Bodies over the cap end the request, whether the length is announced up front or only streamed.
TEST_F(RewardServerTest, BodyOverTheCapIsATransportError) {
    struct Case {
        const char* name;
        std::size_t cap;
        const char* failure;  // nullptr: the normal answer
    };
    // The first case sends the normal answer, longer than 8 bytes; the second streams 67108864
    // bytes, which is 64 times 1024 times 1024, without a length up front, so the client has to
    // count as it receives.
    const Case cases[] = {
        {"announced length over a tiny cap", 8, nullptr},
        {"64 MB chunked over the default cap", HttpOptions{}.maxBody, "oversize:67108864"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Failures stay set on the server until cleared, so each case starts from the normal
        // answer.
        server->clearFailures();
        if (c.failure) server->setFailure(reward::kReferralPath, *reward::Failure::parse(c.failure));
        HttpOptions o;
        o.maxBody = c.cap;
        client.setOptions(o);
        const HttpResult r = reward(reward::kReferralPath, {{"referid", "ABCD"}});
        EXPECT_TRUE(r.transportError);
        EXPECT_FALSE(r.httpError);
        EXPECT_TRUE(r.body.empty());
        // The error names the cap in force, "limit of 8 bytes" in the first case, and the part
        // already received is dropped.
        EXPECT_NE(r.errorText.find("limit of " + std::to_string(c.cap) + " bytes"), std::string::npos) << r.errorText;
    }
    // The cap applies per request: the normal answer fits the default one.
    client.setOptions({});
    server->clearFailures();
    EXPECT_FALSE(reward(reward::kReferralPath, {{"referid", "ABCD"}}).transportError);
}

TEST_F(RewardServerTest, TotalTimeOutEndsASlowRequest) {
    // The answer is held back far longer than the 300 ms allowed, so only the client's own limit
    // can end the request in time.
    server->setFailure(reward::kVersionPath, *reward::Failure::parse("delay:60000"));
    HttpOptions o;
    o.totalTimeoutMs = 300;
    client.setOptions(o);
    const HttpResult r = reward(reward::kVersionPath, {{"package", "dadu.brindlecove.Quorvane"}, {"vcode", "1.0"}});
    EXPECT_TRUE(r.transportError);
    // The first letter is left out so that both "Timed out" and "timed out" match.
    EXPECT_NE(r.errorText.find("imed out"), std::string::npos) << r.errorText;
}

TEST_F(RewardServerTest, ManyInFlightEachGetTheirOwnAnswer) {
    // ABCD is asked twice, so two requests with the same content still need separate ids and
    // results. NOPE is an unknown code and gives an empty userid.
    const std::vector<std::pair<std::string, std::string>> asks = {{"ABCD", "u-1001"},
                                                                   {"R2D2", "u-2002"},
                                                                   {"NOPE", ""},
                                                                   {"ABCD", "u-1001"}};
    std::vector<HttpClient::RequestId> ids;
    for (const auto& [referId, userid] : asks)
        ids.push_back(startReward(reward::kReferralPath, {{"referid", referId}}));
    EXPECT_EQ(client.inFlight(), asks.size());
    // Collect in reverse order: results wait until taken.
    for (std::size_t i = asks.size(); i-- > 0;) {
        const auto r = awaitResult(client, ids[i]);
        ASSERT_TRUE(r);
        const auto rec = Json_my::CreateFromJSON(r->body);
        ASSERT_TRUE(rec);
        EXPECT_EQ(rec->userid, asks[i].second) << asks[i].first;
    }
    EXPECT_EQ(client.inFlight(), 0u);
}

TEST_F(RewardServerTest, CancelReleasesAnUnfinishedRequest) {
    server->setFailure(reward::kReferralPath, *reward::Failure::parse("delay:60000"));
    const auto slow = startReward(reward::kReferralPath, {{"referid", "ABCD"}});
    const auto quick = startReward(reward::kVersionPath, {{"vcode", "1.0"}});
    // Waiting for the quick request also drives the client, so the slow one has had its chance to
    // move and is still unfinished when cancelled.
    ASSERT_TRUE(awaitResult(client, quick));
    EXPECT_FALSE(client.done(slow));
    EXPECT_EQ(client.inFlight(), 1u);
    client.cancel(slow);
    EXPECT_EQ(client.inFlight(), 0u);
    // After cancel the id is simply unknown: done says false and take gives nothing, just as for
    // an id already taken or never made.
    EXPECT_FALSE(client.done(slow));
    EXPECT_FALSE(client.take(slow));
    EXPECT_FALSE(client.take(quick));  // already taken
    EXPECT_FALSE(client.take(12345));  // never made

    // A client that goes away with requests in flight frees them.
    auto other = std::make_unique<HttpClient>();
    other->postForm(url(reward::kReferralPath), {{"X-API-KEY", kApiKey}}, rewardHeaders());
    // One poll sets the request going before the client is destroyed. Nothing is checked
    // afterwards; the test asks only that destruction ends without trouble.
    other->poll();
    other.reset();
}

// Verification is on: a CA the system does not know is refused unless named, and the name must match.
TEST(HttpTls, PeerAndHostAreVerified) {
    TempDir dir;
    std::string err;
    auto good = ThrowawayCa::make(dir.path(), "IP:127.0.0.1", &err);
    // Without the means to make certificates the test is skipped, not failed, and the reason is
    // reported.
    if (!good) GTEST_SKIP() << err;
    std::filesystem::create_directory(dir.path() / "other");
    // The second set gets a directory of its own, so its files do not replace those of the first.
    auto wrongName = ThrowawayCa::make(dir.path() / "other", "DNS:elsewhere.invalid", &err);
    ASSERT_TRUE(wrongName) << err;

    // serverCa is a reference, so both certificate sets must outlive the cases.
    struct Case {
        const char* name;
        const ThrowawayCa& serverCa;
        bool trustCa;
        bool ok;
    };
    // Only the middle case meets both conditions. The first has a matching name but an unknown CA;
    // the third has a named CA, but a certificate for elsewhere.invalid while the server is
    // reached by its loopback address.
    const Case cases[] = {
        {"unknown CA", *good, false, false},
        {"named CA", *good, true, true},
        {"named CA, certificate for another host", *wrongName, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        reward::RewardServerConfig cfg;
        cfg.tlsCert = c.serverCa.serverCert;
        cfg.tlsKey = c.serverCa.serverKey;
        reward::RewardServer server(cfg);
        ASSERT_TRUE(server.start(&err)) << err;
        ASSERT_EQ(server.baseUrl().rfind("https://", 0), 0u);
        HttpOptions o;
        if (c.trustCa) o.caFile = c.serverCa.caCert;
        HttpClient client(o);
        const auto r = awaitResult(client, client.postForm(server.baseUrl() + reward::kVersionPath,
                                                           {{"X-API-KEY", kApiKey}, {"vcode", "1"}},
                                                           {{"Client-Service", kApiKey}, {"Auth-Key", kAuthKey}}));
        ASSERT_TRUE(r);
        EXPECT_EQ(!r->transportError && !r->httpError, c.ok) << r->errorText;
        // A refused certificate ends the exchange before the request is sent, so the server must
        // have seen nothing, the key in the form and headers included.
        EXPECT_EQ(server.requests().size(), c.ok ? 1u : 0u);
    }
}

}  // namespace
}  // namespace qv::test

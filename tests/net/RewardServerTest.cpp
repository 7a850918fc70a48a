// The reward stand-in server, driven by the game's own HTTP client.
#include "net/NetFixture.h"

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <fstream>

namespace qv::test {
namespace {

using net::Fields;
using net::HttpResult;
using reward::Failure;

// Turns an answer into its record for tests that expect a good one. The EXPECTs mark the test as
// failed but let it run on, and value_or hands back a default record, so a caller never
// dereferences an empty optional. An answer with an HTTP error fails here even when its body
// parses.
Json_my recordOf(const HttpResult& r) {
    EXPECT_FALSE(r.transportError || r.httpError) << r.errorText;
    std::string err;
    auto rec = Json_my::CreateFromJSON(r.body, &err);
    EXPECT_TRUE(rec) << err << " in " << r.body;
    return rec.value_or(Json_my{});
}

// Parts compare as numbers from left to right, and missing parts count as zero: "1.10" beats "1.9"
// because 10 > 9, and "1.2" equals "1.2.0". An empty order means that one side is no dotted
// number, which must stay distinct from 0, the result for equal versions.
TEST(VersionCompare, DottedNumbers) {
    struct Case {
        const char *a, *b;
        std::optional<int> order;
    };
    const Case cases[] = {
        {"1.2", "1.2", 0},   {"1.2", "1.2.0", 0}, {"1.10", "1.9", 1},      {"1.9", "1.10", -1},
        {"2", "1.99.99", 1}, {"1.02", "1.2", 0},  {"1.2", "", {}},         {"1.2", "1.x", {}},
        {"1..2", "1", {}},   {"v1.2", "1", {}},   {"1.2", "1.2-beta", {}}, {"1.2.", "1", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(reward::compareVersions(c.a, c.b), c.order) << c.a << " vs " << c.b;
}

// An update is announced only when the latest version is greater than the client's vcode. An unset
// latest version or an unreadable vcode gives no update instead of an error.
TEST_F(RewardServerTest, VersionCheckAnswers) {
    struct Case {
        const char *latest, *vcode;
        bool compulsory, apiCallFlag, update;
    };
    // The two flags vary independently of the version result: the second row is compulsory with no
    // update, and the third has an update with the API flag off.
    const Case cases[] = {
        {"1.2", "1.1", false, true, true},  {"1.2", "1.2", true, true, false}, {"1.10", "1.9", true, false, true},
        {"1.2", "1.3", false, true, false}, {"", "1.0", false, true, false},   {"1.2", "garbage", false, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.latest) + " vs " + c.vcode);
        // The running server is changed between posts. Since reward() waits for its answer, no
        // request is in flight when the next row's settings come in.
        server->setVersionInfo(c.latest, c.compulsory, c.apiCallFlag);
        const Json_my rec = recordOf(
            reward(reward::kVersionPath, {{"package", "dadu.brindlecove.Quorvane"}, {"vcode", c.vcode}}));
        EXPECT_EQ(rec.is_update, c.update);
        EXPECT_EQ(rec.is_complasury, c.compulsory);
        EXPECT_EQ(rec.api_call_flag, c.apiCallFlag);
    }
}

// Found: status true and "Success". Not found: status true with another msg. Check not carried out: status false.
TEST_F(RewardServerTest, ReferralCheckAnswers) {
    struct Case {
        const char* name;
        Fields fields;
        bool status;
        bool success;
        const char *userid, *userName;
    };
    // The ids that match come from defaultConfig(). The lookup is exact, so "abcd" and "ABCD " are
    // unknown ids with status true, while an empty or absent id means that no check was made and
    // gives status false.
    const Case cases[] = {
        {"known id", {{"referid", "ABCD"}}, true, true, "u-1001", "Ann"},
        {"UTF-8 name", {{"referid", "R2D2"}}, true, true, "u-2002", "Bob Ünal"},
        {"unknown id", {{"referid", "ZZZZ"}}, true, false, "", ""},
        {"case matters", {{"referid", "abcd"}}, true, false, "", ""},
        {"sent as typed, no trimming", {{"referid", "ABCD "}}, true, false, "", ""},
        {"empty id", {{"referid", ""}}, false, false, "", ""},
        {"no id field", {}, false, false, "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // With no fields at all the form still carries X-API-KEY, so the last row gets past the
        // key check and tests the missing id itself.
        const Json_my rec = recordOf(reward(reward::kReferralPath, c.fields));
        EXPECT_EQ(rec.status, c.status);
        // Only "Success" is compared as text. Other answers may word their message freely, as long
        // as it is not empty.
        EXPECT_EQ(rec.msg == "Success", c.success) << rec.msg;
        EXPECT_FALSE(rec.msg.empty());
        EXPECT_EQ(rec.userid, c.userid);
        EXPECT_EQ(rec.user_name, c.userName);
    }
}

// A repeat is the same user on the same server day, whatever adv says: the second post has adv "5"
// instead of "0" and is still a repeat, while the same user a day later is not. Repeats are
// acknowledged with "Success" and recorded too, hence three posts in the end.
TEST_F(RewardServerTest, DailyPostsAreRecordedAndRepeatsStillAcknowledged) {
    const Fields post = {{"userid", "u-1001"}, {"gameid", "6"}, {"package", "dadu.brindlecove.Quorvane"}, {"adv", "0"}};
    const Json_my first = recordOf(reward(reward::kDailyPath, post));
    Fields again = post;
    // This relies on adv being the last field of post. A field added after it would be changed in
    // its place.
    again.back().second = "5";
    const Json_my second = recordOf(reward(reward::kDailyPath, again));
    // Moves the server's date without a restart, so the posts of the day before remain in the list
    // checked below.
    server->setToday("2024-03-08");
    const Json_my nextDay = recordOf(reward(reward::kDailyPath, post));

    EXPECT_EQ(first.msg, "Success");
    EXPECT_FALSE(first.daily_active_done);
    EXPECT_EQ(second.msg, "Success");
    EXPECT_TRUE(second.daily_active_done);
    EXPECT_FALSE(nextDay.daily_active_done);

    const auto posts = server->dailyPosts();
    ASSERT_EQ(posts.size(), 3u);
    EXPECT_EQ(posts[0].userid, "u-1001");
    EXPECT_EQ(posts[0].day, "2024-03-07");
    EXPECT_EQ(posts[0].adv, "0");
    EXPECT_FALSE(posts[0].repeat);
    EXPECT_EQ(posts[1].adv, "5");
    EXPECT_TRUE(posts[1].repeat);
    EXPECT_EQ(posts[2].day, "2024-03-08");
    EXPECT_FALSE(posts[2].repeat);
    // Rebuilds the form as startReward() sends it, with X-API-KEY in front, because the recorded
    // form must match in content and order.
    Fields full{{"X-API-KEY", kApiKey}};
    full.insert(full.end(), post.begin(), post.end());
    EXPECT_EQ(posts[0].form, full);

    EXPECT_NE(recordOf(reward(reward::kDailyPath, {{"adv", "0"}})).msg, "Success");  // no userid
    // The post without a userid was refused and left no entry, so the count stays at three.
    EXPECT_EQ(server->dailyPosts().size(), 3u);
}

// The upload carries its key in the form field auth_key, with the API key as its value, and needs
// no headers. That is why it goes through post() and not reward(), which would add X-API-KEY and
// both headers.
TEST_F(RewardServerTest, ProfileUploadIsRecorded) {
    const Fields form = {{"user_id", " "},          {"auth_key", kApiKey},
                         {"gameid", "1"},           {"package", "dadu.brindlecove.Tessaline"},
                         {"name", "Ann"},           {"email", "ann@example.com"},
                         {"fuser_id", "1234567890"}};
    const HttpResult r = post(reward::kProfilePath, form, {});
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(recordOf(r).msg, "Success");
    const auto uploads = server->profileUploads();
    ASSERT_EQ(uploads.size(), 1u);
    // The form must come back as sent, including the single space in user_id, so the server may
    // neither trim nor drop fields.
    EXPECT_EQ(uploads[0], form);
}

// Uses post() throughout, since reward() would add the right keys and hide the mistake under test.
TEST_F(RewardServerTest, WrongOrMissingKeysAnswer401) {
    struct Case {
        const char* name;
        const char* path;
        Fields form, headers;
    };
    const Fields good = {{"Client-Service", kApiKey}, {"Auth-Key", kAuthKey}};
    // Each row breaks the keys in one way. "qowtrelaM" differs only in the case of its last
    // letter, and the key with "x" appended would pass a check that compared only the beginning.
    const Case cases[] = {
        {"no X-API-KEY", reward::kVersionPath, {{"vcode", "1"}}, good},
        {"wrong X-API-KEY", reward::kReferralPath, {{"X-API-KEY", "qowtrelaM"}, {"referid", "ABCD"}}, good},
        {"X-API-KEY with a longer tail", reward::kDailyPath, {{"X-API-KEY", kApiKey + "x"}, {"userid", "u"}}, good},
        {"no Client-Service", reward::kVersionPath, {{"X-API-KEY", kApiKey}}, {{"Auth-Key", kAuthKey}}},
        {"wrong Auth-Key",
         reward::kVersionPath,
         {{"X-API-KEY", kApiKey}},
         {{"Client-Service", kApiKey}, {"Auth-Key", kApiKey}}},
        {"keys swapped",
         reward::kVersionPath,
         {{"X-API-KEY", kApiKey}},
         {{"Client-Service", kAuthKey}, {"Auth-Key", kApiKey}}},
        {"upload without auth_key", reward::kProfilePath, {{"name", "Ann"}}, {}},
        {"upload with the auth key", reward::kProfilePath, {{"auth_key", kAuthKey}}, {}},
        {"key in a header only does not do for the upload", reward::kProfilePath, {{"name", "Ann"}}, good},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const HttpResult r = post(c.path, c.form, c.headers);
        // A 401 is a complete answer, so it counts as an HTTP error and not as a transport error.
        // For the same reason the body is parsed directly here: recordOf() would fail on the HTTP
        // error.
        EXPECT_FALSE(r.transportError);
        EXPECT_TRUE(r.httpError);
        EXPECT_EQ(r.status, 401);
        const auto body = Json_my::CreateFromJSON(r.body);
        ASSERT_TRUE(body);
        EXPECT_FALSE(body->msg.empty());
        EXPECT_NE(body->msg, "Success");
    }
    EXPECT_TRUE(server->dailyPosts().empty());
    EXPECT_TRUE(server->profileUploads().empty());
    // Refused requests still appear in requests(), once per row, although none of them became a
    // daily post or an upload.
    EXPECT_EQ(server->requests().size(), std::size(cases));
}

// Each failure mode as the game's client and record see it, on a referral check that would succeed.
TEST_F(RewardServerTest, FailureModesAsTheClientSeesThem) {
    struct Case {
        const char* mode;
        bool transportError, httpError;
        bool record;        // a Json_my comes out of the body
        std::string error;  // CreateFromJSON's error when there is no record
        bool status;
        std::string msg;
        std::size_t warnings = 0;
    };
    // With http500 the body still holds a successful record, so only httpError tells the client
    // that the call failed. In the row with status 1 and userid 7 both fields have the wrong type:
    // that makes two warnings and leaves status false, while msg is kept.
    const Case cases[] = {
        {"http500", false, true, true, "", true, "Success"},
        {"status-false", false, false, true, "", false, "Success"},
        {"msg:success", false, false, true, "", true, "success"},
        {"msg:Referral service down", false, false, true, "", true, "Referral service down"},
        {"empty", false, false, false, "empty response", false, ""},
        {"not-object", false, false, false, "response is not a JSON object", false, ""},
        {"body:{}", false, false, true, "", false, ""},
        {"body:{\"status\":1,\"msg\":\"Success\",\"userid\":7}", false, false, true, "", false, "Success", 2},
        {"body:<html>oops</html>", false, false, false, "response is not valid JSON", false, ""},
        {"delay:30", false, false, true, "", true, "Success"},
        {"oversize:2097152", true, false, false, "", false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        std::string err;
        auto f = Failure::parse(c.mode, &err);
        ASSERT_TRUE(f) << err;
        server->setFailure(reward::kReferralPath, *f);
        const HttpResult r = reward(reward::kReferralPath, {{"referid", "ABCD"}});
        EXPECT_EQ(r.transportError, c.transportError) << r.errorText;
        EXPECT_EQ(r.httpError, c.httpError) << r.errorText;
        // After a transport error there is no body to judge, so the record columns of the oversize
        // row are not looked at.
        if (c.transportError) continue;
        EXPECT_EQ(r.status, c.httpError ? 500 : 200);
        std::vector<std::string> warnings;
        const auto rec = Json_my::CreateFromJSON(r.body, &err, &warnings);
        ASSERT_EQ(rec.has_value(), c.record) << r.body;
        if (!rec) {
            EXPECT_EQ(err, c.error);
            continue;
        }
        EXPECT_EQ(rec->status, c.status);
        EXPECT_EQ(rec->msg, c.msg);
        EXPECT_EQ(warnings.size(), c.warnings);
    }
    // The last mode set was the oversize one. A normal answer now shows that clearing the failure
    // restores the endpoint and that the client still works after a broken transfer.
    server->clearFailure(reward::kReferralPath);
    EXPECT_EQ(recordOf(reward(reward::kReferralPath, {{"referid", "ABCD"}})).userid, "u-1001");
}

// Three modes on two endpoints make six requests, all of them seen but none recorded as a post or
// an upload.
TEST_F(RewardServerTest, FailedAnswersRecordNoPostButTheRequestIsSeen) {
    for (const char* mode : {"http500", "msg:Error", "empty"}) {
        server->setFailure(reward::kDailyPath, *Failure::parse(mode));
        reward(reward::kDailyPath, {{"userid", "u-1001"}, {"adv", "1"}});
        server->setFailure(reward::kProfilePath, *Failure::parse(mode));
        post(reward::kProfilePath, {{"auth_key", kApiKey}, {"name", "Ann"}}, {});
    }
    EXPECT_TRUE(server->dailyPosts().empty());
    EXPECT_TRUE(server->profileUploads().empty());
    EXPECT_EQ(server->requests().size(), 6u);
    server->clearFailures();
    // The failed attempts must not use up the user's day: the first post that succeeds is still no
    // repeat.
    EXPECT_FALSE(recordOf(reward(reward::kDailyPath, {{"userid", "u-1001"}, {"adv", "1"}})).daily_active_done);
}

TEST_F(RewardServerTest, DelayedEndpointDoesNotHoldUpTheOthers) {
    // A minute is far longer than the test should take, so the held posts are still open when they
    // are checked at the end.
    server->setFailure(reward::kReferralPath, *Failure::parse("delay:60000"));
    std::vector<net::HttpClient::RequestId> slow;
    for (int i = 0; i < 10; ++i) slow.push_back(startReward(reward::kReferralPath, {{"referid", "ABCD"}}));
    // Requests are recorded on arrival, before the delay: wait until every slow one is being held.
    for (int round = 0; round < 1200 && server->requests().size() < slow.size(); ++round) {
        // The loop keeps the client working while it waits. Its fixed number of rounds makes a
        // server that never sees all the posts fail the ASSERT below instead of hanging the test.
        client.poll();
        client.waitForActivity(50);
    }
    ASSERT_EQ(server->requests().size(), slow.size());

    const auto r = awaitResult(client, startReward(reward::kVersionPath, {{"vcode", "1.0"}}));
    ASSERT_TRUE(r);
    // With the fixture's latest version 1.2 and vcode 1.0 an update is due, so this is a real
    // answer and not just a default record.
    EXPECT_TRUE(recordOf(*r).is_update);
    // Must come before the cancelling, as it shows that the version answer overtook the held
    // posts.
    for (auto id : slow) EXPECT_FALSE(client.done(id));
    for (auto id : slow) client.cancel(id);
}

TEST_F(RewardServerTest, ManyDelayedRequestsAreEachHeldAtOnceWhileOtherEndpointsAnswer) {
    // More held connections than any fixed pool of workers would have: each waits on its own.
    server->setFailure(reward::kReferralPath, *Failure::parse("delay:60000"));
    std::vector<net::HttpClient::RequestId> slow;
    for (int i = 0; i < 100; ++i) slow.push_back(startReward(reward::kReferralPath, {{"referid", "ABCD"}}));
    for (int round = 0; round < 1200 && server->requests().size() < slow.size(); ++round) {
        client.poll();
        client.waitForActivity(50);
    }
    ASSERT_EQ(server->requests().size(), slow.size());
    // Each post is awaited before the next one starts, so the server has to answer repeatedly
    // while all 100 are held.
    for (int i = 0; i < 3; ++i) {
        const auto r = awaitResult(client, startReward(reward::kVersionPath, {{"vcode", "1.0"}}));
        ASSERT_TRUE(r);
        EXPECT_TRUE(recordOf(*r).is_update);
    }
    for (auto id : slow) EXPECT_FALSE(client.done(id));
    for (auto id : slow) client.cancel(id);
}

TEST(RewardServerRecord, FileHasEveryRequestWithKeyValuesRedacted) {
    TempDir dir;
    const auto file = (dir.path() / "requests.jsonl").string();
    {
        // The inner block ends the client and then the server before the file is read.
        reward::RewardServerConfig cfg;
        cfg.recordFile = file;
        reward::RewardServer server(cfg);
        std::string err;
        ASSERT_TRUE(server.start(&err)) << err;
        net::HttpClient client;
        const std::string base = server.baseUrl();
        awaitResult(client, client.postForm(base + reward::kVersionPath, {{"X-API-KEY", kApiKey}, {"vcode", "1 2"}},
                                            {{"Client-Service", kApiKey}, {"Auth-Key", kAuthKey}}));
        // A wrong key is hidden as well, since what was sent in a key field may still be a secret.
        awaitResult(client, client.postForm(base + reward::kProfilePath, {{"auth_key", "guess"}, {"name", "Ann"}}, {}));
    }
    std::ifstream in(file);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Searches the raw text before any parsing, so a key would be found in whatever part of a line
    // it turned up.
    EXPECT_EQ(text.find(kApiKey), std::string::npos);
    EXPECT_EQ(text.find(kAuthKey), std::string::npos);
    EXPECT_EQ(text.find("guess"), std::string::npos);

    std::vector<nlohmann::json> lines;
    std::istringstream ls(text);
    for (std::string line; std::getline(ls, line);) {
        // With exceptions turned off, a malformed line gives a discarded value, which is not an
        // object and fails the next check.
        lines.push_back(nlohmann::json::parse(line, nullptr, false));
        ASSERT_TRUE(lines.back().is_object()) << line;
    }
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0]["path"], reward::kVersionPath);
    EXPECT_EQ(lines[0]["status"], 200);
    // Fields are kept as a list of pairs in the order sent, with values decoded: "1 2" has its
    // space back.
    EXPECT_EQ(lines[0]["form"], nlohmann::json::parse(R"j([["X-API-KEY","(api key)"],["vcode","1 2"]])j"));
    EXPECT_EQ(
        lines[0]["headers"],
        nlohmann::json::parse(
            R"j([["Content-Type","application/x-www-form-urlencoded; charset=utf-8"],["Client-Service","(api key)"],["Auth-Key","(auth key)"]])j"));
    EXPECT_EQ(lines[1]["status"], 401);
    // The placeholder differs from the one for a correct key, so the file shows why the request
    // got 401 without showing what was sent.
    EXPECT_EQ(lines[1]["form"][0][1], "(not the api key)");
}

TEST(RewardServerStart, RefusesUnsafeOrBrokenSettings) {
    struct Case {
        const char* name;
        void (*change)(reward::RewardServerConfig&);
    };
    // Each row spoils the default settings in one respect. The lambdas capture nothing, which lets
    // them convert to the plain function pointer in Case.
    const Case cases[] = {
        {"any address", [](reward::RewardServerConfig& c) { c.bindAddress = "0.0.0.0"; }},
        {"a host name", [](reward::RewardServerConfig& c) { c.bindAddress = "localhost"; }},
        {"an outside address", [](reward::RewardServerConfig& c) { c.bindAddress = "192.168.1.10"; }},
        {"empty api key", [](reward::RewardServerConfig& c) { c.apiKey.clear(); }},
        {"empty auth key", [](reward::RewardServerConfig& c) { c.authKey.clear(); }},
        {"bad today", [](reward::RewardServerConfig& c) { c.today = "2024-3-7"; }},
        {"bad latest version", [](reward::RewardServerConfig& c) { c.latestVersion = "one"; }},
        {"certificate without key", [](reward::RewardServerConfig& c) { c.tlsCert = "/nonexistent.pem"; }},
        {"missing certificate files", [](reward::RewardServerConfig& c) { c.tlsCert = c.tlsKey = "/nonexistent.pem"; }},
        {"unwritable record file", [](reward::RewardServerConfig& c) { c.recordFile = "/nonexistent/dir/r.jsonl"; }},
    };
    for (const auto& c : cases) {
        // A fresh config for every row keeps one row's bad setting from causing the next row's
        // refusal.
        reward::RewardServerConfig cfg;
        c.change(cfg);
        reward::RewardServer server(cfg);
        std::string err;
        EXPECT_FALSE(server.start(&err)) << c.name;
        EXPECT_FALSE(err.empty()) << c.name;
    }
}

TEST_F(RewardServerTest, PrivacyPageAndUnknownPaths) {
    httplib::Client web("127.0.0.1", server->port());
    auto page = web.Get(reward::kPrivacyPath);
    ASSERT_TRUE(page);
    EXPECT_EQ(page->status, 200);
    EXPECT_NE(page->get_header_value("Content-Type").find("text/html"), std::string::npos);
    EXPECT_NE(page->body.find("privacy"), std::string::npos);

    EXPECT_EQ(web.Get("/Quorvane_prpoXhtml")->status, 404);  // the dot is literal
    // reward() sends valid keys, so the 404 comes from the path alone.
    const HttpResult r = reward("/Game_apis/unknown", {});
    EXPECT_TRUE(r.httpError);
    EXPECT_EQ(r.status, 404);
    // The page and both unknown paths count as requests, whichever client sent them.
    EXPECT_EQ(server->requests().size(), 3u);
}

TEST(RewardAccounts, LoadsTheFileAndNamesABadEntry) {
    TempDir dir;
    // The stream is a temporary that closes at the end of its statement, so the text is in the
    // file before the path is returned.
    auto write = [&](const std::string& name, const std::string& text) {
        std::ofstream(dir.path() / name) << text;
        return (dir.path() / name).string();
    };
    std::string err;
    auto ok = reward::RewardServer::loadAccounts(
        write("ok.json", R"({"ABCD":{"userid":"u-1","user_name":"Ann"},"EFGH":{"userid":"u-2","user_name":""}})"),
        &err);
    ASSERT_TRUE(ok) << err;
    EXPECT_EQ(ok->size(), 2u);
    EXPECT_EQ(ok->at("ABCD").user_name, "Ann");

    // A userid that is a number is refused, not converted, and the error has to name the entry's
    // key so that it can be found in a long file.
    EXPECT_FALSE(
        reward::RewardServer::loadAccounts(write("bad.json", R"({"WXYZ":{"userid":5,"user_name":"x"}})"), &err));
    EXPECT_NE(err.find("WXYZ"), std::string::npos) << err;
    EXPECT_FALSE(reward::RewardServer::loadAccounts(write("list.json", "[]"), &err));
    EXPECT_FALSE(reward::RewardServer::loadAccounts((dir.path() / "missing.json").string(), &err));
}

TEST(FailureParse, ModesAndMistakes) {
    // Only the first colon separates the mode from its text, so later colons and "=" belong to the
    // message.
    EXPECT_EQ(Failure::parse("msg:a:b=c")->text, "a:b=c");
    EXPECT_EQ(Failure::parse("delay:250")->amount, 250u);
    EXPECT_EQ(Failure::parse("body:")->text, "");
    // Modes are case-sensitive, amounts must be plain digits with nothing after them, and an
    // argument is refused where the mode takes none, as in "empty:1". "body:" above may have an
    // empty text, but "delay:" needs its number.
    for (const char* bad :
         {"", "http404", "delay:", "delay:-1", "delay:5s", "oversize:x", "msg", "empty:1", "HTTP500"}) {
        std::string err;
        EXPECT_FALSE(Failure::parse(bad, &err)) << bad;
        EXPECT_FALSE(err.empty()) << bad;
    }
}

}  // namespace
}  // namespace qv::test

// A reward server on 127.0.0.1 and a client talking to it.
#pragma once
#include "app/reward_server/RewardServer.h"
#include "net/Http.h"
#include "online/Json_my.h"
#include "support/NetTestSupport.h"

#include <gtest/gtest.h>

namespace qv::test {

inline const std::string kApiKey = "qowtrelam";
inline const std::string kAuthKey = "plixvantorude";

// A reward server on 127.0.0.1 (any free port) and a client talking to it.
class RewardServerTest : public ::testing::Test {
protected:
    void SetUp() override { startServer(defaultConfig()); }

    static reward::RewardServerConfig defaultConfig() {
        reward::RewardServerConfig cfg;
        cfg.today = "2024-03-07";
        cfg.latestVersion = "1.2";
        cfg.accounts = {{"ABCD", {"u-1001", "Ann"}}, {"R2D2", {"u-2002", "Bob Ünal"}}};
        return cfg;
    }

    void startServer(reward::RewardServerConfig cfg) {
        server.reset();
        server = std::make_unique<reward::RewardServer>(std::move(cfg));
        std::string err;
        ASSERT_TRUE(server->start(&err)) << err;
    }

    std::string url(const std::string& path) const { return server->baseUrl() + path; }

    static net::Fields rewardHeaders() { return {{"Client-Service", kApiKey}, {"Auth-Key", kAuthKey}}; }

    // A reward-server post: "X-API-KEY" first, then `fields`, with both headers.
    net::HttpClient::RequestId startReward(const std::string& path, const net::Fields& fields) {
        net::Fields form{{"X-API-KEY", kApiKey}};
        form.insert(form.end(), fields.begin(), fields.end());
        return client.postForm(url(path), form, rewardHeaders());
    }

    net::HttpResult reward(const std::string& path, const net::Fields& fields) {
        return awaitResult(client, startReward(path, fields)).value_or(net::HttpResult{});
    }

    net::HttpResult post(const std::string& path, const net::Fields& form, const net::Fields& headers) {
        return awaitResult(client, client.postForm(url(path), form, headers)).value_or(net::HttpResult{});
    }

    // The client goes first, closing its connections, so the server stops without waiting on them.
    std::unique_ptr<reward::RewardServer> server;
    net::HttpClient client;
};

}  // namespace qv::test

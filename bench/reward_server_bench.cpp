// Latency of the reward stand-in server under load, as the game's HTTP client sees it:
// - BM_VersionCheckWhileReferralsAreHeld/N: one version check at a time while N referral checks are held by a
//   10 s delay on their own endpoint (median_ms, max_ms per check);
// - BM_ConnectionBurst/N: N version checks started at once, each on its own new connection (slowest_ms: a
//   connection that overflowed the listen queue shows up as a retry a second or more later).
#include "app/reward_server/RewardServer.h"
#include "net/Http.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <iostream>

namespace {

using namespace qv;
using Clock = std::chrono::steady_clock;
using Id = net::HttpClient::RequestId;

const net::Fields kHeaders{{"Client-Service", "qowtrelam"}, {"Auth-Key", "plixvantorude"}};

Id startPost(net::HttpClient& c, const reward::RewardServer& s, const char* path, const char* field,
             const char* value) {
    return c.postForm(s.baseUrl() + path, {{"X-API-KEY", "qowtrelam"}, {field, value}}, kHeaders);
}

bool waitAll(net::HttpClient& c, const std::vector<Id>& ids, double seconds) {
    const auto until = Clock::now() + std::chrono::duration<double>(seconds);
    while (Clock::now() < until) {
        c.poll();
        if (std::all_of(ids.begin(), ids.end(), [&](Id id) { return c.done(id); })) return true;
        c.waitForActivity(5);
    }
    return false;
}

double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

void BM_VersionCheckWhileReferralsAreHeld(benchmark::State& state) {
    reward::RewardServerConfig cfg;
    cfg.latestVersion = "1.2";
    cfg.failures[reward::kReferralPath] = *reward::Failure::parse("delay:10000");
    reward::RewardServer server(cfg);
    if (!server.start()) return state.SkipWithError("server did not start");
    net::HttpClient held;
    const auto n = static_cast<std::size_t>(state.range(0));
    for (std::size_t i = 0; i < n; ++i) startPost(held, server, reward::kReferralPath, "referid", "ABCD");
    for (int round = 0; round < 2000 && server.requests().size() < n; ++round) {
        held.poll();
        held.waitForActivity(5);
    }
    std::vector<double> times;
    net::HttpClient client;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        Id id = startPost(client, server, reward::kVersionPath, "vcode", "1.0");
        if (!waitAll(client, {id}, 15)) return state.SkipWithError("no answer within 15 s");
        times.push_back(ms(Clock::now() - t0));
        client.take(id);
        held.poll();
    }
    std::sort(times.begin(), times.end());
    state.counters["held"] = static_cast<double>(server.requests().size() - times.size());
    state.counters["median_ms"] = times[times.size() / 2];
    state.counters["max_ms"] = times.back();
}
BENCHMARK(BM_VersionCheckWhileReferralsAreHeld)
    ->Arg(0)
    ->Arg(20)
    ->Arg(100)
    ->Iterations(20)
    ->Unit(benchmark::kMillisecond);

void BM_ConnectionBurst(benchmark::State& state) {
    reward::RewardServerConfig cfg;
    cfg.latestVersion = "1.2";
    reward::RewardServer server(cfg);
    if (!server.start()) return state.SkipWithError("server did not start");
    double slowest = 0;
    for (auto _ : state) {
        net::HttpClient client;  // new connections every round
        std::vector<Id> ids;
        const auto t0 = Clock::now();
        for (int i = 0; i < state.range(0); ++i)
            ids.push_back(startPost(client, server, reward::kVersionPath, "vcode", "1.0"));
        if (!waitAll(client, ids, 30)) return state.SkipWithError("the burst did not finish within 30 s");
        slowest = std::max(slowest, ms(Clock::now() - t0));
    }
    state.counters["slowest_ms"] = slowest;
}
BENCHMARK(BM_ConnectionBurst)->Arg(200)->Arg(500)->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

// Cost of one HttpClient::poll() per frame: nothing in flight versus requests held open by a server
// that answers after 5 s. Mean is the benchmark's time per iteration; worst_us is the slowest single poll.
#include "app/reward_server/RewardServer.h"
#include "net/Http.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <iostream>

namespace {

using Clock = std::chrono::steady_clock;

qv::reward::RewardServer& slowServer() {
    static qv::reward::RewardServer* server = [] {
        qv::reward::RewardServerConfig cfg;
        cfg.failures[qv::reward::kReferralPath] = *qv::reward::Failure::parse("delay:5000");
        auto* s = new qv::reward::RewardServer(cfg);
        std::string err;
        if (!s->start(&err)) {
            std::cerr << err << '\n';
            std::exit(1);
        }
        return s;
    }();
    return *server;
}

qv::net::HttpClient::RequestId startSlow(qv::net::HttpClient& c) {
    return c.postForm(slowServer().baseUrl() + qv::reward::kReferralPath,
                      {{"X-API-KEY", "qowtrelam"}, {"referid", "ABCD"}},
                      {{"Client-Service", "qowtrelam"}, {"Auth-Key", "plixvantorude"}});
}

void measure(benchmark::State& state, qv::net::HttpClient& client, std::vector<qv::net::HttpClient::RequestId>& ids) {
    Clock::duration worst{};
    std::int64_t restarted = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        client.poll();
        const auto dt = Clock::now() - t0;
        worst = std::max(worst, dt);
        for (auto& id : ids) {
            if (client.done(id)) {  // only after the 5 s delay: keep the count in flight steady
                state.PauseTiming();
                client.take(id);
                id = startSlow(client);
                ++restarted;
                state.ResumeTiming();
            }
        }
    }
    state.counters["worst_us"] = std::chrono::duration<double, std::micro>(worst).count();
    state.counters["in_flight"] = static_cast<double>(client.inFlight());
    state.counters["restarted"] = static_cast<double>(restarted);
}

void BM_PollNothingInFlight(benchmark::State& state) {
    qv::net::HttpClient client;
    std::vector<qv::net::HttpClient::RequestId> none;
    measure(state, client, none);
}
BENCHMARK(BM_PollNothingInFlight);

void BM_PollSlowRequestsInFlight(benchmark::State& state) {
    qv::net::HttpClient client;
    std::vector<qv::net::HttpClient::RequestId> ids;
    for (int i = 0; i < state.range(0); ++i) ids.push_back(startSlow(client));
    // Get them connected and sent, so the loop measures waiting transfers.
    const auto until = Clock::now() + std::chrono::milliseconds(200);
    while (Clock::now() < until) {
        client.poll();
        client.waitForActivity(10);
    }
    measure(state, client, ids);
}
BENCHMARK(BM_PollSlowRequestsInFlight)->Arg(1)->Arg(8);

}  // namespace

BENCHMARK_MAIN();

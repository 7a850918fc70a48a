// quorvane-reward-server: the reward-server and maker-server endpoints on 127.0.0.1.
#include "app/reward_server/RewardServer.h"

#include <CLI/CLI.hpp>

#include <pthread.h>
#include <csignal>
#include <cstdio>
#include <iostream>

// Turns the command line into a RewardServerConfig, runs one RewardServer on it until SIGINT or
// SIGTERM arrives, then stops it. Most options are bound to fields of `cfg` and filled in by the
// parse; the bind address, the API-call flag, the accounts file and the --fail list go through
// locals and are converted afterwards. The signal mask has to be set before the server is built,
// because the wait at the end relies on it. The process ends with 2 for a bad accounts file or
// --fail value, 1 when the server can't start and 0 after a signal.
int main(int argc, char** argv) {
    using namespace qv::reward;
    RewardServerConfig cfg;
    std::string accountsFile, bind = cfg.bindAddress;
    int apiCallFlag = 1;
    std::vector<std::string> failures;

    CLI::App app{"Stand-in reward server for Quorvane (loopback only)"};
    app.add_option("--port", cfg.port, "Port on 127.0.0.1; 0 picks a free one. The port is printed first on stdout")
        ->check(CLI::Range(0, 65535));
    app.add_option("--bind", bind, "Bind address; only 127.0.0.1 is accepted");
    app.add_option("--accounts", accountsFile, "JSON file {\"REFERID\": {\"userid\": ..., \"user_name\": ...}}")
        ->check(CLI::ExistingFile);
    app.add_option("--latest-version", cfg.latestVersion, "Latest game version (dotted numbers); none: no update");
    app.add_flag("--compulsory", cfg.compulsory, "Answer is_complasury true");
    app.add_option("--api-call-flag", apiCallFlag, "api_call_flag answered by the version check")
        ->check(CLI::IsMember({0, 1}));
    // No defaults shown in --help: these are keys.
    app.add_option("--api-key", cfg.apiKey, "API key (prefer QUORVANE_API_KEY: the command line is visible to others)")
        ->envname("QUORVANE_API_KEY");
    app.add_option("--auth-key", cfg.authKey, "Auth key (prefer QUORVANE_AUTH_KEY)")->envname("QUORVANE_AUTH_KEY");
    // A CLI11 check answers an empty string to accept the value; other text is the error shown.
    app.add_option("--today", cfg.today, "Day of the daily posts, YYYY-MM-DD; default: the local date")
        ->check([](const std::string& d) { return RewardServer::validDay(d) ? std::string() : "expected YYYY-MM-DD"; });
    app.add_option("--fail", failures,
                   "PATH=MODE, repeatable. MODE: http500, status-false, msg:TEXT, empty, "
                   "not-object, delay:MS, body:TEXT, oversize:BYTES");
    app.add_option("--record", cfg.recordFile, "Append every request as a JSON line (key values redacted)");
    app.add_option("--tls-cert", cfg.tlsCert, "PEM certificate: serve https")->check(CLI::ExistingFile);
    app.add_option("--tls-key", cfg.tlsKey, "PEM private key for --tls-cert")->check(CLI::ExistingFile);
    app.add_option("--serve-dir", cfg.serveDir, "Folder whose files answer GETs at / (the web build: build-web)")
        ->check(CLI::ExistingDirectory);
    // The macro returns from main by itself on --help or a refused option, so the code below sees
    // only values that passed their checks.
    CLI11_PARSE(app, argc, argv);

    cfg.bindAddress = bind;
    cfg.apiCallFlag = apiCallFlag == 1;
    if (!accountsFile.empty()) {
        std::string err;
        auto accounts = RewardServer::loadAccounts(accountsFile, &err);
        if (!accounts) {
            std::cerr << "quorvane-reward-server: " << err << '\n';
            return 2;
        }
        cfg.accounts = std::move(*accounts);
    }
    for (const std::string& f : failures) {
        // Only the first '=' splits, so PATH=body:a=b gives the mode "body:a=b".
        const std::size_t eq = f.find('=');
        std::string err;
        std::optional<Failure> mode;
        const std::string path = eq == std::string::npos ? f : f.substr(0, eq);
        const bool known = path == kVersionPath || path == kReferralPath || path == kDailyPath ||
                           path == kProfilePath || path == kPrivacyPath;
        if (eq == std::string::npos) err = "expected PATH=MODE, got '" + f + "'";
        else if (!known) err = "no endpoint '" + path + "'";
        else mode = Failure::parse(std::string_view(f).substr(eq + 1), &err);
        // `mode` is still empty after a missing '=', an unknown path or a refused mode, so this
        // one test covers all three and `err` says which.
        if (!mode) {
            std::cerr << "quorvane-reward-server: --fail: " << err << '\n';
            return 2;
        }
        // When a path is given twice, the later mode replaces the earlier one.
        cfg.failures[f.substr(0, eq)] = *mode;
    }

    // Block the stop signals in every thread; the main thread takes them with sigwait.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    // A new thread inherits its creator's mask, so this must come before the server can start any;
    // a thread with the signals unblocked could take one, and its default action would end the
    // process without stop().
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    // Writing to a connection the client has closed would otherwise kill the process; now the
    // write just fails.
    std::signal(SIGPIPE, SIG_IGN);

    RewardServer server(std::move(cfg));
    std::string err;
    if (!server.start(&err)) {
        std::cerr << "quorvane-reward-server: " << err << '\n';
        return 1;
    }
    // endl flushes, so a script reading the port through a pipe gets it at once; messages go to
    // stderr to keep stdout for the port.
    std::cout << server.port() << std::endl;
    std::cerr << "quorvane-reward-server: serving " << server.baseUrl() << '\n';

    int sig = 0;
    // A signal that came during start-up has stayed pending and is taken here at once.
    sigwait(&stopSignals, &sig);
    server.stop();
    std::cerr << "quorvane-reward-server: stopped\n";
    return 0;
}

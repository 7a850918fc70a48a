// build/bin/quorvane: the command line, the prefs subcommand, headless or windowed runs.
#include <cmath>
#include <cstdint>
#include <iostream>
#include <memory>

#include <CLI/CLI.hpp>

#include "Runner.h"
#include "WindowModule.h"
#include "core/Text.h"
#include "device/Device.h"
#include "prefs/Prefs.h"
#include "saved/SettingKeys.h"

using namespace qv;

namespace {

// That is 31,536,000 s, or 1,892,160,000 frames at 60 a second, which still fits a signed 32-bit
// count.
constexpr double kMaxRunFor = 365.0 * 24 * 3600;  // a run of a year of frames still ends

// Without words it prints the store as JSON, otherwise the first word picks an edit. Results go to
// stdout and complaints to stderr, so the output can be piped. The return value is the process
// exit code, 2 for whatever was refused or failed.
int prefsMain(const std::string& dataDir, const std::vector<std::string>& words) {
    try {
        const std::filesystem::path folder = dataDir.empty() ? defaultDataDir() : std::filesystem::path(dataDir);
        if (std::string why = Prefs::unusableFolder(folder); !why.empty()) {
            std::cerr << "quorvane: " << why << "\n";
            return 2;
        }
        Prefs prefs(folder, [](const std::string& m) { std::cerr << "quorvane: " << m << "\n"; });
        if (words.empty()) {
            // What is saved, or an error: never an empty object for a store that could not be read.
            if (!prefs.storeRead()) return 2;  // the reason is said above
            // A string that is not UTF-8 is printed as {"bytes": ...}, its bytes escaped as in the log file.
            nlohmann::json all = prefs.dump();
            // `value` refers into `all`, so the assignment replaces the entry in place.
            for (auto& [key, value] : all.items())
                if (value.is_string() && !isValidUtf8(value.get_ref<const std::string&>()))
                    value = nlohmann::json{{"bytes", escapeLine(value.get_ref<const std::string&>())}};
            // One line, with non-ASCII text left readable. The replace handler covers bad bytes
            // the loop doesn't reach, such as those in a key, where the default handler would
            // throw.
            std::cout << all.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) << "\n";
            return 0;
        }
        if (!prefs.saving()) {
            std::cerr << "quorvane: the saved state cannot be changed now (see above)\n";
            return 2;
        }
        const std::string& verb = words[0];
        // The word count is part of each test, so a known verb with a missing or extra word falls
        // through to the usage message.
        if (verb == "set-int" && words.size() == 3) {
            std::size_t used = 0;
            long long v = 0;
            try {
                v = std::stoll(words[2], &used);
            } catch (const std::exception&) { used = 0; }
            // `used` is how many characters stoll consumed: "12x" gives 2 of 3 and is refused.
            // Text that isn't a number, or overflows long long, lands in the catch with 0. An
            // empty word would then match its own size of 0, hence the separate test. 2147483648
            // parses in full but fails the range.
            if (words[2].empty() || used != words[2].size() || v < INT32_MIN || v > INT32_MAX) {
                std::cerr << "quorvane: set-int needs a 32-bit whole number, not '" << words[2] << "'\n";
                return 2;
            }
            prefs.setInt(words[1], static_cast<int>(v));
            return 0;
        }
        if (verb == "set-string" && words.size() == 3) {
            prefs.setString(words[1], words[2]);
            return 0;
        }
        if (verb == "delete" && words.size() == 2) {
            prefs.deleteKey(words[1]);
            return 0;
        }
        std::cerr << "quorvane: prefs takes: (nothing) | set-int KEY N | set-string KEY TEXT | delete KEY\n";
        return 2;
    } catch (const std::exception& e) {
        std::cerr << "quorvane: " << e.what() << "\n";
        return 2;
    }
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"Quorvane: a truck-driving and cargo game"};
    app.set_version_flag("--version", "quorvane " + Device::versionName());
    RunOptions o;
    o.headless = false;  // the window unless asked otherwise
    app.add_flag("--headless", o.headless, "run without a window");
    app.add_option("--run-for", o.runFor, "simulated real seconds to run (frames of 1/60 s), at most a year")
        ->check(CLI::Validator(
            [](std::string& text) -> std::string {
                double v = 0;
                // NaN compares false with both bounds, so isfinite has to catch it. Negative
                // values are refused too, which leaves omitting the option as the one way to get
                // the endless run of the default -1.
                if (!CLI::detail::lexical_cast(text, v) || !std::isfinite(v) || v < 0 || v > kMaxRunFor)
                    return "needs a number of seconds from 0 to " + std::to_string(static_cast<long>(kMaxRunFor));
                return "";
            },
            "SECONDS"));
    app.add_flag("--fast", o.fast, "no pacing to the wall clock; each frame waits for in-flight requests");
    app.add_option("--data-dir", o.dataDir, "folder of the saved state");
    app.add_option("--settings", o.settingsFile, "JSON file of settings")->check(CLI::ExistingFile);
    app.add_option("--set", o.sets, "KEY=VALUE setting (repeatable)");
    app.add_option("--log", o.logFile, "write the log to this file");
    app.add_option("--script", o.scriptFile, "play script (JSON lines)")->check(CLI::ExistingFile);
    app.add_option("--scenes", o.scenesDir, "folder of scene files and build.json")->check(CLI::ExistingDirectory);
    app.add_flag("--quiet", o.quiet, "no log lines on stderr");
    app.add_option("--record", o.recordFile, "write every input of the session to this file as a play script");
    bool autopilot = false;
    app.add_flag("--autopilot", autopilot, "drive each level along its route (the setting autopilot=true)");
    app.add_option("--frame-times", o.frameTimesFile, "write each frame's wall times to this file");
    int edit = 0;
    app.add_option("--edit", edit, "open the level editor on LEVEL (1 when none is given)")
        ->expected(0, 1)
        ->default_str("1")
        ->type_name("[LEVEL]")
        ->check(CLI::Range(1, 15));

    // The subcommand has a --data-dir of its own, so the folder may be given before or after the
    // word "prefs".
    auto* prefs = app.add_subcommand("prefs", "print or edit the saved state");
    std::string prefsDir;
    std::vector<std::string> words;
    prefs->add_option("--data-dir", prefsDir, "folder of the saved state");
    prefs->add_option("words", words, "set-int KEY N | set-string KEY TEXT | delete KEY");

    // On a bad command line, and also for --help and --version, this macro returns from main with
    // CLI11's exit code, so the lines below see checked options only.
    CLI11_PARSE(app, argc, argv);
    // If both folders are given, the subcommand's own wins.
    if (*prefs) return prefsMain(prefsDir.empty() ? o.dataDir : prefsDir, words);
    // count() tells a bare --edit from none at all: the first opens level 1, the second leaves
    // editLevel at 0 and the run starts normally. --edit 7 gives 7.
    if (app.count("--edit")) o.editLevel = edit > 0 ? edit : 1;
    // Put in front because the assignments are applied in order after the settings file: the flag
    // overrides the file, while an explicit --set autopilot=false still has the last word.
    if (autopilot) o.sets.insert(o.sets.begin(), std::string(settingKeys::autopilot) + "=true");
    if (o.headless) return runGame(o);
    std::string why;
    const WindowModule* module = loadWindowModule(why);
    if (!module) {
        std::cerr << "quorvane: the window front end cannot be loaded (" << why
                  << "); run with --headless to play without a window\n";
        return 2;
    }
    // Has to come before make(): when a display is found, this call also starts the window's slow
    // preparation, which then overlaps with the engine's start in runGame.
    if (!module->available(why)) {
        std::cerr << "quorvane: no display to open the window on (" << why
                  << "); run with --headless to play without a window\n";
        return 2;
    }
    // runGame only borrows the front end; it is deleted here after the run, through its virtual
    // destructor. That code lies in the module, which stays loaded until the process ends.
    std::unique_ptr<FrontEnd> window(module->make());
    return runGame(o, window.get());
}

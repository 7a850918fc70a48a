#pragma once
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace qv {

class Engine;
class Settings;

struct ScriptError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// A play script: one JSON object a line, each with "at" (simulated real seconds) and one action:
//   {"at":4,"call":"Class.operation"} (optional "arg": int or text)  public operation on the first shown component
//   {"at":4,"type":"Class.field","text":"ABCD"}   text of the input field a component field references
//   {"at":4,"click":"Object/Path"}                 clicks a button
//   {"at":4,"set":"KEY","value":V}                 changes a setting of the simulated platform
//   {"at":4,"pause":true}                          the app is paused (false: resumed)
//   {"at":4,"drive":{"throttle":1,"steer":0,"brake":0},"for":2}  input of the vehicle in control for "for"
//                                                  seconds, then nothing pressed (without "for": until changed)
//   {"at":4,"screenshot":"FILE.png"}               saves the window's picture (window only)
//   {"at":4,"tap":[X,Y]}                           presses and releases the mouse at a point of the 1280x720
//                                                  reference, as real input (window only)
//   {"at":4,"key":"F12","for":1}                   presses a key (by its SDL name) as real input and releases it
//                                                  after "for" seconds, else at the next display frame (window only)
class PlayScript {
public:
    struct Line {
        int number;
        double at;
        nlohmann::json action;
    };
    // Actions other parts of the platform add (e.g. "drive"): a check run when the script is read (throws
    // ScriptError's message text as std::runtime_error) and the step run at its time.
    struct Extension {
        std::function<void(const nlohmann::json& line)> check;
        std::function<void(Engine&, const nlohmann::json& line)> run;
    };
    static void addExtension(const std::string& key, Extension ext);

    // What the window does for "screenshot", "tap" and "key". Without them (headless) a script that uses either is
    // refused when it is read.
    struct WindowActions {
        std::function<void(const std::string& file)> screenshot;
        std::function<void(double x, double y)> tap;
        std::function<void(const std::string& key, double holdSeconds)> key;  // hold 0: released at once
        std::function<bool(const std::string& key)> knowsKey;
    };
    static void setWindowActions(WindowActions actions);

    // Throws ScriptError naming the line number.
    static PlayScript parse(const std::string& text, const Settings& settings, const std::string& name = "script");
    static PlayScript load(const std::string& file, const Settings& settings);

    // Runs every line that is due at `realTime`.
    void runDue(Engine& engine, double realTime);
    bool finished() const { return next_ >= lines_.size(); }
    const std::vector<Line>& lines() const { return lines_; }

private:
    void run(Engine& engine, const Line& line);
    std::string name_;
    std::vector<Line> lines_;
    std::size_t next_ = 0;
    static std::map<std::string, Extension>& extensions();
    static WindowActions& windowActions();
};

}  // namespace qv

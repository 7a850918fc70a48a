// A play script: timed lines of input actions, read and checked at once, run as their time or frame comes.
#pragma once
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "replay/Actions.h"

namespace qv {

class Engine;
class Settings;

// A play script: one JSON object a line, each with "at" (simulated real seconds) and one action:
//   {"at":4,"call":"Class.operation"} (optional "arg": int or text)  public operation on the first shown component
//   {"at":4,"type":"Class.field","text":"ABCD"}   text of the input field a component field references
//   {"at":4,"type":"Object/Path#InputField","text":"ABCD"}   text of an object's input field (or Text)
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
// Any line may carry "frame": N (a recording writes it): it then runs before engine frame N (0 is the first),
// whatever "at" says, so a replay applies each input in the frame it was recorded in.
class PlayScript {
public:
    struct Line {
        int number;
        double at;
        nlohmann::json action;
        long long frame = -1;  // -1: run by "at"
        const replay::Action* kind = nullptr;
    };

    // Throws ScriptError naming the line number.
    // `window`: what the window does for its own actions; without it (headless) they are refused.
    static PlayScript parse(const std::string& text, const Settings& settings, const std::string& name = "script",
                            const WindowActions& window = {});
    static PlayScript load(const std::string& file, const Settings& settings, const WindowActions& window = {});

    // Runs every line that is due at `realTime`.
    void runDue(Engine& engine, double realTime);
    bool finished() const { return next_ >= lines_.size(); }
    const std::vector<Line>& lines() const { return lines_; }

private:
    void run(Engine& engine, const Line& line);
    std::string name_;
    std::vector<Line> lines_;
    std::size_t next_ = 0;
    WindowActions window_;
};

}  // namespace qv

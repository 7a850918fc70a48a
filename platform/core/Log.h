// The debug log: in-memory lines, stderr and the log file.
#pragma once
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace qv {

enum class LogLevel { normal, error, engine };
const char* levelName(LogLevel);

struct LogLine {
    double time;  // simulated real seconds since the run started
    LogLevel level;
    std::string text;
};

// The debug log: every line goes to the in-memory capture and to the sinks that are switched on.
class Log {
public:
    Log();
    ~Log();
    void normal(std::string_view text) { write(LogLevel::normal, text); }
    void error(std::string_view text) { write(LogLevel::error, text); }
    void engine(std::string_view text) { write(LogLevel::engine, text); }
    void write(LogLevel level, std::string_view text);

    void setClock(std::function<double()> now) { now_ = std::move(now); }
    // Rewrites every line's text before it is kept or written anywhere (the engine names its key values there).
    void setMask(std::function<void(std::string&)> mask) { mask_ = std::move(mask); }
    void toStderr(bool on) { stderr_ = on; }
    bool toFile(const std::string& path);  // false when the file cannot be opened

    const std::vector<LogLine>& lines() const { return lines_; }
    bool contains(std::string_view text, LogLevel level) const;
    bool contains(std::string_view text) const;
    std::size_t count(std::string_view text) const;
    void clear() { lines_.clear(); }

    // "<seconds> <level> <text>" with the text escaped (escapeLine) so that it stays on one line.
    static std::string format(const LogLine&);

private:
    std::function<double()> now_;
    std::function<void(std::string&)> mask_;
    bool stderr_ = false;
    std::FILE* file_ = nullptr;
    std::vector<LogLine> lines_;
    std::size_t captureLimit_ = 200000;
};

}  // namespace qv

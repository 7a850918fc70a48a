// The debug log: in-memory lines, stderr and the log file.
#include "core/Log.h"

#include <cstdio>

#include "core/Text.h"

namespace qv {

// Stamps each log entry with a time and level and sends it to stderr, the log file and memory.
// Entries pass through write, which masks the text first and escapes it only for the printed form.
// The searches therefore compare against masked, unescaped text, and need the whole text to match.
const char* levelName(LogLevel l) {
    switch (l) {
        case LogLevel::normal: return "normal";
        case LogLevel::error: return "error";
        case LogLevel::engine: return "engine";
    }
    return "normal";
}

Log::Log() = default;
Log::~Log() {
    if (file_) std::fclose(file_);
}

// Opening with "w" empties an existing file. A failed open leaves file_ null, so write then skips
// the file.
bool Log::toFile(const std::string& path) {
    if (file_) std::fclose(file_);
    file_ = std::fopen(path.c_str(), "w");
    return file_ != nullptr;
}

std::string Log::format(const LogLine& l) {
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "%.3f", l.time);
    std::string out = stamp;
    out += ' ';
    out += levelName(l.level);
    out += ' ';
    out += escapeLine(l.text);  // one entry is one line, whatever a server or a file put in the text
    return out;
}

void Log::write(LogLevel level, std::string_view text) {
    LogLine line{now_ ? now_() : 0.0, level, std::string(text)};
    if (mask_) mask_(line.text);
    if (stderr_ || file_) {
        std::string s = format(line);
        s += '\n';
        if (stderr_) std::fputs(s.c_str(), stderr);
        if (file_) {
            std::fputs(s.c_str(), file_);
            std::fflush(file_);
        }
    }
    // Dropping the older half at once (100000 of 200000 lines) avoids shifting the whole vector
    // for every new line.
    if (lines_.size() >= captureLimit_) lines_.erase(lines_.begin(), lines_.begin() + lines_.size() / 2);
    lines_.push_back(std::move(line));
}

bool Log::contains(std::string_view text, LogLevel level) const {
    for (auto& l : lines_)
        if (l.level == level && l.text == text) return true;
    return false;
}

bool Log::contains(std::string_view text) const {
    for (auto& l : lines_)
        if (l.text == text) return true;
    return false;
}

std::size_t Log::count(std::string_view text) const {
    std::size_t n = 0;
    for (auto& l : lines_)
        if (l.text == text) ++n;
    return n;
}

}  // namespace qv

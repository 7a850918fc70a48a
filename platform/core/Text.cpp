// Text helpers: log escapes, clipping, JSON nesting checks.
#include "core/Text.h"

#include <cstdint>
#include <cstdio>

namespace qv {

namespace {

// Length of the valid UTF-8 sequence at s[i] and its code point, or 0 when the byte there starts none.
std::size_t utf8At(std::string_view s, std::size_t i, char32_t& cp) {
    // Offsets count from the start of the sequence. b(0) is read before the length check below, so
    // i must be less than s.size().
    const auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[i + k]); };
    const unsigned char c = b(0);
    std::size_t n = 0;
    char32_t min = 0;
    if (c < 0x80) {
        cp = c;
        return 1;
    } else if ((c & 0xe0) == 0xc0) {
        // min is the smallest code point that needs this many bytes. It exposes overlong forms: C0
        // 80 decodes to 0, which is below 0x80, and is refused.
        n = 2, cp = c & 0x1f, min = 0x80;
    } else if ((c & 0xf0) == 0xe0) {
        n = 3, cp = c & 0x0f, min = 0x800;
    } else if ((c & 0xf8) == 0xf0) {
        n = 4, cp = c & 0x07, min = 0x10000;
    } else {
        return 0;
    }
    // A sequence cut off by the end of the text is refused here, before the loop would read past
    // it.
    if (i + n > s.size()) return 0;
    for (std::size_t k = 1; k < n; ++k) {
        if ((b(k) & 0xc0) != 0x80) return 0;
        cp = (cp << 6) | (b(k) & 0x3f);
    }
    if (cp < min || cp > 0x10ffff || (cp >= 0xd800 && cp <= 0xdfff)) return 0;
    return n;
}

void hex(std::string& out, const char* form, unsigned v) {
    char buf[16];
    std::snprintf(buf, sizeof buf, form, v);
    out += buf;
}

}  // namespace

bool isValidUtf8(std::string_view s) {
    char32_t cp = 0;
    for (std::size_t i = 0; i < s.size();) {
        const std::size_t n = utf8At(s, i, cp);
        if (n == 0) return false;
        i += n;
    }
    return true;
}

std::string escapeLine(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    char32_t cp = 0;
    for (std::size_t i = 0; i < s.size();) {
        const std::size_t n = utf8At(s, i, cp);
        if (n == 0) {
            hex(out, "\\x%02x", static_cast<unsigned char>(s[i]));
            // Only the bad byte is skipped, so decoding resumes at the next one: C3 followed by 41
            // gives "\xc3A", with the A kept.
            ++i;
            continue;
        }
        if (cp == '\\') out += "\\\\";
        else if (cp == '\n') out += "\\n";
        else if (cp == '\r') out += "\\r";
        else if (cp == '\t') out += "\\t";
        else if (cp < 0x20 || cp == 0x7f) hex(out, "\\x%02x", static_cast<unsigned>(cp));
        else if ((cp >= 0x80 && cp <= 0x9f) || cp == 0x2028 || cp == 0x2029)
            hex(out, "\\u%04x", static_cast<unsigned>(cp));
        else out.append(s.substr(i, n));
        i += n;
    }
    return out;
}

std::string clipped(std::string_view s, std::size_t max) {
    if (s.size() <= max) return escapeLine(s);
    // max counts bytes before escaping, so the result can be longer than max. With max 4, "abcé"
    // is 5 bytes and s[4] is the second byte of é, so cut drops to 3 and the result is "abc...".
    std::size_t cut = max;
    while (cut > 0 && (static_cast<unsigned char>(s[cut]) & 0xc0) == 0x80) --cut;  // not inside a character
    return escapeLine(s.substr(0, cut)) + "...";
}

}  // namespace qv

namespace qv {

std::string jsonNestingError(std::string_view text, int limit) {
    int depth = 0;
    std::size_t line = 1, column = 0;
    bool inString = false, escaped = false;
    for (char c : text) {
        ++column;
        if (c == '\n') {
            ++line;
            column = 0;
        }
        if (inString) {
            // The character after a backslash is passed over whatever it is, so an escaped quote
            // does not end the string and expose its brackets.
            if (escaped) escaped = false;
            else if (c == '\\') escaped = true;
            else if (c == '"') inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '{' || c == '[') {
            if (++depth > limit)
                return "nested deeper than " + std::to_string(limit) + " levels at line " + std::to_string(line) +
                       ", column " + std::to_string(column);
        } else if (c == '}' || c == ']') {
            // A stray closer does not push depth below 0; a negative depth would let later
            // brackets nest past the limit unnoticed.
            if (depth > 0) --depth;
        }
    }
    return "";
}

std::string jsonTextError(std::string_view text, int limit) {
    if (auto nul = text.find('\0'); nul != std::string_view::npos) {
        std::size_t line = 1, column = 1;
        for (std::size_t i = 0; i < nul; ++i) {
            if (text[i] == '\n') {
                ++line;
                column = 1;
            } else {
                ++column;
            }
        }
        return "a NUL byte at line " + std::to_string(line) + ", column " + std::to_string(column);
    }
    return jsonNestingError(text, limit);
}

}  // namespace qv

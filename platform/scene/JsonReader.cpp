// Reading JSON text into nlohmann::json quickly.
#include "scene/JsonReader.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <rapidjson/reader.h>

#include "core/Text.h"
#include "scene/SceneLoader.h"

namespace qv {

using nlohmann::json;

namespace {

// Builds the value from the reader's events: the values of the open lists and objects wait on a stack (and the
// objects' keys on another) until their list or object closes and takes them in one go, at its final size.
class Builder : public rapidjson::BaseReaderHandler<rapidjson::UTF8<>, Builder> {
public:
    explicit Builder(int limit) : limit_(limit) {
        values_.reserve(256);
        keys_.reserve(64);
    }

    json take() { return std::move(values_.back()); }

    bool Null() { return put(json(nullptr)); }
    bool Bool(bool b) { return put(json(b)); }
    bool RawNumber(const char* s, rapidjson::SizeType n, bool) {
        // nlohmann's rule: no fraction and no exponent is a whole number (signed when it has a minus) if it fits,
        // else a float.
        const char* end = s + n;
        if (!std::memchr(s, '.', n) && !std::memchr(s, 'e', n) && !std::memchr(s, 'E', n)) {
            if (*s == '-') {
                std::int64_t v = 0;
                if (auto r = std::from_chars(s, end, v); r.ec == std::errc() && r.ptr == end) return put(json(v));
            } else {
                std::uint64_t v = 0;
                if (auto r = std::from_chars(s, end, v); r.ec == std::errc() && r.ptr == end) return put(json(v));
            }
        }
        double d = 0;
#if defined(__cpp_lib_to_chars) && __cpp_lib_to_chars >= 201611L
        // Correctly rounded, as strtod is.
        auto r = std::from_chars(s, end, d);
        if (r.ec != std::errc() || r.ptr != end) return false;  // out of range: strtod's edge cases stay its own
#else
        std::string copy(s, n);
        char* stop = nullptr;
        errno = 0;
        d = std::strtod(copy.c_str(), &stop);
        if (errno != 0 || stop != copy.c_str() + n) return false;
#endif
        return put(json(d));
    }
    bool String(const char* s, rapidjson::SizeType n, bool) { return put(json(std::string(s, n))); }
    bool Key(const char* s, rapidjson::SizeType n, bool) {
        keys_.emplace_back(s, n);
        return true;
    }
    bool StartObject() { return ++depth_ <= limit_; }
    bool StartArray() { return ++depth_ <= limit_; }
    bool EndObject(rapidjson::SizeType n) {
        json object(json::value_t::object);
        auto& members = object.get_ref<json::object_t&>();
        const std::size_t first = values_.size() - n, firstKey = keys_.size() - n;
        for (std::size_t i = 0; i < n; ++i)  // a repeated key: the last one wins
            members.insert_or_assign(std::move(keys_[firstKey + i]), std::move(values_[first + i]));
        keys_.resize(firstKey);
        return close(first, std::move(object));
    }
    bool EndArray(rapidjson::SizeType n) {
        const std::size_t first = values_.size() - n;
        json::array_t items(std::make_move_iterator(values_.begin() + static_cast<std::ptrdiff_t>(first)),
                            std::make_move_iterator(values_.end()));
        return close(first, json(std::move(items)));
    }

private:
    bool put(json&& v) {
        values_.push_back(std::move(v));
        return true;
    }
    bool close(std::size_t first, json&& made) {
        values_.resize(first);
        --depth_;
        return put(std::move(made));
    }

    int limit_, depth_ = 0;
    std::vector<json> values_;  // the values of the open lists and objects, in order
    std::vector<std::string> keys_;
};

// Whether the text has a \u escape of a low surrogate (\uDC00 to \uDFFF): this reader takes one that follows no
// high surrogate, nlohmann's refuses it.
bool hasLowSurrogateEscape(const std::string& text) {
    for (auto at = text.find("\\u"); at != std::string::npos; at = text.find("\\u", at + 2))
        if (at + 3 < text.size() && (text[at + 2] == 'd' || text[at + 2] == 'D') && text[at + 3] != '\0' &&
            std::strchr("cdefCDEF", text[at + 3]))
            return true;
    return false;
}

}  // namespace

std::optional<json> readJsonQuickly(const std::string& text, int nestingLimit) {
    // A NUL would end the reader's input early.
    if (std::memchr(text.data(), '\0', text.size()) || hasLowSurrogateEscape(text)) return std::nullopt;
    Builder builder(nestingLimit);
    rapidjson::Reader reader;
    // Read in place (texts are unescaped and numbers handed over where they stand), in a copy of the text.
    std::string buffer = text;
    rapidjson::InsituStringStream in(buffer.data());
    // Text all in ASCII needs no check of its UTF-8.
    const bool ascii = std::all_of(text.begin(), text.end(), [](char c) { return (c & 0x80) == 0; });
    constexpr unsigned flags = rapidjson::kParseNumbersAsStringsFlag | rapidjson::kParseInsituFlag;
    constexpr unsigned checked = flags | rapidjson::kParseValidateEncodingFlag;
    if ((ascii ? reader.Parse<flags>(in, builder) : reader.Parse<checked>(in, builder)).IsError()) return std::nullopt;
    return builder.take();
}

json parseJsonText(const std::string& text, const std::string& where) {
    if (auto quick = readJsonQuickly(text, kMaxJsonNesting)) return std::move(*quick);
    if (std::string bad = jsonTextError(text); !bad.empty()) throw SceneError(where + ": " + bad);
    json j = json::parse(text, nullptr, false);
    if (j.is_discarded()) throw SceneError(where + ": not valid JSON");
    return j;
}

}  // namespace qv

// Reading JSON text into nlohmann::json quickly.
#include "scene/JsonReader.h"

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

// Builds the value from the reader's events, as nlohmann's DOM parser does: a stack of the open lists and objects.
class Builder : public rapidjson::BaseReaderHandler<rapidjson::UTF8<>, Builder> {
public:
    explicit Builder(int limit) : limit_(limit) {}

    json root;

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
    bool StartObject() { return open(json::object()); }
    bool Key(const char* s, rapidjson::SizeType n, bool) {
        key_.assign(s, n);
        return true;
    }
    bool EndObject(rapidjson::SizeType) { return close(); }
    bool StartArray() { return open(json::array()); }
    bool EndArray(rapidjson::SizeType) { return close(); }

private:
    json* place(json&& v) {
        if (stack_.empty()) {
            root = std::move(v);
            return &root;
        }
        json& top = *stack_.back();
        if (top.is_array()) {
            auto& list = top.get_ref<json::array_t&>();
            list.push_back(std::move(v));
            return &list.back();
        }
        auto& object = top.get_ref<json::object_t&>();
        auto [at, fresh] = object.try_emplace(key_);
        at->second = std::move(v);  // a repeated key: the last one wins
        return &at->second;
    }
    bool put(json&& v) {
        place(std::move(v));
        return true;
    }
    bool open(json&& v) {
        if (static_cast<int>(stack_.size()) >= limit_) return false;
        stack_.push_back(place(std::move(v)));
        return true;
    }
    bool close() {
        stack_.pop_back();
        return true;
    }

    int limit_;
    std::vector<json*> stack_;  // the open lists and objects; each is the last value of the one below it
    std::string key_;
};

// Whether the text has a \u escape of a low surrogate (\uDC00 to \uDFFF): this reader takes one that follows no
// high surrogate, nlohmann's refuses it.
bool hasLowSurrogateEscape(const std::string& text) {
    for (auto at = text.find("\\u"); at != std::string::npos; at = text.find("\\u", at + 2))
        if (at + 3 < text.size() && (text[at + 2] == 'd' || text[at + 2] == 'D') &&
            text[at + 3] != '\0' && std::strchr("cdefCDEF", text[at + 3]))
            return true;
    return false;
}

}  // namespace

std::optional<json> readJsonQuickly(const std::string& text, int nestingLimit) {
    // A NUL would end the reader's input early.
    if (std::memchr(text.data(), '\0', text.size()) || hasLowSurrogateEscape(text)) return std::nullopt;
    Builder builder(nestingLimit);
    rapidjson::Reader reader;
    rapidjson::StringStream in(text.c_str());
    constexpr unsigned flags = rapidjson::kParseValidateEncodingFlag | rapidjson::kParseNumbersAsStringsFlag;
    if (reader.Parse<flags>(in, builder).IsError()) return std::nullopt;
    return std::move(builder.root);
}

json parseJsonText(const std::string& text, const std::string& where) {
    if (auto quick = readJsonQuickly(text, kMaxJsonNesting)) return std::move(*quick);
    if (std::string bad = jsonTextError(text); !bad.empty()) throw SceneError(where + ": " + bad);
    json j = json::parse(text, nullptr, false);
    if (j.is_discarded()) throw SceneError(where + ": not valid JSON");
    return j;
}

}  // namespace qv

// The record every reward-server answer is read into.
#include "online/Json_my.h"

#include "core/Text.h"

#include <nlohmann/json.hpp>

namespace qv {

namespace {

using nlohmann::json;

// Turns a server's JSON answer into a Json_my, strict about the text as a whole and lenient about
// single members. CreateFromJSON refuses unusable text with one error and no record, and the order
// of its checks decides which error is given. Once it has an object, Reader copies each known
// member over its default and turns a wrong type into a warning. Reader only refers to the parsed
// document, so it must not outlive it.
struct Reader {
    const json& obj;
    std::vector<std::string>* warnings;

    // Null means the member is absent, which passes without a warning. A member that is present
    // with the JSON value null is found, and then warned about as a wrong type.
    const json* find(const char* name) const {
        auto it = obj.find(name);
        return it == obj.end() ? nullptr : &*it;
    }

    void wrongType(const char* name, const json& v, const char* expected) const {
        if (warnings)
            warnings->push_back(std::string("member '") + name + "' is " + v.type_name() + ", expected " + expected +
                                "; kept the default");
    }

    void text(const char* name, std::string& out) const {
        if (const json* v = find(name)) {
            if (v->is_string()) out = v->get<std::string>();
            else wrongType(name, *v, "string");
        }
    }

    void flag(const char* name, bool& out) const {
        if (const json* v = find(name)) {
            if (v->is_boolean()) out = v->get<bool>();
            else wrongType(name, *v, "boolean");
        }
    }

    void textList(const char* name, std::vector<std::string>& out) const {
        const json* v = find(name);
        if (!v) return;
        // The whole list is checked before `out` is touched: ["a", 1] keeps the default list and
        // adds one warning instead of storing just "a".
        bool ok = v->is_array();
        if (ok)
            for (const auto& e : *v) ok = ok && e.is_string();
        if (!ok) {
            wrongType(name, *v, "array of strings");
            return;
        }
        out.clear();
        for (const auto& e : *v) out.push_back(e.get<std::string>());
    }
};

void setError(std::string* error, const char* text) {
    if (error) *error = text;
}

}  // namespace

std::optional<Json_my> Json_my::CreateFromJSON(const std::string& jsonString, std::string* error,
                                               std::vector<std::string>* warnings) {
    if (jsonString.empty()) {
        setError(error, "empty response");
        return std::nullopt;
    }
    if (jsonString.find('\0') != std::string::npos) {  // the parser would stop there and take what came before
        setError(error, "response is not valid JSON");
        return std::nullopt;
    }
    // An empty result means the depth is acceptable. Checking the raw text first means a document
    // that is too deep is never built.
    if (!jsonNestingError(jsonString).empty()) {
        setError(error, "response is nested too deeply");
        return std::nullopt;
    }
    // The false makes the parser return a discarded value on bad input instead of throwing.
    const json doc = json::parse(jsonString, nullptr, false);
    if (doc.is_discarded()) {
        setError(error, "response is not valid JSON");
        return std::nullopt;
    }
    if (!doc.is_object()) {
        setError(error, "response is not a JSON object");
        return std::nullopt;
    }

    Json_my r;
    const Reader in{doc, warnings};
    in.text("msg", r.msg);
    in.text("userid", r.userid);
    in.text("user_name", r.user_name);
    in.flag("status", r.status);
    in.flag("api_call_flag", r.api_call_flag);
    in.flag("is_update", r.is_update);
    in.flag("is_complasury", r.is_complasury);
    in.flag("daily_active_done", r.daily_active_done);
    in.textList("data", r.data);
    in.flag("authorized", r.authorized);
    return r;
}

}  // namespace qv

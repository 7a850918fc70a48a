// Settings: named values with typed defaults, checked on every change.
#include "core/Settings.h"

#include <algorithm>
#include <cctype>

#include "core/Files.h"
#include "core/Text.h"

#include <fstream>
#include <sstream>

namespace qv {

using nlohmann::json;

namespace {

// Keeps named values whose declared default fixes the kind each one takes. A key must be declared
// before it is read or set. Text, KEY=VALUE pairs and JSON files are all turned into JSON values
// and end in set(), which tests the kind, then the setting's own check, and only then stores. A
// refusal throws SettingsError and leaves that setting's old value in place.
const char* kindName(const json& v) {
    if (v.is_boolean()) return "true or false";
    if (v.is_number_integer()) return "a whole number";
    if (v.is_number()) return "a number";
    if (v.is_string()) return "text";
    if (v.is_array()) return "a list of texts";
    return "a value";
}

// Arrays are caught before kindName, which would call them a list of texts whatever they hold.
const char* givenKind(const json& v) {
    if (v.is_null()) return "null";
    if (v.is_object()) return "an object";
    if (v.is_array()) return "a list";
    return kindName(v);
}

// A default of 1.5 accepts 2, but a default of 1 refuses 2.0. An empty list passes for a list
// default, and a null or object default matches nothing, so such a setting can't be changed by
// set().
bool sameKind(const json& def, const json& v) {
    if (def.is_boolean()) return v.is_boolean();
    if (def.is_number_integer()) return v.is_number_integer();
    if (def.is_number()) return v.is_number();
    if (def.is_string()) return v.is_string();
    if (def.is_array()) {
        if (!v.is_array()) return false;
        for (auto& e : v)
            if (!e.is_string()) return false;
        return true;
    }
    return false;
}

}  // namespace

void Settings::declare(const std::string& key, json defaultValue, std::string help, Check check) {
    // Declaring a key again replaces its entry, including a value set earlier. The default itself
    // is not run through the check.
    entries_[key] = Entry{defaultValue, defaultValue, std::move(help), std::move(check)};
}

const Settings::Entry& Settings::entry(const std::string& key) const {
    auto it = entries_.find(key);
    if (it == entries_.end()) throw SettingsError("unknown setting '" + key + "'");
    return it->second;
}

void Settings::set(const std::string& key, const json& value) {
    auto it = entries_.find(key);
    if (it == entries_.end()) throw SettingsError("unknown setting '" + key + "'");
    if (!sameKind(it->second.defaultValue, value))
        // Only the kind of the value given: a value may be a key, or nested without bound.
        throw SettingsError("setting '" + key + "' takes " + kindName(it->second.defaultValue) + ", not " +
                            givenKind(value));
    if (it->second.check) {
        // The check answers with the reason for refusal, empty when the value is fine.
        std::string why = it->second.check(value);
        if (!why.empty()) throw SettingsError("setting '" + key + "': " + why);
    }
    it->second.value = value;
    // Counts every accepted set, even one that stores an equal value.
    ++version_;
}

void Settings::setFromText(const std::string& key, const std::string& text) {
    const json& def = entry(key).defaultValue;
    json v;
    if (def.is_string()) {
        v = text;
    } else if (def.is_array()) {
        // "a,,b" gives two items and empty text gives an empty list; spaces around items are kept.
        v = json::array();
        std::stringstream ss(text);
        std::string item;
        while (std::getline(ss, item, ','))
            if (!item.empty()) v.push_back(item);
    } else if (def.is_boolean()) {
        if (text == "true" || text == "1") v = true;
        else if (text == "false" || text == "0") v = false;
        else throw SettingsError("setting '" + key + "' takes true or false, not '" + clipped(text) + "'");
    } else {
        if (!jsonTextError(text).empty()) v = json();  // no number, whatever it holds
        else v = json::parse(text, nullptr, false);
        // Parsing without exceptions yields a discarded value on bad text. "2.5" for a whole
        // number gets past this test and is refused by set() instead.
        if (v.is_discarded() || !v.is_number())
            throw SettingsError("setting '" + key + "' takes " + kindName(def) + ", not '" + clipped(text) + "'");
    }
    set(key, v);
}

void Settings::setAssignment(const std::string& kv) {
    auto eq = kv.find('=');
    // Not echoed: the text may be a key's value.
    if (eq == std::string::npos) throw SettingsError("expected KEY=VALUE, got no '='");
    if (eq == 0) throw SettingsError("expected KEY=VALUE, got nothing before '='");
    // Splits at the first '=' only, so "a=b=c" sets a to "b=c", and "a=" passes empty text.
    setFromText(kv.substr(0, eq), kv.substr(eq + 1));
}

void Settings::loadFile(const std::filesystem::path& file) {
    std::string text;
    try {
        text = readFileLimited(file, kMaxSettingsFileBytes);
    } catch (const FileReadError& e) { throw SettingsError(std::string("settings file ") + e.what()); }
    if (std::string bad = jsonTextError(text); !bad.empty())
        throw SettingsError("settings file " + file.string() + ": " + bad);
    json j = json::parse(text, nullptr, false);
    if (j.is_discarded() || !j.is_object())
        throw SettingsError("settings file " + file.string() + " is not a JSON object");
    // Members are applied one at a time in key order, so those before a refused one stay set.
    for (auto& [k, v] : j.items()) {
        try {
            set(k, v);
        } catch (const SettingsError& e) { throw SettingsError(file.string() + ": " + e.what()); }
    }
}

bool Settings::isSecret(const std::string& key) {
    std::string k = key;
    // tolower needs an unsigned char, as a negative value would be undefined. The words match
    // anywhere in the name: "ApiKey" counts, and so does "keyboardLayout".
    std::transform(k.begin(), k.end(), k.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    for (const char* word : {"key", "auth", "password", "secret", "token"})
        if (k.find(word) != std::string::npos) return true;
    return false;
}

const json& Settings::get(const std::string& key) const { return entry(key).value; }
std::string Settings::getString(const std::string& key) const { return get(key).get<std::string>(); }
// The JSON library converts between number kinds, so 2.7 reads as 2 here; reading text as a number
// throws its type error, not SettingsError.
long long Settings::getInt(const std::string& key) const { return get(key).get<long long>(); }
double Settings::getDouble(const std::string& key) const { return get(key).get<double>(); }
bool Settings::getBool(const std::string& key) const { return get(key).get<bool>(); }
std::vector<std::string> Settings::getStrings(const std::string& key) const {
    return get(key).get<std::vector<std::string>>();
}

std::vector<std::string> Settings::keys() const {
    std::vector<std::string> out;
    for (auto& [k, _] : entries_) out.push_back(k);
    return out;
}

const std::string& Settings::help(const std::string& key) const { return entry(key).help; }

}  // namespace qv

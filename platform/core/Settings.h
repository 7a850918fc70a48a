// Settings: named values with typed defaults, checked on every change.
#pragma once
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace qv {

struct SettingsError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Named settings with typed defaults. A value must have its default's type; unknown keys are refused.
class Settings {
public:
    // `check` answers an error text for a value of the right type that is still not acceptable, or "".
    using Check = std::function<std::string(const nlohmann::json&)>;
    void declare(const std::string& key, nlohmann::json defaultValue, std::string help = "", Check check = {});
    bool knows(const std::string& key) const { return entries_.count(key) != 0; }

    void set(const std::string& key, const nlohmann::json& value);      // throws SettingsError naming the key
    void setFromText(const std::string& key, const std::string& text);  // --set KEY=VALUE
    void setAssignment(const std::string& keyEqualsValue);
    void loadFile(const std::filesystem::path& file);  // a JSON object of settings

    const nlohmann::json& get(const std::string& key) const;
    std::string getString(const std::string& key) const;
    long long getInt(const std::string& key) const;
    double getDouble(const std::string& key) const;
    bool getBool(const std::string& key) const;
    std::vector<std::string> getStrings(const std::string& key) const;

    std::uint64_t version() const { return version_; }  // changes on every set
    std::vector<std::string> keys() const;
    // Whether a setting holds a secret (a key, a token, a password) by its name: its value is never recorded, and
    // never appears in a log line.
    static bool isSecret(const std::string& key);
    const std::string& help(const std::string& key) const;

private:
    struct Entry {
        nlohmann::json value;
        nlohmann::json defaultValue;
        std::string help;
        Check check;
    };
    const Entry& entry(const std::string& key) const;
    std::map<std::string, Entry> entries_;
    std::uint64_t version_ = 0;
};

}  // namespace qv

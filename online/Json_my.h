// The record every reward-server answer is read into.
#pragma once
#include <optional>
#include <string>
#include <vector>

namespace qv {

// The record every server answer is read into.
struct Json_my {
    std::string msg, userid, user_name;
    bool status = false, api_call_flag = false, is_update = false, is_complasury = false, daily_active_done = false;
    std::vector<std::string> data;
    bool authorized = false;

    // Empty text -> no record, error "empty response". Text that is not a JSON object -> no record and an error.
    // Members matched by exact name; unknown members ignored; missing ones keep their defaults. A member of
    // the wrong type (a number for a bool, a float for anything, null) keeps its default and adds a warning.
    static std::optional<Json_my> CreateFromJSON(const std::string& jsonString, std::string* error = nullptr,
                                                 std::vector<std::string>* warnings = nullptr);
};

}  // namespace qv

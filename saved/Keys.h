// The catalogue of the saved state's keys.
#pragma once
#include <string>

// Every key of the saved state, once. The reward user id, today's-post flag and profile-upload flag are
// held in fields instead: Orvellum::userid ("Test1"), Orvellum::isTodayDone ("Test2"),
// FacebookManager::isfbDone ("TestFB").
namespace qv::keys {
inline constexpr const char* Levels = "Levels";                      // int: level last picked
inline constexpr const char* Unlock = "Unlock";                      // int: level last completed (1-15)
inline constexpr const char* UnlockStatus = "UnlockStatus";          // int: highest level ever completed
inline constexpr const char* score = "score";                        // int: coin balance
inline constexpr const char* buyed1 = "buyed1";                      // int: first vehicle bought
inline constexpr const char* buyed2 = "buyed2";                      // int: second vehicle bought
inline constexpr const char* PlayCount = "PlayCount";                // int: launches
inline constexpr const char* api_call_flag = "api_call_flag";        // int: daily posts switched on (1)
inline constexpr const char* NoUpdate = "NoUpdate";                  // int: optional update declined today
inline constexpr const char* Terms = "Terms";                        // str: "accepted" / "Notaccepted"
inline constexpr const char* Date = "Date";                          // str: last day seen, e.g. 2024-3-7
inline constexpr const char* TimeofMin = "TimeofMin";                // int: minutes of play counted today
inline constexpr const char* isDailyPost_Init = "isDailyPost_Init";  // int: a daily post is pending
inline constexpr const char* isfb_Login = "isfb_Login";              // str: "done" / "not"
inline constexpr const char* fbName = "fbName";                      // str
inline constexpr const char* fbMail = "fbMail";                      // str
inline constexpr const char* id = "id";                              // str: social-login user id
inline constexpr const char* ClickNext = "ClickNext";                // int: open the menu on its level grid
inline constexpr const char* Stars =
    "Stars";  // int under "StarsN" (Stars1-Stars15): the most stars level N earned (1-3)
inline std::string starsOf(int level) { return Stars + std::to_string(level); }
}  // namespace qv::keys

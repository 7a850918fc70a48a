// Reading reward-server answers into their record.
#include "online/Json_my.h"

#include <gtest/gtest.h>

namespace qv {
namespace {

// Parses reply texts and checks what CreateFromJSON gives back: the record, the error text and the
// list of warnings. Text that is no JSON object yields no record and an error. An object yields a
// record in which missing members keep their defaults, and wrongly typed ones do so too but are
// reported as warnings. Both output pointers may be left out.
TEST(Json_my, TextThatIsNoObjectGivesNoRecord) {
    struct Case {
        std::string text;  // may hold a NUL
        const char* error;
    };
    // Valid JSON that is not an object gets a different error from text that does not parse. The
    // length in the last row counts 17 bytes of object, the NUL and 17 more, 35 in all; a reader
    // stopping at the NUL would see a complete object and accept it.
    const Case cases[] = {
        {"", "empty response"},
        {"[1,2]", "response is not a JSON object"},
        {"\"Success\"", "response is not a JSON object"},
        {"null", "response is not a JSON object"},
        {"true", "response is not a JSON object"},
        {" ", "response is not valid JSON"},
        {"{\"msg\":\"Success\"", "response is not valid JSON"},
        {"{} trailing", "response is not valid JSON"},
        {"<html>502 Bad Gateway</html>", "response is not valid JSON"},
        {"{\"msg\":\"\xC3\x28\"}", "response is not valid JSON"},  // broken UTF-8
        {std::string("{\"msg\":\"Success\"}\0 this is not JSON", 35), "response is not valid JSON"},
    };
    for (const auto& c : cases) {
        std::string err;
        EXPECT_FALSE(Json_my::CreateFromJSON(c.text, &err)) << c.text;
        EXPECT_EQ(err, c.error) << c.text;
        EXPECT_FALSE(Json_my::CreateFromJSON(c.text));  // no error sink needed
    }
}

TEST(Json_my, EmptyObjectKeepsEveryDefault) {
    std::vector<std::string> warnings;
    // White space around the object is allowed. A member that is missing keeps its default without
    // a warning.
    const auto r = Json_my::CreateFromJSON(" {}\n", nullptr, &warnings);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->msg, "");
    EXPECT_EQ(r->userid, "");
    EXPECT_EQ(r->user_name, "");
    EXPECT_FALSE(r->status || r->api_call_flag || r->is_update || r->is_complasury || r->daily_active_done ||
                 r->authorized);
    EXPECT_TRUE(r->data.empty());
    EXPECT_TRUE(warnings.empty());
}

TEST(Json_my, MembersByExactNameUnknownOnesIgnored) {
    // The other spellings stand after the real members with different values, so folding case
    // would let "Msg" and "STATUS" overwrite "Success" and true.
    const auto r = Json_my::CreateFromJSON(R"({
        "msg":"Success","userid":"u-1","user_name":"Ann Ünal","status":true,"api_call_flag":true,
        "is_update":true,"is_complasury":true,"daily_active_done":true,"data":["a","",  "ü"],"authorized":true,
        "Msg":"other","STATUS":false,"extra":{"nested":[1,2]},"is_compulsory":false})");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->msg, "Success");
    EXPECT_EQ(r->userid, "u-1");
    EXPECT_EQ(r->user_name, "Ann Ünal");
    EXPECT_TRUE(r->status && r->api_call_flag && r->is_update && r->is_complasury && r->daily_active_done &&
                r->authorized);
    EXPECT_EQ(r->data, (std::vector<std::string>{"a", "", "ü"}));

    // Case is not folded: "success" is just another word.
    EXPECT_EQ(Json_my::CreateFromJSON(R"({"msg":"success"})")->msg, "success");
}

// A member of the wrong type keeps its default and says so; the others are still read.
TEST(Json_my, WrongTypedMembersKeepDefaults) {
    struct Case {
        const char* text;
        const char* member;
    };
    // Nothing is converted: 1, 1.0 and "true" are no booleans, and 12345 is no text. An explicit
    // null counts as a wrong type, unlike a missing member, and one number in "data" discards the
    // whole list, "a" included.
    const Case cases[] = {
        {R"({"status":1})", "status"},
        {R"({"status":"true"})", "status"},
        {R"({"is_update":1.0})", "is_update"},
        {R"({"api_call_flag":null})", "api_call_flag"},
        {R"({"msg":5})", "msg"},
        {R"({"msg":1.5})", "msg"},
        {R"({"userid":12345})", "userid"},
        {R"({"user_name":["Ann"]})", "user_name"},
        {R"({"data":"a"})", "data"},
        {R"({"data":["a",2]})", "data"},
        {R"({"authorized":{}})", "authorized"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        std::vector<std::string> warnings;
        const auto r = Json_my::CreateFromJSON(c.text, nullptr, &warnings);
        ASSERT_TRUE(r);
        const Json_my d;
        EXPECT_EQ(r->msg, d.msg);
        EXPECT_EQ(r->userid, d.userid);
        EXPECT_EQ(r->user_name, d.user_name);
        EXPECT_EQ(r->status, d.status);
        EXPECT_EQ(r->is_update, d.is_update);
        EXPECT_EQ(r->api_call_flag, d.api_call_flag);
        EXPECT_EQ(r->authorized, d.authorized);
        EXPECT_TRUE(r->data.empty());
        ASSERT_EQ(warnings.size(), 1u);
        EXPECT_NE(warnings[0].find(std::string("'") + c.member + "'"), std::string::npos) << warnings[0];
    }

    // Here the wrong member comes first in the text, so the good ones after it show that reading
    // goes on past a mismatch.
    std::vector<std::string> warnings;
    const auto mixed = Json_my::CreateFromJSON(R"({"status":1,"msg":"Success","userid":"u-9","is_update":true})",
                                               nullptr, &warnings);
    ASSERT_TRUE(mixed);
    EXPECT_FALSE(mixed->status);
    EXPECT_EQ(mixed->msg, "Success");
    EXPECT_EQ(mixed->userid, "u-9");
    EXPECT_TRUE(mixed->is_update);
    EXPECT_EQ(warnings.size(), 1u);
}

}  // namespace
}  // namespace qv

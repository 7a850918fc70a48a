// The quick JSON reader gives what nlohmann's parser gives, value and number types alike, or leaves the text to it.
#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "core/Text.h"
#include "scene/JsonReader.h"
#include "scene/SceneLoader.h"

namespace qv::test {
namespace {

using nlohmann::json;

// Equal values of equal types all the way down (nlohmann's == takes 1, 1u and 1.0 as equal).
bool same(const json& a, const json& b) {
    // Checking the type first tells 1 (unsigned) from 1.0 (float), which the plain comparison at
    // the end would take as equal.
    if (a.type() != b.type()) return false;
    if (a.is_array()) {
        // Equal sizes keep b[i] in range in the loop below.
        if (a.size() != b.size()) return false;
        for (std::size_t i = 0; i < a.size(); ++i)
            if (!same(a[i], b[i])) return false;
        return true;
    }
    if (a.is_object()) {
        if (a.size() != b.size()) return false;
        // With equal sizes, finding each key of a in b proves that the key sets match. The
        // contains check must come before b[k], because indexing a const json object with a
        // missing key is undefined.
        for (auto& [k, v] : a.items())
            if (!b.contains(k) || !same(v, b[k])) return false;
        return true;
    }
    // -0.0 == 0.0 is true, so the sign is compared separately; otherwise a reader that dropped the
    // minus of "-0.0" would pass.
    if (a.is_number_float()) return std::signbit(a.get<double>()) == std::signbit(b.get<double>()) && a == b;
    return a == b;
}

// What reading a scene's text gave before the quick reader: the value, or the error message.
std::string slowRead(const std::string& text, json& out) {
    // The "f: " prefix stands for the file name the test hands to parseJsonText, so both messages
    // can be compared whole. On this path out is left as it was.
    if (std::string bad = jsonTextError(text); !bad.empty()) return "f: " + bad;
    // With exceptions off, the parser returns a discarded value for bad text instead of throwing.
    out = json::parse(text, nullptr, false);
    return out.is_discarded() ? "f: not valid JSON" : "";
}

// Real scene files must be read by the quick reader itself: an empty result, which elsewhere means
// leaving the text to the other parser, is a failure here.
TEST(JsonReader, ReadsEverySceneFileAsNlohmannDoes) {
    int files = 0;
    for (const char* dir : {QV_SCENES_DIR, QV_TEST_SCENES_DIR})
        for (auto& f : std::filesystem::recursive_directory_iterator(dir)) {
            if (f.path().extension() != ".json") continue;
            // Binary mode keeps the bytes as they are on disk, with no line-ending conversion.
            std::ifstream in(f.path(), std::ios::binary);
            std::stringstream text;
            text << in.rdbuf();
            auto quick = readJsonQuickly(text.str(), kMaxJsonNesting);
            ASSERT_TRUE(quick) << f.path();
            EXPECT_TRUE(same(*quick, json::parse(text.str()))) << f.path();
            ++files;
        }
    // Without a lower bound, a wrong or empty folder would let the test pass having compared
    // nothing.
    EXPECT_GT(files, 40);
}

// Depth 2 gives "[[]]".
std::string nested(int depth) { return std::string(depth, '[') + std::string(depth, ']'); }

// Texts at the edges of numbers, encodings and the grammar: the same value, or the same error, as before.
TEST(JsonReader, GivesTheSameValueOrErrorAsBeforeAtTheEdges) {
    // No expected results are written down; slowRead supplies them. The integers straddle the
    // 64-bit limits: 18446744073709551615 is the largest unsigned value, and one more no longer
    // fits an integer type, as with -9223372036854775808 and one less. 1e-400 is too small for a
    // double and 1e400 too large. The texts holding a NUL byte are built with an explicit length
    // of 7, since a plain literal would be cut at the NUL.
    const std::vector<std::string> texts = {"0",
                                            "-0",
                                            "-0.0",
                                            "1.0",
                                            "0.1",
                                            "1e2",
                                            "1E-2",
                                            "-12.5e+3",
                                            "18446744073709551615",
                                            "18446744073709551616",
                                            "-9223372036854775808",
                                            "-9223372036854775809",
                                            "123456789012345678901234567890",
                                            "5e-324",
                                            "1e-400",
                                            "1.7976931348623157e308",
                                            "1e400",
                                            "-1e400",
                                            "01",
                                            "1.",
                                            ".5",
                                            "+1",
                                            "-",
                                            "1e",
                                            "NaN",
                                            "Infinity",
                                            R"({"a": 1, "a": [2]})",
                                            R"({"z": 1, "a": {"b": null, "c": [true, false]}})",
                                            "[1,]",
                                            R"({"a":1,})",
                                            "[1] // note",
                                            "/* c */ 1",
                                            "{} x",
                                            " \t\r\n{}\n ",
                                            "",
                                            "   ",
                                            "\xEF\xBB\xBF{}",
                                            R"("caf\u00e9")",
                                            R"("\ud83d\ude00")",
                                            R"("\ud800")",
                                            R"("\udc00")",
                                            R"("\ud800x")",
                                            "\"caf\xC3\xA9\"",
                                            "\"\xC0\x80\"",
                                            "\"\xED\xA0\x80\"",
                                            "\"\xF4\x90\x80\x80\"",
                                            "\"\xF0\x9F\x98\x80\"",
                                            "\"\xC3\"",
                                            "\"a\tb\"",
                                            "\"a\x01\"",
                                            R"("a\"b\\c\/\b\f\n\r\t")",
                                            R"("\x")",
                                            std::string("{}\0junk", 7),
                                            std::string("[\"a\0b\"]", 7),
                                            nested(64),
                                            nested(65),
                                            "[" + nested(64) + "]",
                                            "[[[",
                                            "]"};
    for (const std::string& text : texts) {
        json slow;
        // The reference result is worked out first, so both outcomes below have something to be
        // checked against.
        std::string slowError = slowRead(text, slow);
        try {
            // Either outcome is checked: a value must come with an empty slowError and match in
            // types as well, while a SceneError must carry exactly the message of the slow path. A
            // text accepted by one reader and refused by the other therefore fails in both
            // directions.
            json quick = parseJsonText(text, "f");
            EXPECT_EQ(slowError, "") << text;
            EXPECT_TRUE(same(quick, slow)) << text << ": " << quick.dump() << " against " << slow.dump();
        } catch (const SceneError& e) { EXPECT_EQ(e.what(), slowError) << text; }
    }
}

}  // namespace
}  // namespace qv::test

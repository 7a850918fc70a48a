// The log file keeps one entry per line whatever the text holds.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "core/Log.h"
#include "support/TestEngine.h"

namespace qv::test {
namespace {

// `text` goes into the log and `written` is what must follow the "0.000 normal " prefix in the
// file; `what` names the row when a check fails.
struct Escape {
    const char* what;
    std::string text;
    std::string written;
};

TEST(LogFile, TextIsEscapedSoThatEveryEntryStaysOneLine) {
    // Row order matters, as line i of the file is checked against row i. The NUL row passes its
    // length, since a plain literal would end at the NUL; the separators row is split so that a
    // hex escape such as \x7f doesn't take in the "d" after it.
    const std::vector<Escape> cases = {
        {"plain", "www.download: {\"msg\":\"Success\"}", "www.download: {\"msg\":\"Success\"}"},
        {"pretty-printed body", "www.download: {\n  \"msg\": \"x\"\n}", "www.download: {\\n  \"msg\": \"x\"\\n}"},
        {"forged entry", "www.download: ok\r\n0.000 engine scene loaded: Game Play #3",
         "www.download: ok\\r\\n0.000 engine scene loaded: Game Play #3"},
        {"NUL byte", std::string("a\0b", 3), "a\\x00b"},
        {"invalid UTF-8", "bad \xff\xc3( end", "bad \\xff\\xc3( end"},
        {"overlong UTF-8", "/\xc0\xaf/\xe0\x80\xaf", "/\\xc0\\xaf/\\xe0\\x80\\xaf"},
        {"tab", "a\tb", "a\\tb"},
        {"backslash", "C:\\x", "C:\\\\x"},
        {"valid UTF-8 stays", "Ä € \xf0\x9f\x9a\x9a", "Ä € \xf0\x9f\x9a\x9a"},
        {"separators",
         "a\xe2\x80\xa8"
         "b\xc2\x85"
         "c\x7f"
         "d\xe2\x80\xa9",
         "a\\u2028b\\u0085c\\x7fd\\u2029"},
    };
    TempDir d;
    const auto file = d.path() / "run.log";
    {
        // The block destroys the log before the file is read, so the checks don't depend on when
        // it flushes.
        Log log;
        ASSERT_TRUE(log.toFile(file.string()));
        for (const Escape& c : cases) log.normal(c.text);
        EXPECT_EQ(log.lines().back().text, cases.back().text) << "the capture keeps the text as it was";
    }
    // Binary mode keeps a stray carriage return visible instead of letting the platform translate
    // it.
    std::ifstream in(file, std::ios::binary);
    std::string line;
    std::size_t i = 0;
    while (std::getline(in, line)) {
        // Must stop the test here, because cases[i] below would run past the end.
        ASSERT_LT(i, cases.size()) << "extra line: " << line;
        SCOPED_TRACE(cases[i].what);
        EXPECT_EQ(line, "0.000 normal " + cases[i].written);
        ++i;
    }
    // Catches missing entries: an empty file would pass the loop without a single check.
    EXPECT_EQ(i, cases.size());
}

}  // namespace
}  // namespace qv::test

// The UI painter's colours: "#RRGGBB[AA]" texts to the exact bytes ImGui draws with, anything else the fallback.
#include <gtest/gtest.h>

#include <cstdio>

#include "window/UiDraw.h"

namespace qv::test {
namespace {

TEST(UiColour, TextsGiveTheirExactBytesAndAnythingElseTheFallback) {
    constexpr ImU32 kFallback = IM_COL32(1, 2, 3, 4);
    struct Case {
        const char* text;
        ImU32 want;
    } cases[] = {
        {"#D7263D", IM_COL32(0xD7, 0x26, 0x3D, 0xFF)},
        {"#3ccb7f80", IM_COL32(0x3C, 0xCB, 0x7F, 0x80)},
        {"#00000000", IM_COL32(0, 0, 0, 0)},
        {"#FFFFFF", IM_COL32(0xFF, 0xFF, 0xFF, 0xFF)},
        {"", kFallback},
        {"D7263D", kFallback},
        {"#D7263", kFallback},
        {"#D7263D8", kFallback},
        {"#GG263D", kFallback},
    };
    for (const Case& c : cases) EXPECT_EQ(ui::parse(c.text, kFallback), c.want) << c.text;
    // Every byte comes back as itself, in every channel.
    for (unsigned v = 0; v < 256; ++v) {
        char text[16];
        std::snprintf(text, sizeof text, "#%02X%02X%02X%02X", v, 255 - v, v, v ^ 0x5A);
        EXPECT_EQ(ui::parse(text, kFallback), IM_COL32(v, 255 - v, v, v ^ 0x5A)) << text;
    }
}

}  // namespace
}  // namespace qv::test

// The names a scene may give an image's sprite or a button's icon are the ones the painter draws.
#include <gtest/gtest.h>
#include <imgui.h>

#include "ui/Icons.h"
#include "window/UiDraw.h"

namespace qv::test {
namespace {

TEST(Icons, ThePainterDrawsEveryNameASceneMayGiveAndNoOther) {
    ImGui::CreateContext();
    ImGui::GetIO().DisplaySize = ImVec2(1280, 720);
    ImGui::GetIO().IniFilename = nullptr;
    ImGui::GetIO().Fonts->Build();
    ImGui::NewFrame();
    ImDrawList& dl = *ImGui::GetBackgroundDrawList();
    for (std::string_view name : kIconNames) {
        SCOPED_TRACE(std::string(name));
        const int before = dl.VtxBuffer.Size;
        EXPECT_TRUE(ui::drawIcon(dl, name, ImVec2(10, 10), ImVec2(74, 74), IM_COL32_WHITE, {}));
        EXPECT_GT(dl.VtxBuffer.Size, before);  // something is drawn
    }
    EXPECT_FALSE(ui::drawIcon(dl, "banana", ImVec2(10, 10), ImVec2(74, 74), IM_COL32_WHITE, {}));
    EXPECT_FALSE(isIconName("banana"));
    ImGui::Render();
    ImGui::DestroyContext();
}

}  // namespace
}  // namespace qv::test

// The developer screenshot tool: the file each picture is saved to.
#include "render/ScreenshotTool.h"

#include <cctype>
#include <system_error>

namespace qv {

namespace {

// Names a screenshot's file from three texts, each cleaned on its own, then counts up until the
// folder has no entry of that name. An empty text becomes "View", so no part of the name is blank.
// Nothing is created here.
std::string fileSafe(const std::string& s) {
    std::string out;
    for (char c : s) out.push_back(std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_' ? c : '_');
    return out.empty() ? "View" : out;
}

}  // namespace

std::filesystem::path ScreenshotTool::shotFile(const std::filesystem::path& folder, const std::string& camera,
                                               const std::string& stamp) const {
    const std::string base = fileSafe(prefix) + "_" + fileSafe(camera) + "_" + fileSafe(stamp);
    std::filesystem::path file = folder / (base + ".png");
    std::error_code ec;
    // symlink_status looks at a link itself, so a link whose target is gone still counts as taken.
    for (int n = 2; std::filesystem::exists(std::filesystem::symlink_status(file, ec)); ++n)
        file = folder / (base + "-" + std::to_string(n) + ".png");
    return file;
}

}  // namespace qv

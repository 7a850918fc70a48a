// The level plan the generator reads (tools/levels/plan.json) against the level files it wrote and the game scene's
// time limits and star times: what each level holds, how far it drives, and traffic that meets the route.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace qv::test {
namespace {

using nlohmann::json;
namespace fs = std::filesystem;

// The plan is found through this path's parent, so the path must not end in a slash: parent_path()
// would then give the scenes folder itself.
const fs::path kScenes = QV_SCENES_DIR;

// A missing or malformed file parses to a discarded value instead of throwing; the test is marked
// failed but goes on, and the caller gets that value.
json readJson(const fs::path& p) {
    std::ifstream in(p);
    json j = json::parse(in, nullptr, false);
    if (j.is_discarded()) ADD_FAILURE() << "cannot read " << p;
    return j;
}

struct P {
    double x, y, z;
};
double dist(const P& a, const P& b) { return std::hypot(a.x - b.x, a.y - b.y, a.z - b.z); }
P at(const json& v) { return {v[0].get<double>(), v[1].get<double>(), v[2].get<double>()}; }

// From a point to a polyline.
double distTo(const P& q, const std::vector<P>& line) {
    double best = 1e18;
    for (std::size_t i = 0; i + 1 < line.size(); ++i) {
        const P a = line[i], b = line[i + 1];
        const P d{b.x - a.x, b.y - a.y, b.z - a.z};
        const double len2 = d.x * d.x + d.y * d.y + d.z * d.z;
        // The share of the segment at which q projects onto it. With a at the origin, b at (10, 0,
        // 0) and q at (13, 0, 4), t is 130 / 100 = 1.3; the clamp makes it 1, so the distance is
        // measured to b and is 5. A segment of no length uses a.
        double t = len2 > 0 ? ((q.x - a.x) * d.x + (q.y - a.y) * d.y + (q.z - a.z) * d.z) / len2 : 0;
        t = std::max(0.0, std::min(1.0, t));
        best = std::min(best, dist(q, {a.x + d.x * t, a.y + d.y * t, a.z + d.z * t}));
    }
    return best;
}

// What one level file holds, collected by shipped() and compared with the plan. Entries of traffic
// and trafficNames share an index.
struct Shipped {
    int zoned = 0, free = 0, walkers = 0, gates = 0;
    std::string load, unload;
    std::vector<std::vector<P>> legs;     // the truck's and the car's own legs, as the autopilot drives them
    std::vector<std::vector<P>> traffic;  // each traffic car's loop, in the level's frame
    std::vector<std::string> trafficNames;
};

// The letter of a prefab named like "prefabs/LoadingBayC.json".
std::string variant(const std::string& prefab, const std::string& stem) {
    // The 5 is the length of ".json": for "prefabs/LoadingBayC.json", 24 - 18 - 5 leaves one
    // letter, C. The prefab must begin with the stem.
    return prefab.substr(stem.size(), prefab.size() - stem.size() - 5);
}

Shipped shipped(int n) {
    Shipped s;
    json level = readJson(kScenes / "levels" / ("Level" + std::to_string(n) + ".json"));
    for (const json& o : level["objects"][0]["children"]) {
        const std::string prefab = o.value("prefab", "");
        if (prefab.rfind("prefabs/LoadingBay", 0) == 0) s.load = variant(prefab, "prefabs/LoadingBay");
        if (prefab.rfind("prefabs/UnloadingBay", 0) == 0) s.unload = variant(prefab, "prefabs/UnloadingBay");
        if (prefab == "prefabs/Crosswalk.json") ++s.walkers;
        if (prefab == "prefabs/Gate.json") ++s.gates;
        const bool zoned = prefab.rfind("prefabs/Crossing", 0) == 0, free = prefab == "prefabs/Traffic.json";
        if (zoned || free) {
            ++(zoned ? s.zoned : s.free);
            const P base = at(o["position"]);
            const double yaw = o.contains("rotation") ? o["rotation"][1].get<double>() * M_PI / 180 : 0;
            std::vector<P> loop;
            // Points are read from P0 up to the first missing number, so a gap in the numbering
            // would cut the loop short.
            for (int k = 0; o["overrides"].contains("Path/P" + std::to_string(k) + ".position"); ++k) {
                const P l = at(o["overrides"]["Path/P" + std::to_string(k) + ".position"]);
                // Turns the point by the car's yaw about the vertical axis before adding the base.
                // At 90 degrees a local (0, 0, 10) from a base of (100, 0, 50) lands at (110, 0,
                // 50).
                loop.push_back({base.x + l.x * std::cos(yaw) + l.z * std::sin(yaw), base.y + l.y,
                                base.z - l.x * std::sin(yaw) + l.z * std::cos(yaw)});
            }
            // The first point is repeated to include the way back. An empty loop is still stored,
            // which keeps the names in step.
            if (!loop.empty()) loop.push_back(loop.front());
            s.traffic.push_back(loop);
            s.trafficNames.push_back(o["name"].get<std::string>());
        }
        if (o["name"] == "Route")
            for (const json& leg : o["children"]) {
                std::vector<P> line;
                for (const json& w : leg.value("children", json::array())) line.push_back(at(w["position"]));
                if (!line.empty()) s.legs.push_back(line);
            }
    }
    return s;
}

// A list field of the game scene's first component that has it: the timer's limits, the star rating's times.
std::vector<int> sceneList(const std::string& field) {
    std::vector<int> out;
    // Searches depth first, an object's components before its children, and takes no more values
    // once a list is found; an empty list does not count as found. If no component has the field,
    // the result stays empty.
    std::function<void(const json&)> walk = [&](const json& o) {
        for (const json& c : o.value("components", json::array()))
            if (out.empty() && c.contains(field)) out = c[field].get<std::vector<int>>();
        for (const json& k : o.value("children", json::array())) walk(k);
    };
    const json scene = readJson(kScenes / "GamePlay.json");
    for (const json& o : scene["objects"]) walk(o);
    return out;
}

TEST(LevelPlan, EveryLevelHoldsWhatThePlanSays) {
    const json plan = readJson(kScenes.parent_path() / "tools" / "levels" / "plan.json");
    const std::vector<int> limit = sceneList("LevelTime"), three = sceneList("threeStars"), two = sceneList("twoStars");
    ASSERT_EQ(limit.size(), plan.size());
    ASSERT_EQ(three.size(), plan.size());
    ASSERT_EQ(two.size(), plan.size());
    for (std::size_t i = 0; i < plan.size(); ++i) {
        const json& L = plan[i];
        const int n = static_cast<int>(i) + 1;
        SCOPED_TRACE("level " + std::to_string(n));
        const Shipped s = shipped(n);
        EXPECT_EQ(limit[i], L["limit"].get<int>());
        EXPECT_EQ(three[i], L["stars"][0].get<int>()) << "three stars within";
        EXPECT_EQ(two[i], L["stars"][1].get<int>()) << "two stars within";
        EXPECT_LT(two[i], limit[i]);
        EXPECT_EQ(s.load, L["load"].get<std::string>());
        EXPECT_EQ(s.unload, L["unload"].get<std::string>());
        EXPECT_EQ(s.zoned, L["T"].get<int>()) << "traffic cars with a stop zone";
        EXPECT_EQ(s.zoned + s.free, L["cars"].get<int>()) << "traffic cars";
        EXPECT_EQ(s.walkers, L["P"].get<int>()) << "pedestrians";
        EXPECT_EQ(s.gates, L["G"].get<int>()) << "gates";
        // Only distances inside a leg are summed, not a gap between two legs. A planned 1000 m
        // accepts 970 to 1030.
        double route = 0;
        for (auto& leg : s.legs)
            for (std::size_t k = 0; k + 1 < leg.size(); ++k) route += dist(leg[k], leg[k + 1]);
        EXPECT_NEAR(route, L["route"].get<double>(), 0.03 * L["route"].get<double>()) << "metres driven";
    }
}

TEST(LevelPlan, EveryTrafficCarsLoopComesWithin10mOfTheRoute) {
    for (int n = 1; n <= 15; ++n) {
        const Shipped s = shipped(n);
        for (std::size_t t = 0; t < s.traffic.size(); ++t) {
            // A car without a loop keeps this huge value and so fails the check below.
            double nearest = 1e18;
            const auto& loop = s.traffic[t];
            // Each side is sampled about every twentieth of its length, so a 40 m side is checked
            // every 2 m. A side's far end is the next side's start, and the loop is closed, so no
            // corner is skipped.
            for (std::size_t k = 0; k + 1 < loop.size(); ++k)
                for (double f = 0; f <= 1; f += 0.05) {
                    const P q{loop[k].x + (loop[k + 1].x - loop[k].x) * f, loop[k].y + (loop[k + 1].y - loop[k].y) * f,
                              loop[k].z + (loop[k + 1].z - loop[k].z) * f};
                    for (auto& leg : s.legs) nearest = std::min(nearest, distTo(q, leg));
                }
            EXPECT_LT(nearest, 10) << "level " << n << ", " << s.trafficNames[t];
        }
    }
}

}  // namespace
}  // namespace qv::test

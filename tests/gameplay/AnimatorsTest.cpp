// Turning props: arrows, a showcase truck and fans follow game time; wheels turn a fixed step every frame.
#include "MissionScene.h"

namespace qv::test {
namespace {

TEST_F(Mission, PropsTurnAboutTheirOwnAxisAtTheirRate) {
    struct Prop {
        const char* type;
        int speed;             // truckrotate's field
        Vec3 axis;             // own axis, positive sense
        double perGameSecond;  // degrees per second of game time
        double perFrame;       // degrees per frame whatever the game speed
    } props[] = {
        {"arrowrotation", 0, {0, 1, 0}, 200, 0}, {"truckrotate", 30, {0, -1, 0}, 30, 0},
        {"truckrotate", -30, {0, 1, 0}, 30, 0},  // a negative speed turns like an arrow
        {"truckrotate", 0, {0, 1, 0}, 0, 0},     {"fanrotate", 0, {1, 0, 0}, 20, 0},
        {"tyre_rotation", 0, {1, 0, 0}, 0, 18},
    };
    const int kFrames = 6;
    for (auto& p : props)
        for (double gameSpeed : {1.0, 0.1, 0.0}) {
            SCOPED_TRACE(std::string(p.type) + " " + std::to_string(p.speed) + " at speed " +
                         std::to_string(gameSpeed));
            fresh();
            json prop = object("Prop", {0, 0, 0}, {{{"type", p.type}}});
            if (std::string(p.type) == "truckrotate") prop["components"][0]["speed"] = p.speed;
            prop["rotation"] = vec({0, 45, 20});  // own axes differ from the world's
            load({prop});
            SceneObject& o = at("Prop");
            const Quat start = o.rotation();
            e->setGameSpeed(gameSpeed);
            frames(kFrames);
            double degrees = p.perGameSecond * gameSpeed * kFrames / 60.0 + p.perFrame * kFrames;
            Quat want = start * Quat::axisAngle(p.axis, degrees);
            EXPECT_NEAR(o.rotation().angleTo(want), 0, 1e-4);  // degrees; angleTo is coarse near 0
        }
}

TEST_F(Mission, RotateTyreTurnsNothing) {
    load({object("Wheel", {0, 0, 0}, {{{"type", "rotatetyre"}, {"mycar", "Wheel"}}})});
    frames(10);
    EXPECT_EQ(at("Wheel").rotation(), Quat{});
}

}  // namespace
}  // namespace qv::test

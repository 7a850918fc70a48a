// The trigger test's own box-against-boxes path answers as Bullet's contact pair test does, pose for pose.
#include <gtest/gtest.h>

#include <random>
#include <set>

#include <BulletCollision/CollisionShapes/btHeightfieldTerrainShape.h>

#include "physics/PhysicsImpl.h"

namespace qv::test {
namespace {

// The colliders of the children Bullet's contact pair test finds touching or inside the trigger.
struct BulletHits : btCollisionWorld::ContactResultCallback {
    const btCollisionObject* trigger = nullptr;
    std::set<ColliderRecord*> hits;
    btScalar addSingleResult(btManifoldPoint& cp, const btCollisionObjectWrapper* w0, int, int i0,
                             const btCollisionObjectWrapper* w1, int, int i1) override {
        if (cp.getDistance() > 0) return 0;
        bool firstIsTrigger = w0->getCollisionObject() == trigger;
        const btCollisionShape* s = (firstIsTrigger ? w1 : w0)->getCollisionShape();
        int index = firstIsTrigger ? i1 : i0;
        if (s->isCompound()) s = static_cast<const btCompoundShape*>(s)->getChildShape(index);
        hits.insert(static_cast<ColliderRecord*>(s->getUserPointer()));
        return 0;
    }
};

btQuaternion randomTurn(std::mt19937& rng) {
    std::normal_distribution<float> n;
    btQuaternion q(n(rng), n(rng), n(rng), n(rng));
    return q.normalized();
}

TEST(BoxTrigger, BoxesOfABodyMeetABoxTriggerAsBulletsContactTestSays) {
    btDefaultCollisionConfiguration config;
    btCollisionDispatcher dispatcher(&config);
    btDbvtBroadphase broadphase;
    btCollisionWorld world(&dispatcher, &broadphase, &config);

    // A thin trigger plate, as zones and bays are; a body of three boxes, one thin (its margin shrunk as ours are).
    btBoxShape zone(btVector3(4, 1, btScalar(0.05)));
    zone.setMargin(btScalar(0.025));
    btCollisionObject trigger;
    trigger.setCollisionShape(&zone);
    trigger.setCollisionFlags(btCollisionObject::CF_NO_CONTACT_RESPONSE | btCollisionObject::CF_STATIC_OBJECT);
    trigger.forceActivationState(ISLAND_SLEEPING);

    btBoxShape cab(btVector3(1, btScalar(0.8), 1)), bed(btVector3(1.2f, 0.3f, 2.5f)), flap(btVector3(1, 0.5f, 0.02f));
    flap.setMargin(btScalar(0.01));
    ColliderRecord records[3];
    btCompoundShape shape;
    btTransform at;
    at.setIdentity();
    at.setOrigin(btVector3(0, 1, 2));
    shape.addChildShape(at, &cab);
    at.setOrigin(btVector3(0, 0, -1));
    shape.addChildShape(at, &bed);
    at.setRotation(btQuaternion(btVector3(1, 0, 0), btScalar(0.7)));
    at.setOrigin(btVector3(0, 0.4f, -3.6f));
    shape.addChildShape(at, &flap);
    for (int i = 0; i < 3; ++i) shape.getChildShape(i)->setUserPointer(&records[i]);
    btCollisionObject body;
    body.setCollisionShape(&shape);

    std::mt19937 rng(25);
    std::uniform_real_distribution<float> near(-6, 6);
    int touching = 0, missing = 0, asleep = 0;
    const btVector3 places[] = {{0, 0, 0}, {2500, 3, -1800}};  // by the origin and a few kilometres out
    for (const btVector3& place : places) {
        for (int i = 0; i < 4000; ++i) {
            trigger.setWorldTransform(btTransform(i % 3 ? randomTurn(rng) : btQuaternion::getIdentity(), place));
            body.setWorldTransform(
                btTransform(randomTurn(rng), place + btVector3(near(rng), near(rng) / 3, near(rng))));
            body.forceActivationState(i % 5 == 0 ? ISLAND_SLEEPING : ACTIVE_TAG);

            BulletHits bullet;
            bullet.trigger = &trigger;
            world.contactPairTest(&trigger, &body, bullet);
            std::vector<ColliderRecord*> ours;
            ASSERT_TRUE(boxesAgainstBox(dispatcher, &trigger, &body, ours, 0));
            std::set<ColliderRecord*> found(ours.begin(), ours.end());
            ASSERT_EQ(found, bullet.hits) << "pose " << i << " near " << place.x();
            touching += !found.empty();
            missing += found.size() < 3 && !found.empty();
            asleep += i % 5 == 0 && bullet.hits.empty();
        }
    }
    // The poses cover both answers, partial overlaps, and a body asleep (no contacts at all, in Bullet as here).
    EXPECT_GT(touching, 500);
    EXPECT_GT(missing, 100);
    EXPECT_GT(asleep, 1000);
}

// Why the trigger test skips the ground: Bullet reports a box in a terrain on the triangles it makes for the test,
// which carry no collider, so there is nothing a trigger could hear of.
TEST(BoxTrigger, ABoxInTheGroundTouchesOnlyTrianglesOfNoCollider) {
    btDefaultCollisionConfiguration config;
    btCollisionDispatcher dispatcher(&config);
    btDbvtBroadphase broadphase;
    btCollisionWorld world(&dispatcher, &broadphase, &config);
    std::vector<float> heights(9 * 9, 0.f);
    heights[40] = 1;
    btHeightfieldTerrainShape field(9, 9, heights.data(), btScalar(0), btScalar(1), 1, false);
    ColliderRecord record;
    field.setUserPointer(&record);
    btCompoundShape ground(false, 1);
    ground.setUserPointer(&record);
    ground.addChildShape(btTransform(btQuaternion::getIdentity(), btVector3(0, 0.5f, 0)), &field);
    btBoxShape box(btVector3(1, 1, 1));
    btCollisionObject groundObject, trigger;
    groundObject.setCollisionShape(&ground);
    trigger.setCollisionShape(&box);
    trigger.setCollisionFlags(btCollisionObject::CF_NO_CONTACT_RESPONSE | btCollisionObject::CF_STATIC_OBJECT);
    trigger.setWorldTransform(btTransform(btQuaternion(btVector3(0, 1, 0), 0.3f), btVector3(0.5f, 0.5f, 0)));
    BulletHits bullet;
    bullet.trigger = &trigger;
    world.contactPairTest(&trigger, &groundObject, bullet);
    EXPECT_EQ(bullet.hits, std::set<ColliderRecord*>{nullptr}) << "touching, on triangles of no collider";
}

TEST(BoxTrigger, OtherShapesAreLeftToBullet) {
    btDefaultCollisionConfiguration config;
    btCollisionDispatcher dispatcher(&config);
    btBoxShape box(btVector3(1, 1, 1));
    btSphereShape ball(1);
    btCompoundShape mixed;
    mixed.addChildShape(btTransform::getIdentity(), &box);
    mixed.addChildShape(btTransform::getIdentity(), &ball);
    btCollisionObject trigger, boxBody, sphereTrigger, mixedBody;
    trigger.setCollisionShape(&box);
    boxBody.setCollisionShape(&box);
    sphereTrigger.setCollisionShape(&ball);
    mixedBody.setCollisionShape(&mixed);
    std::vector<ColliderRecord*> hits;
    EXPECT_FALSE(boxesAgainstBox(dispatcher, &trigger, &boxBody, hits, 0)) << "a body that is one box";
    EXPECT_FALSE(boxesAgainstBox(dispatcher, &sphereTrigger, &mixedBody, hits, 0)) << "a sphere trigger";
    EXPECT_FALSE(boxesAgainstBox(dispatcher, &trigger, &mixedBody, hits, 0)) << "a body with a sphere in it";
    EXPECT_TRUE(hits.empty());
}

}  // namespace
}  // namespace qv::test

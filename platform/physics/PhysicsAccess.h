#pragma once
// The Bullet side of physics bodies, for other parts of platform/ (the vehicle layer). Included only by platform
// .cpp files that link Bullet; scripts never see it.

class btDiscreteDynamicsWorld;
class btRigidBody;
class btActionInterface;

#include <cstdint>
#include <vector>

#include "core/Math.h"

namespace qv {

class PhysicsWorld;
class PhysicsBody;

struct PhysicsAccess {
    static btDiscreteDynamicsWorld& dynamicsWorld(PhysicsWorld& world);
    // The body's Bullet body, made when it first joins the world and kept for the component's life; null before.
    static btRigidBody* rigidBody(const PhysicsBody& body);
    // An action (a vehicle) that is in the world exactly while the body is in it and dynamic. Null removes it.
    static void setAction(PhysicsBody& body, btActionInterface* action);
    // Takes an action out of the world and off whichever body holds it (for its owner's destructor, whatever order
    // the components of an object are destroyed in).
    static void dropAction(PhysicsWorld& world, btActionInterface* action);
    // The velocity the body moved with over the last step. Actions (vehicle suspension) add impulses after Bullet
    // integrates, so a resting vehicle's end-of-step velocity holds one step of gravity; this does not.
    static Vec3 movedVelocity(const PhysicsBody& body);
    // Changes whenever a fixed shape joins, leaves or moves in the world (for what keeps a list of nearby ones).
    static const std::uint64_t& fixedShapesVersion(PhysicsWorld& world);
    // The rigid bodies in the world, dynamic and kinematic (Bullet counts a kinematic body among its static objects).
    static const std::vector<btRigidBody*>& bodies(PhysicsWorld& world);
    // Never put the body to sleep (vehicles need every step).
    static void setKeepAwake(PhysicsBody& body, bool on);
};

}  // namespace qv

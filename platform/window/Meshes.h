#pragma once
// The renderer's meshes: the unit shapes a Model names and the ground of a terrain collider, as triangles of
// x, y, z, nx, ny, nz per vertex, each wound anticlockwise seen from outside.
#include <vector>

namespace qv {
class CollisionTerrain;
}

namespace qv::gfx {

// Unit shapes, centred on the origin, 1 along each axis, in the order of the model's own table of shape names.
enum Shape { box, cylinder, wedge, sphere, plane, capsule, cone, shapeCount };

std::vector<float> shapeMesh(int shape);
// The triangles of a terrain collider in its object's frame, split as its collider splits them, facing up.
std::vector<float> terrainMesh(const CollisionTerrain& t);

}  // namespace qv::gfx

#pragma once
// The renderer's shaders: each body without its version line, so that one body serves any GLSL dialect that
// puts its own header in front.
namespace qv {
class Log;
}

namespace qv::gfx {

extern const char* const kGlslHeader;  // GL 3.3 core on the desktop, GLSL ES 3.0 in the browser

// Flat shading: the light of each face is worked out once, at its vertices; a fragment adds only its shadow and
// its fog.
extern const char* const kSceneVs;
extern const char* const kSceneFs;
extern const char* const kDepthVs;  // the shadow map's depth only
extern const char* const kDepthFs;
extern const char* const kSkyVs;  // one triangle over the screen
extern const char* const kSkyFs;
extern const char* const kCoverVs;  // a rectangle of the screen at the nearest depth (with kDepthFs)

// A linked program of `header` + each body (GLuint); a failure to compile or link is logged.
unsigned program(const char* header, const char* vs, const char* fs, Log& log);

}  // namespace qv::gfx

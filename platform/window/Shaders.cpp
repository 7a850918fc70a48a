// The renderer's shader bodies, and linking them into programs.
#include <epoxy/gl.h>

#include "window/Shaders.h"

#include <string>

#include "core/Log.h"

namespace qv::gfx {

// One body for GL 3.3 core and for OpenGL ES 3.0 (WebGL 2), which also wants its precisions said.
#ifdef __EMSCRIPTEN__
const char* const kGlslHeader = "#version 300 es\nprecision highp float;\nprecision highp sampler2DShadow;\n";
#else
// compile() puts this in front of each body, so the bodies carry no #version of their own; GLSL
// wants that directive ahead of any code.
const char* const kGlslHeader = "#version 330 core\n";
#endif

// Flat shading: the light of each face is worked out once, at its vertices; a fragment adds only its shadow and
// its fog.
const char* const kSceneVs = R"(layout(location = 0) in vec3 aPos;
layout(location = 1) in vec4 aM0;
layout(location = 2) in vec4 aM1;
layout(location = 3) in vec4 aM2;
layout(location = 4) in vec4 aM3;
layout(location = 5) in vec4 aColour;
layout(location = 6) in vec3 aNormal;
uniform mat4 uViewProj;
uniform mat4 uLightNear;  // the sun's view of the near and of the far shadow map
uniform mat4 uLightFar;
uniform vec3 uEye;
uniform vec3 uToSun;
uniform vec2 uShadowTexel;  // metres per texel of the near and the far map
out vec3 vNear;
out vec3 vFar;
out vec3 vToEye;
flat out vec3 vBase;
flat out vec3 vSun;
flat out float vAlpha;
void main() {
    vec4 w = mat4(aM0, aM1, aM2, aM3) * vec4(aPos, 1.0);
    // Normals through the cofactors of the model's axes: right for any scale, a flat plane's zero height included.
    vec3 c0 = aM0.xyz, c1 = aM1.xyz, c2 = aM2.xyz;
    vec3 n = normalize(cross(c1, c2) * aNormal.x + cross(c2, c0) * aNormal.y + cross(c0, c1) * aNormal.z);
    // A cool sky fill from above, a warm bounce from below. The sun reaches full strength on any face turned well
    // towards it, so a sunlit side shows nearly the model's own colour (a white truck is white) while a sunlit
    // top is no brighter than its colour.
    vec3 ambient = mix(vec3(0.47, 0.46, 0.45), vec3(0.52, 0.54, 0.58), n.y * 0.5 + 0.5);
    float facing = dot(n, uToSun);
    vBase = aColour.rgb * ambient;
    vSun = aColour.rgb * vec3(0.50, 0.47, 0.42) * smoothstep(0.0, 0.5, facing);
    vAlpha = aColour.a;
    // Looked up a little off the face, by texels of each map, further the more the sun grazes it: no acne on walls
    // and slopes.
    vec3 lift = n * (1.0 + 2.0 * (1.0 - clamp(facing, 0.0, 1.0)));
    vNear = (uLightNear * vec4(w.xyz + lift * uShadowTexel.x, 1.0)).xyz * 0.5 + 0.5;
    vFar = (uLightFar * vec4(w.xyz + lift * uShadowTexel.y, 1.0)).xyz * 0.5 + 0.5;
    vToEye = uEye - w.xyz;
    gl_Position = uViewProj * w;
}
)";

// The flat inputs must match kSceneVs in name, type and qualifier. A face turned from the sun has
// a zero vSun and skips the lookup. The near map is left at 0.98 of its reach, so x stays below
// 0.99 and samples below 0.495, short of the far half. Beyond both maps lit stays 1; full shadow
// still keeps 0.35 of the sun. Fog at 100 m has the exponent 0.1296 and takes about 12% of the
// horizon colour, at 500 m 3.24 and about 96%.
const char* const kSceneFs = R"(in vec3 vNear;
in vec3 vFar;
in vec3 vToEye;
flat in vec3 vBase;
flat in vec3 vSun;
flat in float vAlpha;
uniform vec3 uHorizon;
uniform sampler2DShadow uShadow;
out vec4 fragColour;
void main() {
    float lit = 1.0;
    // One filtered lookup: the sampler compares the four texels around it and blends them (2x2 PCF), on a point
    // already lifted off the face, in the near map (the texture's left half) where it reaches, else in the far one
    // (the right half), which fades out towards its edge rather than ending in a line.
    if (vSun.r + vSun.g + vSun.b > 0.0) {
        float nearEdge = max(abs(vNear.x - 0.5), abs(vNear.y - 0.5)) * 2.0;
        float farEdge = max(abs(vFar.x - 0.5), abs(vFar.y - 0.5)) * 2.0;
        if (nearEdge < 0.98 && vNear.z < 1.0)
            lit = texture(uShadow, vec3(vNear.x * 0.5, vNear.y, vNear.z - 0.0005));
        else if (farEdge < 1.0 && vFar.z < 1.0)
            lit = mix(texture(uShadow, vec3(0.5 + vFar.x * 0.5, vFar.y, vFar.z - 0.0005)), 1.0,
                      smoothstep(0.8, 1.0, farEdge));
    }
    vec3 colour = vBase + vSun * mix(0.35, 1.0, lit);
    float fog = 1.0 - exp(-dot(vToEye, vToEye) * 1.296e-5);  // (0.0036 per metre) squared
    fragColour = vec4(mix(colour, uHorizon, fog), vAlpha);
}
)";

// Takes the position and the four matrix columns at the same locations as kSceneVs, so one vertex
// layout can serve both; a location moved in one must move in the other.
const char* const kDepthVs = R"(layout(location = 0) in vec3 aPos;
layout(location = 1) in vec4 aM0;
layout(location = 2) in vec4 aM1;
layout(location = 3) in vec4 aM2;
layout(location = 4) in vec4 aM3;
uniform mat4 uViewProj;
void main() { gl_Position = uViewProj * mat4(aM0, aM1, aM2, aM3) * vec4(aPos, 1.0); }
)";

// No colour is written; depth comes from the rasterised triangles themselves. The empty body is
// still needed, as OpenGL ES doesn't link a program without a fragment shader.
const char* const kDepthFs = R"(void main() {}
)";

// A rectangle of the screen at the nearest depth, from its corners in clip space (two triangles).
const char* const kCoverVs = R"(uniform vec4 uRect;  // x0, y0, x1, y1
void main() {
    int i = gl_VertexID;
    bool right = i == 1 || i == 2 || i == 4, top = i == 2 || i == 4 || i == 5;
    gl_Position = vec4(right ? uRect.z : uRect.x, top ? uRect.w : uRect.y, -1.0, 1.0);
}
)";

// One triangle over the screen; the direction looked along at each pixel is linear across it.
const char* const kSkyVs = R"(uniform vec3 uForward;
uniform vec3 uRight;  // scaled to the edge of the view
uniform vec3 uUp;
out vec3 vDir;
void main() {
    vec2 p = vec2(gl_VertexID == 1 ? 3.0 : -1.0, gl_VertexID == 2 ? 3.0 : -1.0);
    vDir = uForward + p.x * uRight + p.y * uUp;
    gl_Position = vec4(p, 0.999999, 1.0);
}
)";

// vDir isn't of unit length, so dividing its y by its length gives the sine of the angle above the
// horizon. Times 2.2, that reaches the full zenith colour some 27 degrees up. The square root
// makes the change quickest low down: a sine of 0.1 gives t = 0.22 and 47% zenith. Below the
// horizon t clamps to 0 and uHorizon remains. The noise shifts a channel by at most half an 8-bit
// step.
const char* const kSkyFs = R"(in vec3 vDir;
uniform vec3 uHorizon;
uniform vec3 uZenith;
out vec4 fragColour;
void main() {
    float t = clamp(vDir.y * inversesqrt(dot(vDir, vDir)) * 2.2, 0.0, 1.0);
    // A little noise keeps the gradient from banding.
    float noise = fract(52.9829189 * fract(dot(gl_FragCoord.xy, vec2(0.06711056, 0.00583715)))) - 0.5;
    fragColour = vec4(mix(uHorizon, uZenith, sqrt(t)) + noise / 255.0, 1.0);
}
)";

namespace {

// Returns the shader even when it fails to compile, with the reason in the log; linking then fails
// too and logs a second error. The caller owns the result, and program() deletes it.
GLuint compile(GLenum type, const char* header, const char* body, Log& log) {
    GLuint s = glCreateShader(type);
    const char* parts[] = {header, body};
    glShaderSource(s, 2, parts, nullptr);
    glCompileShader(s);
    GLint ok = 0;
    glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char info[2048];
        glGetShaderInfoLog(s, sizeof info, nullptr, info);
        log.error(std::string("window: shader does not compile: ") + info);
    }
    return s;
}

}  // namespace

// Needs a current GL context. One header goes to both stages, so their GLSL versions agree. A
// failed link shows only in the log: the program's name is returned all the same, and the caller
// owns it.
GLuint program(const char* header, const char* vs, const char* fs, Log& log) {
    GLuint p = glCreateProgram();
    GLuint v = compile(GL_VERTEX_SHADER, header, vs, log), f = compile(GL_FRAGMENT_SHADER, header, fs, log);
    glAttachShader(p, v);
    glAttachShader(p, f);
    glLinkProgram(p);
    GLint ok = 0;
    glGetProgramiv(p, GL_LINK_STATUS, &ok);
    if (!ok) {
        char info[2048];
        glGetProgramInfoLog(p, sizeof info, nullptr, info);
        log.error(std::string("window: shader program does not link: ") + info);
    }
    // This only marks them for deletion: GL keeps an attached shader until the program holding it
    // is deleted, so the program is all that needs freeing later.
    glDeleteShader(v);
    glDeleteShader(f);
    return p;
}

}  // namespace qv::gfx

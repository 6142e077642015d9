#pragma once
// The scene's shaders, written once below gl::versionLine so the same text
// builds as GLSL 330 core on desktops and 300 es on phones.
#include <string>

#include "platform/gl/gl.h"

namespace ht::render {

// Shared by every program: the instance layout and colour conversions.
inline constexpr const char* kCommon = R"(
precision highp float;
precision highp int;
vec3 srgbToLinear(vec3 c) {
  return mix(c / 12.92, pow((c + 0.055) / 1.055, vec3(2.4)), step(vec3(0.04045), c));
}
vec3 linearToSrgb(vec3 c) {
  c = clamp(c, 0.0, 1.0);
  return mix(c * 12.92, 1.055 * pow(c, vec3(1.0 / 2.4)) - 0.055, step(vec3(0.0031308), c));
}
)";

// Sky colours arrive linear; the fog reuses the sky in the same direction so
// distant shapes melt into it.
inline constexpr const char* kSky = R"(
uniform vec3 uSkyTop;
uniform vec3 uHorizon;
uniform vec3 uGround;
uniform vec3 uToSun;
uniform vec3 uSunColor;
vec3 skyColor(vec3 dir) {
  float h = dir.y;
  vec3 up = mix(uHorizon, uSkyTop, smoothstep(0.0, 0.5, h));
  vec3 down = mix(uHorizon, uGround * 0.8, smoothstep(0.0, 0.25, -h));
  vec3 c = h >= 0.0 ? up : down;
  float s = max(dot(dir, uToSun), 0.0);
  return c + uSunColor * (0.35 * pow(s, 24.0) + 2.0 * pow(s, 900.0));
}
)";

inline constexpr const char* kMeshVertex = R"(
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in float aStretch;
layout(location = 3) in vec3 iPos;
layout(location = 4) in vec3 iScale;
layout(location = 5) in vec4 iRot;
layout(location = 6) in vec4 iColor;
uniform mat4 uViewProj;
uniform float uCapsule;
out vec3 vWorld;
out vec3 vNormal;
out vec4 vColor;
vec3 rotate(vec4 q, vec3 v) {
  vec3 t = 2.0 * cross(q.xyz, v);
  return v + q.w * t + cross(q.xyz, t);
}
void main() {
  vec3 local;
  vec3 n;
  if (uCapsule > 0.5) {
    // Round caps stay round: the diameter scales them, the height parts them.
    local = aPos * iScale.x + vec3(0.0, aStretch * max(0.0, (iScale.y - iScale.x) * 0.5), 0.0);
    n = aNormal;
  } else {
    local = aPos * iScale;
    n = aNormal * (iScale.yzx * iScale.zxy);  // inverse transpose, up to length
  }
  n = dot(n, n) > 1e-20 ? normalize(n) : aNormal;
  vWorld = iPos + rotate(iRot, local);
  vNormal = rotate(iRot, n);
  vColor = vec4(srgbToLinear(iColor.rgb), iColor.a);
  gl_Position = uViewProj * vec4(vWorld, 1.0);
}
)";

// Skinned models: each vertex follows up to four joints whose matrices (joint
// world x inverse bind) arrive in one uniform block per character, so the
// skin needs no work on the CPU.
inline constexpr int kMaxSkinJoints = 64;
inline constexpr const char* kSkinnedVertex = R"(
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec2 aUv;
layout(location = 3) in uvec4 aJoints;
layout(location = 4) in vec4 aWeights;
uniform mat4 uViewProj;
uniform vec4 uTint;
layout(std140) uniform Joints {
  mat4 uJoints[64];
};
out vec3 vWorld;
out vec3 vNormal;
out vec4 vColor;
out vec2 vUv;
void main() {
  mat4 skin = aWeights.x * uJoints[aJoints.x] + aWeights.y * uJoints[aJoints.y] +
              aWeights.z * uJoints[aJoints.z] + aWeights.w * uJoints[aJoints.w];
  vec4 world = skin * vec4(aPos, 1.0);
  vWorld = world.xyz;
  vNormal = mat3(skin) * aNormal;
  vColor = vec4(srgbToLinear(uTint.rgb), uTint.a);
  vUv = aUv;
  gl_Position = uViewProj * world;
}
)";

// Shared by shapes and skinned models; TEXTURED (defined before the text)
// adds the base-colour image, sampled as sRGB.
inline constexpr const char* kMeshFragment = R"(
#ifdef TEXTURED
uniform sampler2D uAlbedo;
in vec2 vUv;
#endif
uniform vec3 uCameraPos;
uniform float uAmbient;
uniform vec2 uFog;  // start, end
uniform mat4 uShadowMatrix;
uniform highp sampler2DShadow uShadow;
uniform float uShadowTexel;
in vec3 vWorld;
in vec3 vNormal;
in vec4 vColor;
out vec4 fragColor;
float sunShadow(vec3 n, float nl) {
  // Pushed off the surface along its normal, more so at grazing light.
  vec3 p = vWorld + n * uShadowTexel * (1.5 + 2.0 * (1.0 - nl));
  vec4 s = uShadowMatrix * vec4(p, 1.0);
  s.xyz /= s.w;
  if (s.x <= 0.0 || s.x >= 1.0 || s.y <= 0.0 || s.y >= 1.0 || s.z >= 1.0) return 1.0;
  float t = 1.0 / float(textureSize(uShadow, 0).x);
  float lit = 0.0;
  lit += texture(uShadow, vec3(s.xy + vec2(-0.5, -0.5) * t, s.z));
  lit += texture(uShadow, vec3(s.xy + vec2(0.5, -0.5) * t, s.z));
  lit += texture(uShadow, vec3(s.xy + vec2(-0.5, 0.5) * t, s.z));
  lit += texture(uShadow, vec3(s.xy + vec2(0.5, 0.5) * t, s.z));
  return lit * 0.25;
}
void main() {
  vec3 n = normalize(vNormal);
  vec3 toEye = uCameraPos - vWorld;
  float dist = length(toEye);
  if (!gl_FrontFacing) n = -n;
  float nl = max(dot(n, uToSun), 0.0);
  float shadow = nl > 0.0 ? sunShadow(n, nl) : 0.0;
  vec3 ambient = mix(uGround, uSkyTop, n.y * 0.5 + 0.5) * uAmbient;
  vec3 base = vColor.rgb;
#ifdef TEXTURED
  base *= texture(uAlbedo, vUv).rgb;
#endif
  vec3 c = base * (ambient + uSunColor * nl * shadow);
  float fog = smoothstep(uFog.x, uFog.y, dist);
  c = mix(c, skyColor(-toEye / max(dist, 1e-4)), fog);
  fragColor = vec4(linearToSrgb(c), vColor.a);
}
)";

inline constexpr const char* kDepthFragment = R"(
void main() {}
)";

// One triangle over the whole screen, behind everything.
inline constexpr const char* kSkyVertex = R"(
out vec2 vNdc;
void main() {
  vec2 p = vec2(float((gl_VertexID << 1) & 2), float(gl_VertexID & 2)) * 2.0 - 1.0;
  vNdc = p;
  gl_Position = vec4(p, 0.0, 1.0);
}
)";

inline constexpr const char* kSkyFragment = R"(
uniform mat4 uInvViewProj;
in vec2 vNdc;
out vec4 fragColor;
void main() {
  vec4 nearP = uInvViewProj * vec4(vNdc, -1.0, 1.0);
  vec4 farP = uInvViewProj * vec4(vNdc, 1.0, 1.0);
  vec3 dir = normalize(farP.xyz / farP.w - nearP.xyz / nearP.w);
  fragColor = vec4(linearToSrgb(skyColor(dir)), 1.0);
}
)";

// Compiles and links; 0 with the stage and the compiler's words in `err`.
GLuint buildProgram(bool gles, const std::string& name, const std::string& vertex, const std::string& fragment,
                    std::string& err);

}  // namespace ht::render

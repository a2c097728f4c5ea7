// Sections: shaders and what each shader name means; GPU copies (meshes, textures, render targets); the
// backend's state and construction; the frame; a camera (clear, sort, draw, write back); present and read
// back; factories.
#include "platform/render/gl_backend.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <unordered_map>

#include "platform/base/log.h"
#include "platform/render/gl_context.h"
#include "platform/render/renderer.h"
#include "platform/render/texture.h"

namespace pf {
namespace {

// The uLocal arrays in the fragment shader have this length written out as 4; change them
// together, or uploadLocals() sends more entries than the shader holds.
constexpr int kMaxLocalLights = 4;
// One vertex is 48 bytes. setVertexLayout(), mesh upload, debug lines and the overlay must all
// keep this order and count.
constexpr int kFloatsPerVertex = 12;  // position 3, normal 3, colour 4, uv 2

// The locations are the indices setVertexLayout() enables. The #version line comes from
// buildProgram(), as GLSL wants it ahead of other code. The normal is passed on without
// normalising, so a missing normal arrives with zero length and the fragment shader can recognise
// it.
const char* const kVertexShader = R"(
layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec4 aColor;
layout(location = 3) in vec2 aUV;
uniform mat4 uModel;
uniform mat4 uViewProj;
uniform mat3 uNormalMatrix;
out vec3 vWorld;
out vec3 vNormal;
out vec4 vColor;
out vec2 vUV;
void main() {
    vec4 world = uModel * vec4(aPosition, 1.0);
    vWorld = world.xyz;
    vNormal = uNormalMatrix * aNormal;
    vColor = aColor;
    vUV = aUV;
    gl_Position = uViewProj * world;
}
)";

const char* const kFragmentShader = R"(
in vec3 vWorld;
in vec3 vNormal;
in vec4 vColor;
in vec2 vUV;
out vec4 outColor;
uniform vec4 uColor;
uniform sampler2D uMainTex;
uniform vec3 uCameraPos;
uniform int uFogMode;     // 0 off, 1 linear, 2 exponential, 3 exponential squared
uniform vec3 uFogParams;  // density, start, end
uniform vec3 uFogColor;
#if LIT
uniform vec3 uAmbient;
uniform vec3 uMainLightDir;    // towards the light
uniform vec3 uMainLightColor;  // colour times intensity; black without a light
uniform int uLocalCount;
uniform vec4 uLocalPos[4];     // position, range
uniform vec3 uLocalColor[4];
uniform vec4 uLocalSpot[4];    // shine direction, cosine of the half angle (-2 for a point light)
#endif

float fogFactor(float d) {
    if (uFogMode == 1) {
        if (uFogParams.z <= uFogParams.y) return d >= uFogParams.z ? 0.0 : 1.0;
        return clamp((uFogParams.z - d) / (uFogParams.z - uFogParams.y), 0.0, 1.0);
    }
    float x = uFogParams.x * d;
    return clamp(uFogMode == 2 ? exp(-x) : exp(-x * x), 0.0, 1.0);
}

void main() {
    vec4 base = uColor * texture(uMainTex, vUV) * vColor;
    vec3 rgb = base.rgb;
#if LIT
    // A mesh without normals is lit as if it faced every light.
    float len2 = dot(vNormal, vNormal);
    bool hasNormal = len2 > 1e-12;
    vec3 n = hasNormal ? vNormal * inversesqrt(len2) : vec3(0.0);
    if (!gl_FrontFacing) n = -n;
    vec3 light = uAmbient + uMainLightColor * (hasNormal ? max(dot(n, uMainLightDir), 0.0) : 1.0);
    for (int i = 0; i < uLocalCount; ++i) {
        vec3 toLight = uLocalPos[i].xyz - vWorld;
        float dist = length(toLight);
        float range = uLocalPos[i].w;
        if (dist >= range) continue;
        vec3 l = toLight / max(dist, 1e-4);
        float r = dist / range;
        float atten = clamp((1.0 - r) * 5.0, 0.0, 1.0) / (1.0 + 25.0 * r * r);
        if (uLocalSpot[i].w > -1.5) {
            float c = dot(-l, uLocalSpot[i].xyz);
            atten *= smoothstep(uLocalSpot[i].w, mix(uLocalSpot[i].w, 1.0, 0.2), c);
        }
        light += uLocalColor[i] * atten * (hasNormal ? max(dot(n, l), 0.0) : 1.0);
    }
    rgb *= light;
#endif
    if (uFogMode != 0) rgb = mix(uFogColor, rgb, fogFactor(length(vWorld - uCameraPos)));
    outColor = vec4(rgb, base.a);
}
)";

// How a shader name draws. Unlit/Texture takes no colour and Unlit/Color no texture, after their names;
// vertex colours multiply in every case.
struct ShaderTraits {
    bool lit = true;
    // With useColor or useTexture off, drawCamera() sends white or binds the white texture, so
    // that factor drops out of the shader's product.
    bool useColor = true;
    bool useTexture = true;
    // Also moves the draw into the later, far-to-near group and stops it writing depth.
    bool blended = false;
    bool culled = true;
    bool fogged = true;
};

// Unknown names keep the defaults: lit, textured, opaque, culled and fogged. The queue can add
// blending but not remove it, so Sprites/Default blends in an opaque queue too.
ShaderTraits traitsOf(const std::string& name, int renderQueue) {
    ShaderTraits t;
    if (name == "Unlit/Color") {
        t.lit = false;
        t.useTexture = false;
    } else if (name == "Unlit/Texture") {
        t.lit = false;
        t.useColor = false;
    } else if (name == "Sprites/Default") {
        t.lit = false;
        t.blended = true;
        t.culled = false;
        t.fogged = false;
    } else if (name == "Particles/Default" || name == "Lines/Default") {
        t.lit = false;
        t.blended = true;
        t.culled = false;
    }
    // A material in the transparent queues blends whatever its shader.
    if (renderQueue >= Material::kTransparentQueue) t.blended = true;
    return t;
}

// A linked program, its uniform locations and a record of what its uniforms hold. Uniform values
// belong to the program and survive a switch to another one, so the record saves uploads. Code
// that sets uniforms directly must correct the record, as drawOverlay() does with camera = 0. A
// location of -1, for a uniform the variant lacks, is ignored by glUniform calls.
struct Program {
    GLuint id = 0;
    bool lit = false;
    GLint model = -1, viewProj = -1, normalMatrix = -1, color = -1, mainTex = -1, cameraPos = -1;
    GLint fogMode = -1, fogParams = -1, fogColor = -1;
    GLint ambient = -1, mainLightDir = -1, mainLightColor = -1;
    GLint localCount = -1, localPos = -1, localColor = -1, localSpot = -1;
    // Compared with Impl::cameraSerial, which is at least 1 while a camera draws, so 0 forces a
    // full upload.
    uint64_t camera = 0;  // the camera whose uniforms it holds
    int fogModeSet = -1;
    std::vector<int> localsSet;  // indices into the frame's local lights
};

GLuint compileShader(GLenum type, const std::string& source, std::string& error) {
    GLuint s = glCreateShader(type);
    const char* text = source.c_str();
    glShaderSource(s, 1, &text, nullptr);
    glCompileShader(s);
    GLint ok = 0;
    glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char log[2048] = {};
        glGetShaderInfoLog(s, sizeof log, nullptr, log);
        error = std::string("shader does not compile: ") + log;
        glDeleteShader(s);
        return 0;
    }
    return s;
}

// Compiles both stages with the same LIT value, links them and looks up the uniforms. After a link
// failure p.id stays set, and Impl's destructor deletes it.
bool buildProgram(Program& p, bool lit, std::string& error) {
    const std::string prefix = std::string("#version 330 core\n#define LIT ") + (lit ? "1" : "0") + "\n";
    GLuint vs = compileShader(GL_VERTEX_SHADER, prefix + kVertexShader, error);
    if (!vs) return false;
    GLuint fs = compileShader(GL_FRAGMENT_SHADER, prefix + kFragmentShader, error);
    if (!fs) {
        glDeleteShader(vs);
        return false;
    }
    p.id = glCreateProgram();
    glAttachShader(p.id, vs);
    glAttachShader(p.id, fs);
    glLinkProgram(p.id);
    // The program keeps its attached shaders alive; this just marks them to go along with it.
    glDeleteShader(vs);
    glDeleteShader(fs);
    GLint ok = 0;
    glGetProgramiv(p.id, GL_LINK_STATUS, &ok);
    if (!ok) {
        char log[2048] = {};
        glGetProgramInfoLog(p.id, sizeof log, nullptr, log);
        error = std::string("shaders do not link: ") + log;
        return false;
    }
    p.lit = lit;
    auto at = [&](const char* n) { return glGetUniformLocation(p.id, n); };
    p.model = at("uModel");
    p.viewProj = at("uViewProj");
    p.normalMatrix = at("uNormalMatrix");
    p.color = at("uColor");
    p.mainTex = at("uMainTex");
    p.cameraPos = at("uCameraPos");
    p.fogMode = at("uFogMode");
    p.fogParams = at("uFogParams");
    p.fogColor = at("uFogColor");
    p.ambient = at("uAmbient");
    p.mainLightDir = at("uMainLightDir");
    p.mainLightColor = at("uMainLightColor");
    p.localCount = at("uLocalCount");
    p.localPos = at("uLocalPos");
    p.localColor = at("uLocalColor");
    p.localSpot = at("uLocalSpot");
    glUseProgram(p.id);
    // The drawing code uses texture unit 0 alone, so the sampler is set once here. glUniform
    // writes to the program in use, hence the brief glUseProgram().
    glUniform1i(p.mainTex, 0);
    glUseProgram(0);
    return true;
}

// Normals go through the inverse transpose of the upper 3x3; its cofactor matrix is that times the
// determinant, which the shader's normalisation removes except for its sign.
void normalMatrixOf(const Mat4& m, float out[9]) {
    // A scale of (2, 1, 1) gives the diagonal (1, 2, 2): a slanted normal leans away from the
    // stretched axis and stays perpendicular to the surface.
    const float a = m(0, 0), b = m(0, 1), c = m(0, 2);
    const float d = m(1, 0), e = m(1, 1), f = m(1, 2);
    const float g = m(2, 0), h = m(2, 1), i = m(2, 2);
    const float det = a * (e * i - f * h) - b * (d * i - f * g) + c * (d * h - e * g);
    // Under a mirroring matrix the bare cofactors would point normals to the opposite side; s
    // turns them back.
    const float s = det < 0 ? -1.0f : 1.0f;
    // Column-major: out[col * 3 + row] = cofactor(row, col).
    out[0] = s * (e * i - f * h);
    out[1] = s * -(b * i - c * h);
    out[2] = s * (b * f - c * e);
    out[3] = s * -(d * i - f * g);
    out[4] = s * (a * i - c * g);
    out[5] = s * -(a * f - c * d);
    out[6] = s * (d * h - e * g);
    out[7] = s * -(a * h - b * g);
    out[8] = s * (a * e - b * d);
}

// A negative result means the matrix mirrors, which reverses the winding of triangles.
float determinant3(const Mat4& m) {
    return m(0, 0) * (m(1, 1) * m(2, 2) - m(1, 2) * m(2, 1)) -
           m(0, 1) * (m(1, 0) * m(2, 2) - m(1, 2) * m(2, 0)) +
           m(0, 2) * (m(1, 0) * m(2, 1) - m(1, 1) * m(2, 0));
}

// GPU copy of one mesh. The weak owner does not keep the mesh alive; once it has died, sweep()
// frees the buffers. meshFor() uploads again when version differs from the mesh's own.
struct GpuMesh {
    GLuint vao = 0, vbo = 0, ebo = 0;
    uint64_t version = 0;
    int uploads = 0;
    std::weak_ptr<const Mesh> owner;
    std::vector<std::pair<size_t, GLsizei>> subMeshes;  // first index, index count
    Bounds bounds;
};

// GPU copy of a Texture2D. levels counts the mip chain, 1 without mipmaps, and limits how far
// baseLevel may go.
struct GpuTexture {
    GLuint id = 0;
    uint64_t version = 0;
    int baseLevel = 0;
    bool mipmapped = false;
    int levels = 1;
    std::weak_ptr<const Texture> owner;
};

// A framebuffer and its attachments: either the screen's back or front, which have no owner, or
// the GPU side of a RenderTexture. version records which texture version the sampling state was
// taken from.
struct GpuTarget {
    GLuint fbo = 0, color = 0, depth = 0;
    bool colorIsTexture = true;
    int width = 0, height = 0, samples = 0;
    uint64_t version = 0;
    std::weak_ptr<const Texture> owner;
};

// Accepts an empty or half-built target, so it also cleans up after makeTarget() fails. The reset
// at the end makes a second call do nothing.
void releaseTarget(GpuTarget& t) {
    if (t.fbo) glDeleteFramebuffers(1, &t.fbo);
    if (t.color) {
        if (t.colorIsTexture)
            glDeleteTextures(1, &t.color);
        else
            glDeleteRenderbuffers(1, &t.color);
    }
    if (t.depth) glDeleteRenderbuffers(1, &t.depth);
    t = GpuTarget{};
}

// A framebuffer of RGBA8 colour (a texture, or a multisampled renderbuffer when samples > 0) with an
// optional depth buffer of depthBits 0, 16 or 24.
bool makeTarget(GpuTarget& t, int w, int h, int depthBits, int samples, const uint8_t* pixels) {
    t.width = w;
    t.height = h;
    t.samples = samples;
    glGenFramebuffers(1, &t.fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, t.fbo);
    // Multisampled colour goes into a renderbuffer, where pixels is not used; present() resolves
    // it into front before it is shown or read.
    if (samples > 0) {
        t.colorIsTexture = false;
        glGenRenderbuffers(1, &t.color);
        glBindRenderbuffer(GL_RENDERBUFFER, t.color);
        glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, GL_RGBA8, w, h);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, t.color);
    } else {
        t.colorIsTexture = true;
        glGenTextures(1, &t.color);
        glBindTexture(GL_TEXTURE_2D, t.color);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, t.color, 0);
    }
    if (depthBits > 0) {
        glGenRenderbuffers(1, &t.depth);
        glBindRenderbuffer(GL_RENDERBUFFER, t.depth);
        // A non-zero depth other than 16 gets 24 bits. The depth buffer needs the same sample
        // count as the colour buffer, or the framebuffer is incomplete.
        const GLenum format = depthBits == 16 ? GL_DEPTH_COMPONENT16 : GL_DEPTH_COMPONENT24;
        if (samples > 0)
            glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, format, w, h);
        else
            glRenderbufferStorage(GL_RENDERBUFFER, format, w, h);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, t.depth);
    }
    const bool ok = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    return ok;
}

// Acts on the texture bound at the moment. Pass mipmapped as true just when the levels exist: a
// mipmap filter over a single level makes the texture incomplete. Trilinear blends between two mip
// levels; the other filters pick one.
void applySampling(const Texture& t, bool mipmapped) {
    const bool point = t.filterMode() == FilterMode::Point;
    GLint minFilter = point ? GL_NEAREST : GL_LINEAR;
    if (mipmapped)
        minFilter = point                                     ? GL_NEAREST_MIPMAP_NEAREST
                    : t.filterMode() == FilterMode::Trilinear ? GL_LINEAR_MIPMAP_LINEAR
                                                              : GL_LINEAR_MIPMAP_NEAREST;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, minFilter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, point ? GL_NEAREST : GL_LINEAR);
    const GLint wrap = t.wrapMode() == WrapMode::Repeat ? GL_REPEAT : GL_CLAMP_TO_EDGE;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
}

// One point or spot light in the form the shader's uLocal arrays take. A spot w of -2 lies below
// every cosine, so the shader's test against -1.5 tells point lights from spots.
struct LocalLight {
    Vec3 position;
    float range = 10;
    Vec3 color;              // times intensity
    Vec4 spot{0, 0, 1, -2};  // shine direction, cos of half angle; w -2 for a point light
};

// Frees the GPU copies whose owner has died. Deleting needs the context to be current, so this
// runs from beginFrame() and not at the moment an asset dies.
template <class Map>
void sweep(Map& map, void (*release)(typename Map::mapped_type&)) {
    for (auto it = map.begin(); it != map.end();) {
        if (it->second.owner.expired()) {
            release(it->second);
            it = map.erase(it);
        } else {
            ++it;
        }
    }
}

void releaseMesh(GpuMesh& m) {
    glDeleteVertexArrays(1, &m.vao);
    glDeleteBuffers(1, &m.vbo);
    glDeleteBuffers(1, &m.ebo);
}

void releaseTexture(GpuTexture& t) {
    glDeleteTextures(1, &t.id);
}

// The vertex layout of every buffer we draw from, on the bound vertex array and array buffer: position 3,
// normal 3, colour 4, uv 2.
void setVertexLayout() {
    // The bound vertex array records these settings together with the current GL_ARRAY_BUFFER, so
    // both must be bound before the call. The offsets come out as 0, 3, 6 and 10 floats, or 0, 12,
    // 24 and 40 bytes.
    const GLsizei stride = kFloatsPerVertex * sizeof(float);
    const int sizes[4] = {3, 3, 4, 2};
    size_t offset = 0;
    for (GLuint i = 0; i < 4; ++i) {
        glEnableVertexAttribArray(i);
        glVertexAttribPointer(
            i, sizes[i], GL_FLOAT, GL_FALSE, stride,
            // NOLINTNEXTLINE(performance-no-int-to-ptr): OpenGL takes buffer offsets as pointers
            reinterpret_cast<const void*>(offset * sizeof(float)));
        offset += static_cast<size_t>(sizes[i]);
    }
}

}  // namespace

// The backend's state and its drawing. A frame runs beginFrame(), then drawCamera(),
// drawDebugLines() and drawOverlay() as needed, then present(), which copies back into front and
// shows it. GPU copies are made when a draw first needs them, refreshed by version and swept at
// the start of a frame. The outer class makes the context current before each of these calls.
struct GLRenderBackend::Impl {
    std::unique_ptr<GLSurface> surface;
    int width = 1, height = 1;
    // The size asked for; beginFrame() applies it, so the targets do not change size in the middle
    // of a frame.
    int pendingWidth = 1, pendingHeight = 1;
    int samples = 0, maxSamples = 0;
    Program lit, unlit;
    GLuint white = 0;
    GpuTarget back, front;  // drawn into; last presented
    // Keyed by asset uid. Adding entries to an unordered_map does not move existing ones, which
    // drawCamera() relies on when it keeps GpuMesh pointers in its draw list.
    std::unordered_map<uint64_t, GpuMesh> meshes;
    std::unordered_map<uint64_t, GpuTexture> textures;
    std::unordered_map<uint64_t, GpuTarget> targets;
    std::string renderer;

    FrameInfo frame;
    bool frameOpen = false;
    bool drewSinceBegin = false;
    uint64_t presented = 0;
    int frontWidth = 0, frontHeight = 0;
    // Goes up with each camera drawn and is not reset between frames, so a program's recorded
    // camera cannot match a later one by accident.
    uint64_t cameraSerial = 0;
    FrameStats stats;

    bool hasMainLight = false;
    // Points towards the light, opposite to LightInfo's direction, so the shader can take its dot
    // product with the normal directly.
    Vec3 mainLightDir{0, 0, -1};
    Vec3 mainLightColor;
    std::vector<LocalLight> locals;

    std::vector<float> vertexScratch;
    std::vector<uint32_t> indexScratch;

    ~Impl() {
        // The GL objects need their context to be deleted. surface is still alive here because
        // members are destroyed after this body.
        if (!surface || !surface->makeCurrent()) return;
        for (auto& [uid, m] : meshes) releaseMesh(m);
        for (auto& [uid, t] : textures) releaseTexture(t);
        for (auto& [uid, t] : targets) releaseTarget(t);
        releaseTarget(back);
        releaseTarget(front);
        if (white) glDeleteTextures(1, &white);
        if (overlayVao) glDeleteVertexArrays(1, &overlayVao);
        if (overlayVbo) glDeleteBuffers(1, &overlayVbo);
        if (linesVao) glDeleteVertexArrays(1, &linesVao);
        if (linesVbo) glDeleteBuffers(1, &linesVbo);
        if (lit.id) glDeleteProgram(lit.id);
        if (unlit.id) glDeleteProgram(unlit.id);
    }

    bool current() {
        if (surface->makeCurrent()) return true;
        logOnce(LogLevel::Error, "gl.current",
                "GL backend: the context does not become current; not drawing");
        return false;
    }

    bool init(std::string& error) {
        // epoxy reports ten times the major version plus the minor: 33 is 3.3, and 31 would print
        // as 3.1. The context must already be current, as init() does not make it so.
        if (epoxy_gl_version() < 33) {
            error = "OpenGL 3.3 is needed; the driver gives " + std::to_string(epoxy_gl_version() / 10) +
                    "." + std::to_string(epoxy_gl_version() % 10);
            return false;
        }
        if (!buildProgram(lit, true, error) || !buildProgram(unlit, false, error)) return false;
        const char* r = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
        renderer = r ? r : "unknown";
        glGetIntegerv(GL_MAX_SAMPLES, &maxSamples);
        const uint8_t px[4] = {255, 255, 255, 255};
        glGenTextures(1, &white);
        glBindTexture(GL_TEXTURE_2D, white);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, px);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        if (!resizeScreen(width, height, 0)) {
            error = "the screen framebuffer is incomplete";
            return false;
        }
        return true;
    }

    bool resizeScreen(int w, int h, int wantSamples) {
        // The old targets go first, so a resize loses the previous image. On failure the new size
        // and sample count are already recorded.
        releaseTarget(back);
        releaseTarget(front);
        width = w;
        height = h;
        samples = wantSamples;
        // front stays single-sampled because glReadPixels cannot read a multisampled framebuffer,
        // and it takes finished images, which need no depth.
        if (!makeTarget(back, w, h, 24, samples, nullptr) || !makeTarget(front, w, h, 0, 0, nullptr))
            return false;
        // A fresh screen is black until a camera clears it (a scene without cameras shows black).
        for (GLuint fbo : {back.fbo, front.fbo}) {
            glBindFramebuffer(GL_FRAMEBUFFER, fbo);
            // glClear obeys the scissor rectangle and the colour mask, so state left from earlier
            // drawing could keep part of the target from being cleared.
            glDisable(GL_SCISSOR_TEST);
            glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
            glClearColor(0, 0, 0, 1);
            glClear(GL_COLOR_BUFFER_BIT);
        }
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        return true;
    }

    // ---- GPU copies ----

    GpuMesh* meshFor(const std::shared_ptr<const Mesh>& mesh) {
        // The vertex array stores the layout and the index buffer binding, so a draw later needs a
        // single bind.
        if (!mesh) return nullptr;
        GpuMesh& g = meshes[mesh->uid()];
        if (!g.vao) {
            g.owner = mesh;
            glGenVertexArrays(1, &g.vao);
            glGenBuffers(1, &g.vbo);
            glGenBuffers(1, &g.ebo);
            glBindVertexArray(g.vao);
            glBindBuffer(GL_ARRAY_BUFFER, g.vbo);
            setVertexLayout();
            glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, g.ebo);
        }
        if (g.version != mesh->version()) upload(g, *mesh);
        return &g;
    }

    // Interleaves the mesh's separate arrays into one vertex buffer and joins the submeshes'
    // indices into one index buffer. Submeshes of 36 and 12 indices are recorded as (0, 36) and
    // (36, 12).
    void upload(GpuMesh& g, const Mesh& mesh) {
        g.version = mesh.version();
        ++g.uploads;
        g.bounds = mesh.bounds();
        const auto& pos = mesh.vertices();
        const auto& nrm = mesh.normals();
        const auto& col = mesh.colors();
        const auto& uv = mesh.uv();
        const size_t n = pos.size();
        vertexScratch.resize(n * kFloatsPerVertex);
        for (size_t i = 0; i < n; ++i) {
            float* v = &vertexScratch[i * kFloatsPerVertex];
            v[0] = pos[i].x;
            v[1] = pos[i].y;
            v[2] = pos[i].z;
            // Arrays shorter than the positions are filled up: a zero normal makes the shader
            // light the vertex as facing every light, and white leaves the material's colour
            // alone.
            const Vec3 nn = i < nrm.size() ? nrm[i] : Vec3{};
            v[3] = nn.x;
            v[4] = nn.y;
            v[5] = nn.z;
            const Color c = i < col.size() ? col[i] : Color::white();
            v[6] = c.r;
            v[7] = c.g;
            v[8] = c.b;
            v[9] = c.a;
            const Vec2 t = i < uv.size() ? uv[i] : Vec2{};
            v[10] = t.x;
            v[11] = t.y;
        }
        indexScratch.clear();
        g.subMeshes.clear();
        // An index past the vertices would read outside the buffer: such a mesh draws nothing.
        const bool valid = mesh.indicesValid();
        for (int s = 0; s < mesh.subMeshCount(); ++s) {
            const auto& tri = mesh.triangles(s);
            const size_t first = indexScratch.size();
            // An invalid mesh still gets an entry for each submesh, with a count of 0, which
            // drawCamera() skips.
            if (valid) indexScratch.insert(indexScratch.end(), tri.begin(), tri.end());
            g.subMeshes.emplace_back(first, static_cast<GLsizei>(indexScratch.size() - first));
        }
        // Meshes rebuilt every frame (lines, particles) get buffers meant for it.
        const GLenum usage = g.uploads > 2 ? GL_STREAM_DRAW : GL_STATIC_DRAW;
        // The index buffer binding belongs to the vertex array, so g.vao must be bound before data
        // goes to GL_ELEMENT_ARRAY_BUFFER; otherwise another mesh's indices could be overwritten.
        glBindVertexArray(g.vao);
        glBindBuffer(GL_ARRAY_BUFFER, g.vbo);
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertexScratch.size() * sizeof(float)),
                     vertexScratch.empty() ? nullptr : vertexScratch.data(), usage);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indexScratch.size() * sizeof(uint32_t)),
                     indexScratch.empty() ? nullptr : indexScratch.data(), usage);
    }

    // Returns the GL name to sample, creating or uploading the copy when needed, and white for
    // null or an unsupported kind. For a render texture it is the framebuffer's own colour
    // attachment, so a camera's image is sampled without a copy.
    GLuint textureFor(const std::shared_ptr<const Texture>& tex) {
        if (!tex) return white;
        if (auto rt = std::dynamic_pointer_cast<const RenderTexture>(tex)) {
            GpuTarget* t = targetFor(rt);
            return t ? t->color : white;
        }
        auto t2 = std::dynamic_pointer_cast<const Texture2D>(tex);
        if (!t2) return white;
        GpuTexture& g = textures[t2->uid()];
        if (!g.id) {
            g.owner = tex;
            glGenTextures(1, &g.id);
        }
        glBindTexture(GL_TEXTURE_2D, g.id);
        if (g.version != t2->version()) {
            g.version = t2->version();
            glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, t2->width(), t2->height(), 0, GL_RGBA, GL_UNSIGNED_BYTE,
                         t2->pixels().data());
            // Point filtering samples level 0 alone, so it gets no mipmaps and the texture limit
            // does not apply to it.
            g.mipmapped = t2->filterMode() != FilterMode::Point;
            g.levels = 1;
            if (g.mipmapped) {
                glGenerateMipmap(GL_TEXTURE_2D);
                // The longer side decides: 256 x 64 halves 8 times down to 1, which makes 9
                // levels.
                for (int side = std::max(t2->width(), t2->height()); side > 1; side /= 2) ++g.levels;
            }
            applySampling(*t2, g.mipmapped);
            g.baseLevel = -1;
        }
        // The quality level's texture limit skips the largest mip levels.
        const int base = g.mipmapped ? std::clamp(frame.quality.textureLimit, 0, g.levels - 1) : 0;
        // With 9 levels and a limit of 1, sampling starts at the half-size level. A limit beyond
        // the chain ends at the last level.
        if (base != g.baseLevel) {
            g.baseLevel = base;
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_BASE_LEVEL, base);
        }
        return g.id;
    }

    // Finds or creates the framebuffer of a render texture. Null means there was no texture or no
    // complete framebuffer; a failed one is not stored, so the next call tries again.
    GpuTarget* targetFor(const std::shared_ptr<const RenderTexture>& rt) {
        if (!rt) return nullptr;
        auto it = targets.find(rt->uid());
        if (it == targets.end()) {
            GpuTarget t;
            // The first image is whatever the texture holds (transparent black when new).
            const bool sized = rt->pixels().size() == static_cast<size_t>(rt->width()) * rt->height() * 4;
            // glTexImage2D reads width * height * 4 bytes, 262144 for 256 x 256. If the pixel
            // array has another size, null is passed and the storage starts undefined.
            if (!makeTarget(t, rt->width(), rt->height(), rt->depthBits(), 0,
                            sized ? rt->pixels().data() : nullptr)) {
                logOnce(LogLevel::Error, "gl.rt:" + std::to_string(rt->uid()),
                        "GL backend: render texture '" + rt->name() + "' has no usable framebuffer");
                releaseTarget(t);
                return nullptr;
            }
            t.owner = rt;
            it = targets.emplace(rt->uid(), t).first;
        }
        GpuTarget& t = it->second;
        if (t.version != rt->version()) {
            t.version = rt->version();
            glBindTexture(GL_TEXTURE_2D, t.color);
            applySampling(*rt, false);
        }
        return &t;
    }

    // ---- the frame ----

    void beginFrame(const FrameInfo& f) {
        frame = f;
        stats = {};
        frameOpen = true;
        drewSinceBegin = false;
        int w = pendingWidth, h = pendingHeight;
        surface->windowSize(w, h);
        w = std::clamp(w, 1, Texture2D::kMaxSide);
        h = std::clamp(h, 1, Texture2D::kMaxSide);
        int wantSamples = std::clamp(f.quality.antiAliasing, 0, maxSamples);
        // One sample is plain rendering, so it takes the same path as 0 in makeTarget().
        if (wantSamples == 1) wantSamples = 0;
        if (w != width || h != height || wantSamples != samples) {
            if (!resizeScreen(w, h, wantSamples)) {
                logOnce(LogLevel::Warning, "gl.msaa",
                        "GL backend: no multisampled screen of " + std::to_string(wantSamples) +
                            " samples; drawing without");
                resizeScreen(w, h, 0);
            }
        }
        // The right moment to free copies: the context is current and no draw list holds pointers
        // into the maps.
        sweep(meshes, releaseMesh);
        sweep(textures, releaseTexture);
        sweep(targets, releaseTarget);

        hasMainLight = false;
        mainLightColor = {};
        locals.clear();
        // The first directional light becomes the main light and further ones are dropped, as are
        // local lights without a range. Colour is multiplied by intensity here, so the shader
        // receives one value.
        for (const LightInfo& l : f.lights) {
            const Vec3 color = Vec3{l.color.r, l.color.g, l.color.b} * l.intensity;
            if (l.type == LightType::Directional) {
                if (hasMainLight) continue;
                hasMainLight = true;
                mainLightDir = (-l.direction).normalized();
                mainLightColor = color;
            } else if (l.range > 0) {
                LocalLight ll;
                ll.position = l.position;
                ll.range = l.range;
                ll.color = color;
                // spotAngle is the full cone in degrees: 60 gives the cosine of 30 degrees, about
                // 0.866. The limit of 179 keeps the half angle below 90 degrees.
                if (l.type == LightType::Spot)
                    ll.spot = Vec4(l.direction.normalized(), std::cos(std::clamp(l.spotAngle, 0.0f, 179.0f) *
                                                                      0.5f * 3.14159265f / 180.0f));
                locals.push_back(ll);
            }
        }
    }

    // Sends what stays the same for one camera, once per program. p must be the program in use,
    // since glUniform writes there. localsSet is emptied because its indices refer to this frame's
    // light list, and the same numbers can mean other lights in the next frame.
    void setCameraUniforms(Program& p, const CameraView& view, const Mat4& viewProj) {
        if (p.camera == cameraSerial) return;
        p.camera = cameraSerial;
        glUniformMatrix4fv(p.viewProj, 1, GL_FALSE, viewProj.data());
        glUniform3f(p.cameraPos, view.position.x, view.position.y, view.position.z);
        const RenderSettings& s = frame.settings;
        glUniform3f(p.fogParams, s.fogDensity, s.fogStartDistance, s.fogEndDistance);
        glUniform3f(p.fogColor, s.fogColor.r, s.fogColor.g, s.fogColor.b);
        p.fogModeSet = -1;
        if (p.lit) {
            const Color a = s.ambient();
            glUniform3f(p.ambient, a.r, a.g, a.b);
            glUniform3f(p.mainLightDir, mainLightDir.x, mainLightDir.y, mainLightDir.z);
            glUniform3f(p.mainLightColor, mainLightColor.x, mainLightColor.y, mainLightColor.z);
            glUniform1i(p.localCount, 0);
            p.localsSet.clear();
        }
    }

    int fogModeOf() const {
        if (!frame.settings.fog) return 0;
        switch (frame.settings.fogMode) {
            case FogMode::Linear:
                return 1;
            case FogMode::Exponential:
                return 2;
            case FogMode::ExponentialSquared:
                return 3;
        }
        return 0;
    }

    // The local lights nearest to a draw whose light reaches its bounds, nearest first.
    void chooseLocals(const Bounds& world, std::vector<int>& out) const {
        // Tests reach against the sphere around the bounds: with extents of length 2 and a range
        // of 10, a light 12 m from the centre is kept and one at 12.5 m is not. A light kept
        // needlessly does no harm, as the shader cuts it off at its range for each pixel.
        out.clear();
        if (locals.empty()) return;
        const float radius = world.extents.length();
        std::pair<float, int> best[kMaxLocalLights];
        int n = 0;
        for (int i = 0; i < static_cast<int>(locals.size()); ++i) {
            const float d = (locals[static_cast<size_t>(i)].position - world.center).length();
            if (d > locals[static_cast<size_t>(i)].range + radius) continue;
            const std::pair<float, int> e{d, i};
            // Pairs compare by distance, then by index, so ties resolve the same way each time.
            // Once the list is full, a light must beat the last entry to get in.
            if (n == kMaxLocalLights && !(e < best[n - 1])) continue;
            // Insertion into the short sorted list, dropping its last entry when full.
            int at = n < kMaxLocalLights ? n++ : n - 1;
            // Moves farther entries back until e fits: distance 5 entering 2, 4, 7, 9 drops the 9
            // and leaves 2, 4, 5, 7.
            while (at > 0 && e < best[at - 1]) {
                best[at] = best[at - 1];
                --at;
            }
            best[at] = e;
        }
        for (int i = 0; i < n; ++i) out.push_back(best[i].second);
    }

    void uploadLocals(Program& p, const std::vector<int>& chosen) {
        // Within one camera, equal indices mean the uniforms already hold these lights.
        if (chosen == p.localsSet) return;
        p.localsSet = chosen;
        float pos[kMaxLocalLights * 4], col[kMaxLocalLights * 3], spot[kMaxLocalLights * 4];
        for (size_t i = 0; i < chosen.size(); ++i) {
            const LocalLight& l = locals[static_cast<size_t>(chosen[i])];
            const float pv[4] = {l.position.x, l.position.y, l.position.z, l.range};
            const float cv[3] = {l.color.x, l.color.y, l.color.z};
            const float sv[4] = {l.spot.x, l.spot.y, l.spot.z, l.spot.w};
            std::memcpy(pos + i * 4, pv, sizeof pv);
            std::memcpy(col + i * 3, cv, sizeof cv);
            std::memcpy(spot + i * 4, sv, sizeof sv);
        }
        const GLsizei n = static_cast<GLsizei>(chosen.size());
        glUniform1i(p.localCount, n);
        if (n == 0) return;
        glUniform4fv(p.localPos, n, pos);
        glUniform3fv(p.localColor, n, col);
        glUniform4fv(p.localSpot, n, spot);
    }

    void drawCamera(const CameraView& view, const std::vector<DrawCommand>& draws);
    void drawOverlay(const std::vector<OverlayQuad>& quads);
    GLuint overlayVao = 0, overlayVbo = 0;
    void drawDebugLines(const CameraView& view, const std::vector<DebugLine>& lines);
    GLuint linesVao = 0, linesVbo = 0;
    void present();
};

// ---- a camera ----

void GLRenderBackend::Impl::drawCamera(const CameraView& view, const std::vector<DrawCommand>& draws) {
    // Picks the target, clears the camera's rectangle, builds and sorts the draw list, then draws
    // while sending mostly state that changed. For a readable render texture it copies the pixels
    // back at the end.
    GpuTarget* target = &back;
    int tw = width, th = height;
    const bool toScreen = view.target == nullptr;
    if (!toScreen) {
        std::shared_ptr<const RenderTexture> owner;
        // targetFor() needs shared ownership to set its weak owner, while view.target is a plain
        // pointer. The camera's own reference supplies it, provided both name the same texture.
        if (view.camera && view.camera->targetTexture.get() == view.target)
            owner = view.camera->targetTexture.ptr;
        if (!owner) {
            logOnce(LogLevel::Warning, "gl.rt-owner",
                    "GL backend: a camera view names a render texture its camera does not hold; skipped");
            return;
        }
        target = targetFor(owner);
        if (!target) return;
        tw = target->width;
        th = target->height;
    }
    ++stats.cameras;
    ++cameraSerial;
    drewSinceBegin = true;

    // Rounds edges, not sizes, so cameras side by side share an edge: two halves of a 1281 pixel
    // target meet at 640.5, which both round to 641, without a gap or an overlap.
    const int x0 = std::clamp(static_cast<int>(std::lround(view.pixelRect.xMin())), 0, tw);
    const int x1 = std::clamp(static_cast<int>(std::lround(view.pixelRect.xMax())), 0, tw);
    const int y0 = std::clamp(static_cast<int>(std::lround(view.pixelRect.yMin())), 0, th);
    const int y1 = std::clamp(static_cast<int>(std::lround(view.pixelRect.yMax())), 0, th);
    if (x0 >= x1 || y0 >= y1) return;

    glBindFramebuffer(GL_FRAMEBUFFER, target->fbo);
    glViewport(x0, y0, x1 - x0, y1 - y0);
    glScissor(x0, y0, x1 - x0, y1 - y0);
    // glClear ignores the viewport but obeys the scissor rectangle, so this keeps a split-screen
    // camera from wiping its neighbour. Clearing obeys the write masks too, hence both are opened
    // first.
    glEnable(GL_SCISSOR_TEST);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glDepthMask(GL_TRUE);
    GLbitfield clear = 0;
    if (view.clearFlags == CameraClearFlags::Skybox || view.clearFlags == CameraClearFlags::SolidColor) {
        const Color c = view.backgroundColor;
        glClearColor(c.r, c.g, c.b, toScreen ? 1.0f : c.a);
        clear |= GL_COLOR_BUFFER_BIT;
    }
    // Depth keeps the colours drawn so far and clears depth alone, so a later camera can draw on
    // top; Nothing keeps both.
    if (view.clearFlags != CameraClearFlags::Nothing) {
        glClearDepth(1.0);
        clear |= GL_DEPTH_BUFFER_BIT;
    }
    if (clear) glClear(clear);
    // The screen stays opaque: blended draws would otherwise leave holes in screenshots.
    if (toScreen) glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_FALSE);

    struct Item {
        const DrawCommand* cmd;
        GpuMesh* mesh;
        ShaderTraits traits;
        int queue;
        bool blended;
    };
    std::vector<Item> items;
    items.reserve(draws.size());
    for (const DrawCommand& d : draws) {
        if (!d.material || !d.mesh) continue;
        GpuMesh* m = meshFor(d.mesh);
        // Passes over submesh numbers the mesh does not have, and empty submeshes, among them
        // those of a mesh with invalid indices.
        if (!m || d.subMesh < 0 || d.subMesh >= static_cast<int>(m->subMeshes.size()) ||
            m->subMeshes[static_cast<size_t>(d.subMesh)].second == 0)
            continue;
        const ShaderTraits t = traitsOf(d.material->shaderName(), d.material->renderQueue());
        items.push_back({&d, m, t, d.material->renderQueue(), t.blended});
    }
    // Opaque first by queue, grouped by program and material to save state changes (the depth test makes
    // their order invisible); then blended by queue, far to near.
    std::stable_sort(items.begin(), items.end(), [](const Item& a, const Item& b) {
        // Blending is compared before the queue, so a blended draw in a low queue still follows
        // the opaque ones. The sort is stable, so equal keys keep the caller's order.
        if (a.blended != b.blended) return !a.blended;
        if (a.queue != b.queue) return a.queue < b.queue;
        if (a.blended) return a.cmd->viewDepth > b.cmd->viewDepth;
        if (a.traits.lit != b.traits.lit) return a.traits.lit;
        return a.cmd->material->uid() < b.cmd->material->uid();
    });

    const Mat4 viewProj = view.projection * view.worldToCamera;
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glCullFace(GL_BACK);
    // Alpha has its own factors so that coverage builds up in a render texture: 0.5 over 0.5 gives
    // 0.5 + 0.5 * 0.5 = 0.75, where the colour factors would give 0.5.
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glActiveTexture(GL_TEXTURE0);
    // -1 is neither on nor off, so the first draw sets each state whatever earlier code left
    // behind.
    int blendOn = -1, cullOn = -1, depthWrite = -1, frontCw = -1;
    Program* program = nullptr;
    GLuint boundTex = 0, boundVao = 0;
    uint64_t colorMaterial = 0, colorVersion = 0;
    bool colorWhite = false;
    std::vector<int> chosen;
    auto setFlag = [](int& state, bool want, GLenum cap) {
        if (state == static_cast<int>(want)) return;
        state = want;
        if (want)
            glEnable(cap);
        else
            glDisable(cap);
    };

    for (const Item& it : items) {
        const DrawCommand& d = *it.cmd;
        Program* p = it.traits.lit ? &lit : &unlit;
        if (p != program) {
            program = p;
            glUseProgram(p->id);
            setCameraUniforms(*p, view, viewProj);
            // Each program has its own uColor, so the colour sent to the previous one does not
            // count for this one.
            colorMaterial = 0;
        }
        setFlag(blendOn, it.blended, GL_BLEND);
        setFlag(cullOn, it.traits.culled, GL_CULL_FACE);
        // Blended draws test depth without writing it; otherwise overlapping transparent surfaces
        // could cut holes in each other.
        if (depthWrite != static_cast<int>(!it.blended)) {
            depthWrite = !it.blended;
            glDepthMask(it.blended ? GL_FALSE : GL_TRUE);
        }
        // A mirroring transform turns the winding over.
        const bool cw = determinant3(d.localToWorld) >= 0;
        // With a scale of (-1, 1, 1) the determinant is -1 and clockwise triangles appear
        // counter-clockwise, so the front face changes too. Culling and the shader's
        // gl_FrontFacing both depend on it.
        if (frontCw != static_cast<int>(cw)) {
            frontCw = cw;
            glFrontFace(cw ? GL_CW : GL_CCW);
        }
        const int fog = it.traits.fogged ? fogModeOf() : 0;
        if (p->fogModeSet != fog) {
            p->fogModeSet = fog;
            glUniform1i(p->fogMode, fog);
        }
        glUniformMatrix4fv(p->model, 1, GL_FALSE, d.localToWorld.data());
        if (p->lit) {
            float nm[9];
            normalMatrixOf(d.localToWorld, nm);
            glUniformMatrix3fv(p->normalMatrix, 1, GL_FALSE, nm);
            chooseLocals(transformBounds(it.mesh->bounds, d.localToWorld), chosen);
            uploadLocals(*p, chosen);
        }
        const Material& mat = *d.material;
        if (colorMaterial != mat.uid() || colorVersion != mat.version() ||
            colorWhite != !it.traits.useColor) {
            colorMaterial = mat.uid();
            colorVersion = mat.version();
            colorWhite = !it.traits.useColor;
            const Color c = it.traits.useColor ? mat.color() : Color::white();
            glUniform4f(p->color, c.r, c.g, c.b, c.a);
        }
        const GLuint tex = it.traits.useTexture ? textureFor(mat.mainTexture()) : white;
        if (tex != boundTex) {
            boundTex = tex;
            glBindTexture(GL_TEXTURE_2D, tex);
        }
        if (it.mesh->vao != boundVao) {
            boundVao = it.mesh->vao;
            glBindVertexArray(boundVao);
        }
        // GL takes the offset in bytes: a submesh starting at index 36 begins at byte 144.
        const auto& [first, count] = it.mesh->subMeshes[static_cast<size_t>(d.subMesh)];
        glDrawElements(GL_TRIANGLES, count, GL_UNSIGNED_INT,
                       // NOLINTNEXTLINE(performance-no-int-to-ptr): OpenGL takes buffer offsets as pointers
                       reinterpret_cast<const void*>(first * sizeof(uint32_t)));
        ++stats.drawCalls;
        stats.triangles += count / 3;
    }
    glBindVertexArray(0);
    glDisable(GL_BLEND);
    glDepthMask(GL_TRUE);
    // drawOverlay() sets no colour mask of its own, so it relies on this being open again.
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glDisable(GL_SCISSOR_TEST);

    // Reading back waits for the GPU to finish, so it is limited to textures marked readable. It
    // reads the whole target, not just this camera's rectangle.
    if (!toScreen && view.target->readable) {
        std::vector<uint8_t> px(static_cast<size_t>(tw) * static_cast<size_t>(th) * 4);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, target->fbo);
        glReadPixels(0, 0, tw, th, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
        view.target->setPixels(std::move(px));
        target->version = view.target->version();  // our own write back needs no new sampling state
    }
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

// ---- debug lines ----

// World-space segments in the camera's view with the unlit program: depth tested against the scene but
// not writing depth, blended, one pixel wide.
void GLRenderBackend::Impl::drawDebugLines(const CameraView& view, const std::vector<DebugLine>& lines) {
    // Views that draw into a render texture get no lines. The rounding matches drawCamera(), so
    // lines cover the same pixels as the camera's image.
    if (lines.empty() || view.target) return;
    const int x0 = std::clamp(static_cast<int>(std::lround(view.pixelRect.xMin())), 0, width);
    const int x1 = std::clamp(static_cast<int>(std::lround(view.pixelRect.xMax())), 0, width);
    const int y0 = std::clamp(static_cast<int>(std::lround(view.pixelRect.yMin())), 0, height);
    const int y1 = std::clamp(static_cast<int>(std::lround(view.pixelRect.yMax())), 0, height);
    if (x0 >= x1 || y0 >= y1) return;
    if (!linesVao) {
        glGenVertexArrays(1, &linesVao);
        glGenBuffers(1, &linesVbo);
        glBindVertexArray(linesVao);
        glBindBuffer(GL_ARRAY_BUFFER, linesVbo);
        setVertexLayout();
    }
    std::vector<float> v;
    // Each line takes two vertices, so 10 lines need 240 floats. Normal and uv stay zero: the
    // unlit program has no lighting, and the white texture is the same everywhere.
    v.reserve(lines.size() * 2 * kFloatsPerVertex);
    for (const DebugLine& l : lines)
        for (const Vec3& p : {l.from, l.to})
            v.insert(v.end(), {p.x, p.y, p.z, 0, 0, 0, l.color.r, l.color.g, l.color.b, l.color.a, 0, 0});
    glBindFramebuffer(GL_FRAMEBUFFER, back.fbo);
    glViewport(x0, y0, x1 - x0, y1 - y0);
    glScissor(x0, y0, x1 - x0, y1 - y0);
    glEnable(GL_SCISSOR_TEST);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_FALSE);  // the screen stays opaque
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glDepthMask(GL_FALSE);
    glDisable(GL_CULL_FACE);
    glEnable(GL_BLEND);
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glUseProgram(unlit.id);
    unlit.camera = 0;  // the next camera sets its own uniforms again
    const Mat4 viewProj = view.projection * view.worldToCamera, identity;
    glUniformMatrix4fv(unlit.viewProj, 1, GL_FALSE, viewProj.data());
    glUniformMatrix4fv(unlit.model, 1, GL_FALSE, identity.data());
    glUniform4f(unlit.color, 1, 1, 1, 1);
    // With fog off, uCameraPos and the fog values need no update. fogModeSet records what was
    // really sent.
    glUniform1i(unlit.fogMode, 0);
    unlit.fogModeSet = 0;
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, white);
    glBindVertexArray(linesVao);
    // GL_ARRAY_BUFFER is not part of the vertex array, so without this bind glBufferData() would
    // write to whichever buffer was bound last.
    glBindBuffer(GL_ARRAY_BUFFER, linesVbo);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(v.size() * sizeof(float)), v.data(),
                 GL_STREAM_DRAW);
    glDrawArrays(GL_LINES, 0, static_cast<GLsizei>(lines.size() * 2));
    ++stats.drawCalls;
    glBindVertexArray(0);
    glDisable(GL_BLEND);
    glDepthMask(GL_TRUE);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glDisable(GL_SCISSOR_TEST);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    drewSinceBegin = true;
}

// ---- the overlay (GUI) ----

// Quads in screen pixels (top-left origin) drawn over the cameras with the unlit program, blended, without
// depth, in runs of one texture.
void GLRenderBackend::Impl::drawOverlay(const std::vector<OverlayQuad>& quads) {
    if (quads.empty()) return;
    if (!overlayVao) {
        glGenVertexArrays(1, &overlayVao);
        glGenBuffers(1, &overlayVbo);
        glBindVertexArray(overlayVao);
        glBindBuffer(GL_ARRAY_BUFFER, overlayVbo);
        setVertexLayout();
    }
    std::vector<float> v;
    v.reserve(quads.size() * 6 * kFloatsPerVertex);
    const float w = static_cast<float>(std::max(width, 1)), h = static_cast<float>(std::max(height, 1));
    for (const OverlayQuad& q : quads)
        for (int k : {0, 1, 2, 0, 2, 3}) {
            // The triangles are 0-1-2 and 0-2-3, so the corners must run around the quad in order.
            const Vec2 c = q.corners[static_cast<size_t>(k)], uv = q.uv[static_cast<size_t>(k)];
            // Converts pixels to clip space and turns y over: on a 1280 x 720 screen, (640, 180)
            // from the top-left becomes (0, 0.5).
            v.insert(v.end(), {2 * c.x / w - 1, 1 - 2 * c.y / h, 0, 0, 0, 0, q.color.r, q.color.g, q.color.b,
                               q.color.a, uv.x, uv.y});
        }
    glBindFramebuffer(GL_FRAMEBUFFER, back.fbo);
    glViewport(0, 0, width, height);
    glDisable(GL_SCISSOR_TEST);
    // Without depth, the order of the list decides what lies on top, so quads must not be
    // regrouped by texture.
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glEnable(GL_BLEND);
    // A screen alpha of 1 stays 1 under these factors (a + 1 - a), so the overlay needs no alpha
    // mask.
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glUseProgram(unlit.id);
    unlit.camera = 0;  // the next camera sets its own uniforms again
    const Mat4 identity;
    glUniformMatrix4fv(unlit.viewProj, 1, GL_FALSE, identity.data());
    glUniformMatrix4fv(unlit.model, 1, GL_FALSE, identity.data());
    glUniform4f(unlit.color, 1, 1, 1, 1);
    glUniform1i(unlit.fogMode, 0);
    unlit.fogModeSet = 0;
    glActiveTexture(GL_TEXTURE0);
    glBindVertexArray(overlayVao);
    glBindBuffer(GL_ARRAY_BUFFER, overlayVbo);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(v.size() * sizeof(float)), v.data(),
                 GL_STREAM_DRAW);
    size_t run = 0;
    // Goes one step past the end so that the last run is drawn too. Textures A, A, B give two
    // draws: vertices 0 to 11, then 12 to 17.
    for (size_t i = 1; i <= quads.size(); ++i) {
        if (i < quads.size() && quads[i].texture == quads[run].texture) continue;
        glBindTexture(GL_TEXTURE_2D, quads[run].texture ? textureFor(quads[run].texture) : white);
        glDrawArrays(GL_TRIANGLES, static_cast<GLint>(run * 6), static_cast<GLsizei>((i - run) * 6));
        ++stats.drawCalls;
        run = i;
    }
    glBindVertexArray(0);
    glDisable(GL_BLEND);
    glEnable(GL_DEPTH_TEST);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    drewSinceBegin = true;
}

// ---- present and read back ----

void GLRenderBackend::Impl::present() {
    // From here on the draw calls do nothing until the next beginFrame().
    frameOpen = false;
    glDisable(GL_SCISSOR_TEST);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, back.fbo);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, front.fbo);
    // Resolves the samples when back is multisampled; GL requires equal source and destination
    // sizes for that. The scissor test is off because it would cut the copy.
    glBlitFramebuffer(0, 0, width, height, 0, 0, width, height, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    surface->show(front.fbo, width, height);
    frontWidth = width;
    frontHeight = height;
    ++presented;
    // GL keeps errors until they are asked for, so one check covers the calls since the last one.
    // The loop empties further flags, which would otherwise be reported against a later frame.
    const GLenum err = glGetError();
    if (err != GL_NO_ERROR) {
        char buf[64];
        std::snprintf(buf, sizeof buf, "GL backend: GL error 0x%04x in a frame", static_cast<unsigned>(err));
        logOnce(LogLevel::Warning, "gl.error", buf);
        while (glGetError() != GL_NO_ERROR) {
        }
    }
}

GLRenderBackend::GLRenderBackend(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

GLRenderBackend::~GLRenderBackend() = default;

// Asks the window first. Without a window size it gives the open frame's width, or between frames
// the width the next frame will start with, so a setScreenSize() in mid-frame does not show until
// then.
int GLRenderBackend::screenWidth() const {
    int w = 0, h = 0;
    if (impl_->surface->windowSize(w, h)) return std::max(w, 1);
    return impl_->frameOpen ? impl_->width : impl_->pendingWidth;
}

int GLRenderBackend::screenHeight() const {
    int w = 0, h = 0;
    if (impl_->surface->windowSize(w, h)) return std::max(h, 1);
    return impl_->frameOpen ? impl_->height : impl_->pendingHeight;
}

void GLRenderBackend::setScreenSize(int width, int height) {
    impl_->pendingWidth = std::clamp(width, 1, Texture2D::kMaxSide);
    impl_->pendingHeight = std::clamp(height, 1, Texture2D::kMaxSide);
}

// If the context cannot be made current, the frame is not opened, and the draw calls and present()
// check frameOpen before doing any work.
void GLRenderBackend::beginFrame(const FrameInfo& frame) {
    if (impl_->current()) impl_->beginFrame(frame);
}

void GLRenderBackend::drawCamera(const CameraView& view, const std::vector<DrawCommand>& draws) {
    if (impl_->frameOpen && impl_->current()) impl_->drawCamera(view, draws);
}

void GLRenderBackend::drawDebugLines(const CameraView& view, const std::vector<DebugLine>& lines) {
    if (impl_->frameOpen && impl_->current()) impl_->drawDebugLines(view, lines);
}

void GLRenderBackend::drawOverlay(const std::vector<OverlayQuad>& quads) {
    if (impl_->frameOpen && impl_->current()) impl_->drawOverlay(quads);
}

void GLRenderBackend::present() {
    if (impl_->frameOpen && impl_->current()) impl_->present();
}

// Returns false, with the arguments untouched, before the first present() or without a context.
// Rows come bottom first, four bytes to a pixel.
bool GLRenderBackend::readPixels(std::vector<uint8_t>& rgba, int& width, int& height) {
    if (impl_->presented == 0 || !impl_->current()) return false;
    width = impl_->frontWidth;
    height = impl_->frontHeight;
    rgba.resize(static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, impl_->front.fbo);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    return true;
}

void GLRenderBackend::finish() {
    if (impl_->current()) glFinish();
}

// The reference shows live counts that beginFrame() resets, so copy them to keep a frame's
// numbers.
const GLRenderBackend::FrameStats& GLRenderBackend::frameStats() const {
    return impl_->stats;
}
// Copies whose mesh has died still count until the next beginFrame() sweeps them.
size_t GLRenderBackend::meshCopies() const {
    return impl_->meshes.size();
}
size_t GLRenderBackend::textureCopies() const {
    return impl_->textures.size();
}
size_t GLRenderBackend::renderTargetCopies() const {
    return impl_->targets.size();
}
const std::string& GLRenderBackend::rendererName() const {
    return impl_->renderer;
}
const char* GLRenderBackend::surfaceKind() const {
    return impl_->surface->kind();
}

// ---- factories ----

namespace {

// Expects a surface whose context is already current. w and h are the size to use unless the
// surface supplies its own. When init() fails, impl's destructor frees whatever was already made.
std::unique_ptr<GLRenderBackend::Impl> makeImpl(std::unique_ptr<GLSurface> surface, int w, int h,
                                                std::string& error) {
    auto impl = std::make_unique<GLRenderBackend::Impl>();
    impl->surface = std::move(surface);
    impl->surface->windowSize(w, h);
    impl->width = impl->pendingWidth = std::clamp(w, 1, Texture2D::kMaxSide);
    impl->height = impl->pendingHeight = std::clamp(h, 1, Texture2D::kMaxSide);
    if (!impl->init(error)) return nullptr;
    return impl;
}

}  // namespace

std::unique_ptr<GLRenderBackend> GLRenderBackend::createOffscreen(int width, int height, std::string& error) {
    auto surface = createEglOffscreenSurface(error);
    if (!surface) return nullptr;
    auto impl = makeImpl(std::move(surface), width, height, error);
    if (!impl) return nullptr;
    return std::unique_ptr<GLRenderBackend>(new GLRenderBackend(std::move(impl)));
}

// 1 x 1 is a starting size in case the window gives none; beginFrame() asks for the window's size
// again.
std::unique_ptr<GLRenderBackend> GLRenderBackend::createForWindow(GameWindow& window, std::string& error) {
    auto surface = createWindowSurface(window, error);
    if (!surface) return nullptr;
    auto impl = makeImpl(std::move(surface), 1, 1, error);
    if (!impl) return nullptr;
    return std::unique_ptr<GLRenderBackend>(new GLRenderBackend(std::move(impl)));
}

// Registers a function, so no context is created until that function runs. On failure it logs the
// reason and returns null.
void registerGLRenderBackend() {
    registerRenderBackend("gl-offscreen", []() -> std::unique_ptr<RenderBackend> {
        std::string error;
        auto b = GLRenderBackend::createOffscreen(1280, 720, error);
        if (!b) logError("GL backend: " + error);
        return b;
    });
}

}  // namespace pf

#if defined(__SANITIZE_ADDRESS__)
// Mesa's drivers (and LLVM under them) keep allocations until the process ends; they are not ours.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libEGL_mesa\nleak:libgallium\nleak:swrast_dri\nleak:libLLVM\nleak:libglapi\nleak:libGLX_"
           "mesa\n"
           "leak:libSDL2\nleak:libX11\nleak:libxcb\nleak:libdbus\n";
}
#endif

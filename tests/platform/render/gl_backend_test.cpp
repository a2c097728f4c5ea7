// The GL backend drawing offscreen (EGL): lighting, fog, culling and winding, textures and their pixel order,
// vertex colours, blending and its order, clear flags, render textures, sprites, lines and particles, GPU
// copies following their resources, screen size and screenshots.
#include <gtest/gtest.h>

#include "platform/render/image_io.h"
#include "platform/render/line_renderer.h"
#include "platform/render/particle_system.h"
#include "platform/render/sprite_renderer.h"
#include "tests/platform/render/gl_test_util.h"

namespace pf {
namespace {

using gltest::bytes;
using gltest::Pixel;

// Builds small scenes, draws them with the real GL backend into an offscreen surface and compares
// single pixels with colours worked out by hand. A test sets up a camera and objects, calls
// render(), then reads through at() and centre(), where y = 0 is the bottom row. Cases that share
// a world remove or reset their objects before the next one, since leftovers would show in its
// picture. Other tests count the copies of meshes, textures and render targets held on the GPU,
// which must follow edits and disappear with their owners.
class GLBackendTest : public gltest::GLRenderTest {};

TEST_F(GLBackendTest, ALitRedBoxInFrontOfTheCameraOverTheClearColour) {
    makeGLCamera();
    makeSun({0, 0, 0});  // shining along +z, straight at the box's face towards the camera
    // The box is 1 m wide, so its near face is 2.5 m away and fills about a third of the view's
    // height, leaving the corners to the clear colour.
    makeBox("box", {0, 0, 3}, material("Standard", Color::red()));
    render();
    EXPECT_EQ(width, kWidth);
    EXPECT_EQ(height, kHeight);
    const Pixel c = centre();
    EXPECT_GT(c.r, 200) << c;
    EXPECT_LT(c.g, 20) << c;
    EXPECT_LT(c.b, 20) << c;
    EXPECT_EQ(c.a, 255);
    for (Pixel corner : {at(0, 0), at(width - 1, 0), at(0, height - 1), at(width - 1, height - 1)})
        EXPECT_TRUE(corner.near(bytes(kBackground), 1)) << corner;
    EXPECT_STREQ(gl->name(), "gl");
    EXPECT_STREQ(gl->surfaceKind(), "egl");
    EXPECT_EQ(gl->frameStats().drawCalls, 1);
    // Six faces of two triangles each, in a single draw.
    EXPECT_EQ(gl->frameStats().triangles, 12);
}

TEST_F(GLBackendTest, DirectionalLightIntensityAngleAndAmbientLightTheSurface) {
    // The face towards the camera has normal -z; a light along +z meets it head on.
    struct Case {
        const char* label;
        bool light;
        Vec3 euler;
        float intensity;
        float ambient;
        float expected;  // red channel, 0..1
    };
    // The expected red is the ambient light plus the intensity times the cosine of the angle to
    // the face. Head on at half intensity that is 0.2 + 0.5 = 0.7, and at 60 degrees 0 + 0.5 =
    // 0.5. From behind, the cosine is negative and must count as 0, or it would eat into the
    // ambient light.
    const Case cases[] = {
        {"no light: ambient only", false, {}, 1, 0.2f, 0.2f},
        {"head on, half intensity", true, {}, 0.5f, 0.2f, 0.7f},
        {"at 60 degrees", true, {0, 60, 0}, 1, 0, 0.5f},
        {"from behind the face", true, {0, 180, 0}, 1, 0.2f, 0.2f},
        {"more ambient", false, {}, 1, 0.6f, 0.6f},
    };
    makeGLCamera();
    makeBox("box", {0, 0, 3}, material("Standard", Color::red()));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Light* sun = makeSun(c.euler, c.intensity);
        sun->setEnabled(c.light);
        rs().settings().ambientLight = Color(c.ambient, c.ambient, c.ambient, 1);
        render();
        EXPECT_NEAR(centre().r, c.expected * 255, 3) << centre();
        // Red material reflects no green, even under white light.
        EXPECT_LT(centre().g, 3);
        world.destroy(&sun->object());
        // Runs a frame so that the destroyed sun is gone; otherwise its light would add to that of
        // the next case.
        frames(1);
    }
}

TEST_F(GLBackendTest, PointAndSpotLightsLightWhatIsInTheirRangeAndCone) {
    makeGLCamera();
    // Without ambient light an unlit face is exactly black, so the unlit cases can demand 0.
    rs().settings().ambientLight = Color::black();
    makeBox("box", {0, 0, 3}, material("Standard", Color::white()));
    Object* lamp = world.createObject("lamp");
    Light* l = lamp->addComponent<Light>();
    // The face is at z = 2.5: the lamp reaches it from z = 1.5, 1 m away, but not from z = -1, 3.5
    // m away.
    l->range = 2;
    struct Case {
        const char* label;
        LightType type;
        Vec3 position;
        Vec3 euler;  // spot lights shine along their forward
        bool lit;
    };
    const Case cases[] = {
        {"point 1 m before the face", LightType::Point, {0, 0, 1.5f}, {}, true},
        {"point 3.5 m away, out of range", LightType::Point, {0, 0, -1}, {}, false},
        {"spot aimed at the face", LightType::Spot, {0, 0, 1.5f}, {}, true},
        {"spot aimed away", LightType::Spot, {0, 0, 1.5f}, {0, 180, 0}, false},
        {"spot aimed to the side", LightType::Spot, {0, 0, 1.5f}, {0, 90, 0}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        l->type = c.type;
        lamp->transform().setPosition(c.position);
        lamp->transform().setEulerAngles(c.euler);
        render();
        // The lit cases ask for some light and leave the strength open, so they do not tie the
        // test to one falloff curve.
        if (c.lit)
            EXPECT_GT(centre().r, 5) << centre();
        else
            EXPECT_EQ(centre().r, 0) << centre();
        EXPECT_EQ(centre().r, centre().b) << "white light on a white box";
    }
}

TEST_F(GLBackendTest, FogBlendsTowardsTheFogColourByDistance) {
    makeGLCamera();
    makeSun();
    // The material is unlit, so the sun does not affect it and the red that is left measures the
    // fog alone.
    makeBox("box", {0, 0, 3}, material("Unlit/Color", Color::red()));  // the face is 2.5 m away
    RenderSettings& s = rs().settings();
    s.fog = true;
    s.fogColor = Color::green();
    struct Case {
        FogMode mode;
        float density, start, end;
    };
    const Case cases[] = {
        {FogMode::Linear, 0, 0, 5},
        {FogMode::Linear, 0, 1, 10},
        {FogMode::Exponential, 0.3f, 0, 0},
        {FogMode::ExponentialSquared, 0.4f, 0, 0},
    };
    for (const Case& c : cases) {
        s.fogMode = c.mode;
        s.fogDensity = c.density;
        s.fogStartDistance = c.start;
        s.fogEndDistance = c.end;
        // The expected share of the object's own colour comes from the settings' own function, so
        // the shader and the C++ side must agree. In the first case 2.5 m is halfway between 0 and
        // 5, the factor is 0.5, and red and green are both about 128.
        const float f = s.fogFactor(2.5f);
        SCOPED_TRACE(static_cast<int>(c.mode));
        SCOPED_TRACE(f);
        render();
        EXPECT_NEAR(centre().r, f * 255, 3) << centre();
        EXPECT_NEAR(centre().g, (1 - f) * 255, 3) << centre();
        // The clear colour is not fogged.
        EXPECT_TRUE(at(0, 0).near(bytes(kBackground), 1)) << at(0, 0);
    }
}

TEST_F(GLBackendTest, BackFacesAreCulledAndMirroredObjectsStillShowTheirFront) {
    makeGLCamera();
    struct Case {
        const char* label;
        Vec3 position;
        Vec3 scale;
        bool seen;
    };
    // A negative scale on an odd number of axes turns the winding of the triangles round, and the
    // backend has to allow for it. Two negative axes cancel out, being the same as a half turn.
    // From inside, the faces show their backs and must vanish, mirrored or not; without the
    // allowance the two mirrored cases would give the opposite results.
    const Case cases[] = {
        {"outside", {0, 0, 3}, {1, 1, 1}, true},
        {"mirrored in x", {0, 0, 3}, {-1, 1, 1}, true},
        {"mirrored in two axes", {0, 0, 3}, {-1, -1, 1}, true},
        {"camera inside the box", {0, 0, 0}, {4, 4, 4}, false},
        {"camera inside a mirrored box", {0, 0, 0}, {-4, 4, 4}, false},
    };
    // One box serves the whole list; position and scale are both set anew in each case.
    MeshRenderer* box = makeBox("box", {}, material("Unlit/Color", Color::red()));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        box->transform().setPosition(c.position);
        box->transform().setLocalScale(c.scale);
        render();
        if (c.seen)
            EXPECT_TRUE(centre().near({255, 0, 0, 255}, 1)) << centre();
        else
            EXPECT_TRUE(centre().near(bytes(kBackground), 1)) << centre();
    }
}

TEST_F(GLBackendTest, TexturesKeepTheBottomRowFirstAndPointFiltering) {
    makeGLCamera();
    // 2x2: bottom row red, green; top row blue, white.
    auto tex =
        Texture2D::fromRGBA(2, 2, {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255});
    ASSERT_TRUE(tex);
    // With point filtering a sample inside a texel gives its pure colour, so the checks below can
    // be almost exact.
    tex->setFilterMode(FilterMode::Point);
    auto mat = material("Unlit/Texture", Color(0.1f, 0.1f, 0.1f, 1));  // its colour is not used
    mat->setMainTexture(tex);
    Object* o = world.createObject("quad");
    o->transform().setPosition({0, 0, 1});
    o->transform().setLocalScale({2, 2, 1});  // the view at 1 m is about 1.5 m x 1.15 m
    o->addComponent<MeshFilter>()->setSharedMesh(Mesh::primitive(PrimitiveType::Quad));
    o->addComponent<MeshRenderer>()->setSharedMaterial(mat);
    render();
    // An eighth of the screen from the centre is about 0.19 m sideways and 0.14 m up or down at
    // this distance. Each texel covers 1 m, so the four samples fall well inside their own texels.
    const int dx = width / 8, dy = height / 8;
    EXPECT_TRUE(at(width / 2 - dx, height / 2 - dy).near({255, 0, 0, 255}, 1)) << "bottom left";
    EXPECT_TRUE(at(width / 2 + dx, height / 2 - dy).near({0, 255, 0, 255}, 1)) << "bottom right";
    EXPECT_TRUE(at(width / 2 - dx, height / 2 + dy).near({0, 0, 255, 255}, 1)) << "top left";
    EXPECT_TRUE(at(width / 2 + dx, height / 2 + dy).near({255, 255, 255, 255}, 1)) << "top right";
    // A single texture is in use, so there is a single copy on the GPU.
    EXPECT_EQ(gl->textureCopies(), 1u);

    // A new pixel is a new version: the GPU copy follows.
    tex->setPixel(0, 0, Color::black());
    // Nothing tells the backend about the edit; it has to notice the texture's new version while
    // drawing.
    render();
    EXPECT_TRUE(at(width / 2 - dx, height / 2 - dy).near({0, 0, 0, 255}, 1))
        << at(width / 2 - dx, height / 2 - dy);
}

TEST_F(GLBackendTest, VertexColoursMultiplyTheMaterialColour) {
    makeGLCamera();
    auto mesh = Mesh::primitive(PrimitiveType::Quad);
    // One colour for each of the quad's four corners; being equal, they give an even colour across
    // it.
    ASSERT_TRUE(mesh->setColors(std::vector<Color>(4, Color(0, 1, 1, 1))));
    Object* o = world.createObject("quad");
    o->transform().setPosition({0, 0, 1});
    o->addComponent<MeshFilter>()->setSharedMesh(mesh);
    auto mat = material("Unlit/Color", Color(1, 0.5f, 1, 1));
    o->addComponent<MeshRenderer>()->setSharedMaterial(mat);
    render();
    // Channel by channel, (0, 1, 1) times (1, 0.5, 1) is (0, 0.5, 1), which is 0, 128, 255 in
    // bytes.
    EXPECT_TRUE(centre().near({0, 128, 255, 255}, 2)) << centre();

    // A change of the material colour shows at the next frame.
    mat->setColor(Color(1, 1, 0, 1));
    render();
    // The vertex colours still apply: (0, 1, 1) times (1, 1, 0) leaves green alone.
    EXPECT_TRUE(centre().near({0, 255, 0, 255}, 1)) << centre();
}

TEST_F(GLBackendTest, BlendedDrawsMixWithWhatIsBehindThemFarToNear) {
    Camera* cam = makeGLCamera();
    // Black behind the quads adds nothing, so the result holds just their two colours.
    cam->backgroundColor = Color::black();
    auto quadAt = [&](const char* name, float z, Color c) {
        Object* o = world.createObject(name);
        o->transform().setPosition({0, 0, z});
        o->addComponent<MeshFilter>()->setSharedMesh(Mesh::primitive(PrimitiveType::Quad));
        o->addComponent<MeshRenderer>()->setSharedMaterial(material("Particles/Default", c));
    };
    // Near first in scene order: drawn in that order the far one would cover it.
    quadAt("near", 1, Color(1, 0, 0, 0.5f));
    quadAt("far", 2, Color(0, 0, 1, 0.5f));
    // Half of the blue over black gives (0, 0, 128); half of the red over that gives (128, 0, 64).
    // In the wrong order the result would be (64, 0, 128), so the pixel shows which quad was drawn
    // last.
    render();
    // Far over black, then near over that.
    EXPECT_TRUE(centre().near({128, 0, 64, 255}, 2)) << centre();
}

TEST_F(GLBackendTest, ATransparentQueueBlendsAStandardMaterial) {
    Camera* cam = makeGLCamera();
    cam->backgroundColor = Color::black();
    auto mat = material("Unlit/Color", Color(1, 1, 1, 0.25f));
    makeBox("box", {0, 0, 3}, mat);
    render();
    EXPECT_TRUE(centre().near({255, 255, 255, 255}, 1)) << "opaque queue: alpha ignored " << centre();
    // Nothing but the queue changes, so it is the queue that turns blending on, not the alpha or
    // the shader.
    mat->setRenderQueue(3000);
    render();
    // A quarter of white over black is 0.25 * 255, about 64. The box's back faces must stay
    // culled: blended as well, they would raise it to about 112.
    EXPECT_TRUE(centre().near({64, 64, 64, 255}, 2)) << centre();
}

TEST_F(GLBackendTest, ClearFlagsDecideWhatASecondCameraKeeps) {
    struct Case {
        CameraClearFlags flags;
        Pixel rightHalf;  // the second camera's viewport, which has nothing to draw
    };
    // The skybox case expects the background colour, as no sky is set up here. The last two leave
    // the colour alone, so the first camera's picture shows through.
    const Case cases[] = {
        {CameraClearFlags::SolidColor, {0, 255, 0, 255}},
        {CameraClearFlags::Skybox, {0, 255, 0, 255}},
        {CameraClearFlags::Depth, bytes(kBackground)},
        {CameraClearFlags::Nothing, bytes(kBackground)},
    };
    makeGLCamera("first");
    Camera* second = makeGLCamera("second");
    // The higher depth makes this camera draw after the first one, so its clear meets a finished
    // picture.
    second->depth = 1;
    second->rect = {0.5f, 0, 0.5f, 1};
    second->backgroundColor = Color::green();
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.flags));
        second->clearFlags = c.flags;
        render();
        // The left half lies outside the second viewport. It must keep its colour whatever the
        // flags are, so a clear has to be limited to the camera's rect.
        EXPECT_TRUE(at(width / 4, height / 2).near(bytes(kBackground), 1)) << at(width / 4, height / 2);
        EXPECT_TRUE(at(3 * width / 4, height / 2).near(c.rightHalf, 1)) << at(3 * width / 4, height / 2);
    }
}

TEST_F(GLBackendTest, DepthOnlyClearLetsTheSecondCameraDrawOverTheFirst) {
    makeGLCamera("first");
    makeBox("far", {0, 0, 3}, material("Unlit/Color", Color::red()));
    // Each box is 3 m in front of its own camera, so the two front faces have the same depth. If
    // the first camera's depth were kept, the blue face would only tie with the red one and could
    // not be relied on to win.
    Camera* overlay = makeGLCamera("overlay", {0, 0, 10});
    overlay->depth = 1;
    overlay->clearFlags = CameraClearFlags::Depth;
    // The overlay sees layer 5 alone, so the red box is not in its picture.
    overlay->cullingMask = 1u << 5;
    MeshRenderer* near = makeBox("near", {0, 0, 13}, material("Unlit/Color", Color::blue()));
    near->object().setLayer(5);
    render();
    // The first camera sees the red box in front of the blue one; the overlay's fresh depth puts blue on top.
    EXPECT_TRUE(centre().near({0, 0, 255, 255}, 1)) << centre();
    // The corner keeps the first camera's background: the overlay clears depth but not colour.
    EXPECT_TRUE(at(2, 2).near(bytes(kBackground), 1)) << at(2, 2);
}

TEST_F(GLBackendTest, RenderTexturesAreWrittenBackAndSampledOnTheGpu) {
    auto rt = std::make_shared<RenderTexture>(32, 16, 16);
    rt->setName("minimap");
    Camera* mapCam = makeGLCamera("mapCam", {0, 0, -50});
    mapCam->targetTexture.ptr = rt;
    // Half alpha lets the test see whether the clear writes alpha into the texture.
    mapCam->backgroundColor = Color(0, 0, 0, 0.5f);
    // Only the map camera sees the box, and it does not see the quad showing its own texture.
    mapCam->cullingMask = 1u << 6;
    makeBox("mapped", {0, 0, -47}, material("Unlit/Color", Color::red()))->object().setLayer(6);

    makeGLCamera("main");
    auto screenMat = material("Unlit/Texture", Color::white());
    screenMat->setMainTexture(rt);
    Object* o = world.createObject("screen");
    o->transform().setPosition({0, 0, 1});
    // At 1 m the quad is larger than the view, so each pixel of the screen shows some part of the
    // texture.
    o->transform().setLocalScale({4, 4, 1});
    o->addComponent<MeshFilter>()->setSharedMesh(Mesh::primitive(PrimitiveType::Quad));
    o->addComponent<MeshRenderer>()->setSharedMaterial(screenMat);

    render();
    // Four bytes for each pixel of the 32 by 16 texture, copied back from the GPU during the
    // frame.
    ASSERT_EQ(rt->pixels().size(), 32u * 16u * 4u);
    EXPECT_EQ(rt->renderCount(), 1u);
    EXPECT_TRUE(bytes(rt->getPixel(16, 8)).near({255, 0, 0, 255}, 1));
    EXPECT_TRUE(bytes(rt->getPixel(0, 0)).near({0, 0, 0, 128}, 1)) << "the clear keeps its alpha";
    // Cameras with a texture target draw first, so the screen shows the map of this same frame and
    // not of the one before.
    EXPECT_TRUE(centre().near({255, 0, 0, 255}, 1)) << centre();
    EXPECT_EQ(gl->renderTargetCopies(), 1u);

    // Nobody reads it: no write back, but the screen still shows it.
    rt->readable = false;
    mapCam->backgroundColor = Color(0, 1, 0, 1);
    // A copy of the bytes, to be compared after the next frame.
    auto before = rt->pixels();
    render();
    EXPECT_EQ(rt->pixels(), before);
    // The green reached the screen while the bytes in memory stayed as they were, so the quad
    // samples the GPU's texture directly. This corner shows the map at about (0.31, 0.36), beside
    // the box.
    EXPECT_TRUE(at(0, 0).near({0, 255, 0, 255}, 1)) << at(0, 0);

    // Released once the texture is gone.
    mapCam->targetTexture.ptr.reset();
    // The camera, the material and this test each share ownership of the texture. All three have
    // to let go before the GPU target can be released.
    screenMat->setMainTexture(nullptr);
    rt.reset();
    frames(2);
    EXPECT_EQ(gl->renderTargetCopies(), 0u);
}

TEST_F(GLBackendTest, SpritesLinesAndParticlesDraw) {
    makeGLCamera();
    struct Case {
        const char* label;
        std::function<void(Object&)> build;
        Pixel expected;
        int tolerance;
    };
    // Four by four pixels of four bytes each. The sprite case captures it by reference, so it has
    // to outlive the list of cases.
    auto whiteTex = Texture2D::fromRGBA(4, 4, std::vector<uint8_t>(64, 255));
    const Case cases[] = {
        {"half transparent red sprite",
         [&](Object& o) {
             auto* s = o.addComponent<SpriteRenderer>();
             s->sprite = Sprite::create(whiteTex, 4);  // 1 m square
             // Half of the red mixes with half of the background (0.1, 0.2, 0.4): red is (1 + 0.1)
             // * 127.5, about 140, and blue 0.4 * 127.5 = 51.
             s->color = Color(1, 0, 0, 0.5f);
         },
         {
             static_cast<int>(std::lround((1 + 0.1) * 127.5)),
             static_cast<int>(std::lround(0.2 * 127.5)),
             static_cast<int>(std::lround(0.4 * 127.5)),
             255,
         },
         2},
        {"green line",
         [](Object& o) {
             auto* l = o.addComponent<LineRenderer>();
             // The line runs from left to right through the middle of the view, and its width
             // covers the centre pixel.
             l->positions = {{-1, 0, 2}, {1, 0, 2}};
             l->width = 0.5f;
             l->color = Color::green();
         },
         {0, 255, 0, 255},
         1},
        {"white particles",
         [](Object& o) {
             auto* p = o.addComponent<ParticleSystem>();
             // The system does not start by itself, so the three particles emitted below are the
             // ones drawn. With no speed they stay where they were emitted.
             p->playOnAwake = false;
             p->startSpeed = 0;
             p->startSize = 0.5f;
             p->emit(3);
         },
         {255, 255, 255, 255},
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Object* o = world.createObject(c.label);
        o->transform().setPosition({0, 0, 2});
        c.build(*o);
        render();
        EXPECT_TRUE(centre().near(c.expected, c.tolerance)) << centre();
        world.destroy(o);
        // The destroyed object is gone after this frame and cannot cover the next case's centre.
        frames(1);
    }
}

TEST_F(GLBackendTest, GpuCopiesFollowTheirMeshesAndGoWithThem) {
    makeGLCamera();
    auto mat = material("Unlit/Color", Color::white());
    MeshRenderer* box = makeBox("box", {0, 0, 3}, mat);
    render();
    const size_t withBox = gl->meshCopies();
    // A lower bound, so the test does not fix how many meshes the backend keeps for its own
    // drawing.
    EXPECT_GE(withBox, 1u);

    // Editing the object's own mesh is a new version of it.
    std::shared_ptr<Mesh> own = box->object().getComponent<MeshFilter>()->mesh();
    // The count must match the vertices. The colours go to this object's own mesh, so the mesh
    // shared through the fixture is left alone.
    ASSERT_TRUE(own->setColors(std::vector<Color>(static_cast<size_t>(own->vertexCount()), Color::blue())));
    render();
    // White times blue is blue, so the new vertex colours have reached the GPU.
    EXPECT_TRUE(centre().near({0, 0, 255, 255}, 1)) << centre();

    world.destroy(&box->object());
    own.reset();
    // The fixture holds the shared box mesh as well. While it, the object or the local pointer
    // remained, a mesh would live on and the count could not reach 0.
    boxMesh.reset();
    frames(2);
    EXPECT_EQ(gl->meshCopies(), 0u);
    // Drawing must still work once the copies have been released, and nothing of the box may be
    // left.
    render();
    EXPECT_TRUE(centre().near(bytes(kBackground), 1)) << centre();
}

TEST_F(GLBackendTest, ReadPixelsIsTheLastPresentedFrameAndScreenshotsWork) {
    std::vector<uint8_t> px;
    int w = 0, h = 0;
    // Before the first frame there is nothing to read, and the call reports that by returning
    // false.
    EXPECT_FALSE(gl->readPixels(px, w, h));

    makeGLCamera();
    makeBox("box", {0, 0, 3}, material("Unlit/Color", Color::red()));
    frames(1);
    rendertest::TempDir dir;
    // The second argument scales the size: the image is twice as wide and high as the screen.
    ASSERT_TRUE(rs().captureScreenshot(dir.file("shot.png"), 2));
    Image img;
    std::string error;
    ASSERT_TRUE(readImageFile(dir.file("shot.png"), img, error)) << error;
    EXPECT_EQ(img.width, 2 * kWidth);
    EXPECT_EQ(img.height, 2 * kHeight);
    EXPECT_TRUE(
        gltest::pixelAt(img.rgba, img.width, img.width / 2, img.height / 2).near({255, 0, 0, 255}, 1));
    EXPECT_TRUE(gltest::pixelAt(img.rgba, img.width, 0, 0).near(bytes(kBackground), 1));

    // A new size applies at the next frame; what was presented before stays readable until then.
    gl->setScreenSize(64, 32);
    ASSERT_TRUE(gl->readPixels(px, w, h));
    // The call reports the size of the frame it returns, not the size just asked for.
    EXPECT_EQ(w, kWidth);
    frames(1);
    EXPECT_EQ(Screen::width(world), 64);
    EXPECT_EQ(Screen::height(world), 32);
    ASSERT_TRUE(gl->readPixels(px, w, h));
    EXPECT_EQ(w, 64);
    EXPECT_EQ(h, 32);
    // The picture was drawn again for the new size, so the box is at the new centre (32, 16).
    EXPECT_TRUE(gltest::pixelAt(px, w, 32, 16).near({255, 0, 0, 255}, 1));
}

TEST_F(GLBackendTest, AntiAliasedQualityLevelsDrawTheSamePicture) {
    makeGLCamera();
    makeBox("box", {0, 0, 3}, material("Unlit/Color", Color::red()));
    // The centre lies well inside the box and the corner well outside it. Smoothing changes pixels
    // along edges, so these two must be the same at both levels.
    for (int level : {0, 5}) {
        SCOPED_TRACE(level);
        rs().quality().setLevel(level);
        render();
        EXPECT_TRUE(centre().near({255, 0, 0, 255}, 1)) << centre();
        EXPECT_TRUE(at(0, 0).near(bytes(kBackground), 1)) << at(0, 0);
    }
}

TEST_F(GLBackendTest, SeveralBackendsInOneProcessKeepTheirOwnContexts) {
    std::string error;
    // A null result means that no offscreen surface could be made, and the reason is in the error
    // text.
    auto other = GLRenderBackend::createOffscreen(8, 8, error);
    ASSERT_TRUE(other) << error;
    World second(3);
    auto& rs2 = RenderSystem::install(second);
    // The second render system takes ownership here, so the local pointer must not be used from
    // now on.
    rs2.setBackend(std::move(other));
    Object* o = second.createObject("cam");
    Camera* c = o->addComponent<Camera>();
    c->clearFlags = CameraClearFlags::SolidColor;
    c->backgroundColor = Color::green();

    // The two worlds draw in turn, first, second, first again. GL calls go to whichever context is
    // current, so a backend has to make its own current before it draws.
    makeGLCamera();
    render();
    second.frame(rendertest::kFrame);
    render();
    std::vector<uint8_t> px;
    int w = 0, h = 0;
    // The first backend was the last to draw, so this read has to switch back to the second
    // context.
    ASSERT_TRUE(rs2.backend().readPixels(px, w, h));
    EXPECT_EQ(w, 8);
    EXPECT_TRUE(gltest::pixelAt(px, w, 4, 4).near({0, 255, 0, 255}, 1));
    // Had the second world drawn into the first surface, green would show here.
    EXPECT_TRUE(centre().near(bytes(kBackground), 1));
}

}  // namespace
}  // namespace pf

namespace pf {
namespace {

// The GUI's overlay quads land on top of the cameras, placed in screen pixels from the top-left.
TEST_F(GLBackendTest, OverlayQuadsDrawOverTheCamerasFromTheTopLeft) {
    makeGLCamera();
    OverlayQuad q;
    // The corners go clockwise on the screen from the top left. Overlay y grows downwards, the
    // opposite of screen points and of at().
    q.corners = {Vec2{0, 0}, Vec2{80, 0}, Vec2{80, 60}, Vec2{0, 60}};  // the top-left quarter
    q.color = Color::red();
    // Handed over before the frame is drawn, so that the frame can put it on top of what the
    // camera drew.
    rs().submitOverlay({q});
    render();
    // Since at() counts from the bottom row, height - 10 is near the top. An overlay drawn upside
    // down would miss this pixel.
    const gltest::Pixel topLeft = at(10, height - 10), bottomRight = at(width - 10, 10);
    EXPECT_GT(topLeft.r, 240) << topLeft;
    EXPECT_LT(topLeft.g, 15) << topLeft;
    EXPECT_TRUE(bottomRight.near(gltest::bytes(kBackground), 1)) << bottomRight;
}

}  // namespace
}  // namespace pf

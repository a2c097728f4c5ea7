// The window path on a private X server (Xvfb; skipped with the reason where it is missing): the game in a
// window runs its frames and ends with status 0 when the system asks it to quit; in process, a window's GL
// backend draws the scene and the window service pumps real SDL events into the world's input.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/render/window.h"
#include "tests/platform/render/gl_process.h"
#include "tests/platform/render/gl_test_util.h"

namespace pf {
namespace {

using gltest::RunResult;
using gltest::ScratchDir;

const std::string kFixtures = CITY_FIXTURES;
const std::string kBuildList = kFixtures + "/render_boxes.build.json";
const std::string kBoxes = kFixtures + "/render_boxes.scene.json";

class GLWindowTest : public rendertest::RenderTest {
  protected:
    static void SetUpTestSuite() { server_ = new gltest::XServer(); }
    static void TearDownTestSuite() {
        delete server_;
        server_ = nullptr;
    }
    void SetUp() override {
        if (server_->display().empty())
            GTEST_SKIP() << "no X server for the window tests: " << server_->reason();
        RenderTest::SetUp();
    }
    // The environment of a child drawing on our X server (and only there).
    gltest::EnvChanges onServer() const {
        return {
            {"DISPLAY", server_->display()}, {"WAYLAND_DISPLAY", std::nullopt}, {"SDL_VIDEODRIVER", "x11"}};
    }
    static gltest::XServer* server_;
};

gltest::XServer* GLWindowTest::server_ = nullptr;

TEST_F(GLWindowTest, AWindowRunDrawsItsFramesAndEndsWithStatusZero) {
    ScratchDir dir;
    RunResult r = gltest::runCitygame(dir,
                                      {"--build-list", kBuildList, "--scene", kBoxes, "--frames", "12",
                                       "--width", "320", "--height", "200"},
                                      onServer());
    ASSERT_EQ(r.status, 0) << r.err;
    // Info lines (an audio fallback, say) may come first.
    auto lines = gltest::linesOf(r.out);
    ASSERT_GE(lines.size(), 2u) << r.out;
    EXPECT_EQ(lines[lines.size() - 2].rfind("window 320x200, ", 0), 0u) << r.out;
    EXPECT_EQ(lines.back().rfind("frames 12,", 0), 0u) << r.out;
}

TEST_F(GLWindowTest, AQuitRequestOfTheSystemEndsAnOpenEndedWindowRunWithStatusZero) {
    ScratchDir dir;
    const std::vector<std::string> args = {
        "--data-dir", dir.file("data"), "--build-list", kBuildList, "--scene",
        kBoxes,       "--width",        "160",          "--height", "120"};
    gltest::Child c = gltest::spawn(gltest::citygameExe(), args, onServer(), dir.file("out.txt"),
                                    dir.file("err.txt"), true);
    ASSERT_GT(c.pid, 0);
    // The window line comes after the first frame: the window is up and the loop runs.
    std::optional<std::string> line;
    while ((line = gltest::readLine(c.stdoutFd)) && line->rfind("window ", 0) != 0) {
    }
    ASSERT_TRUE(line) << gltest::readFile(dir.file("err.txt"));
    EXPECT_EQ(line->rfind("window 160x120", 0), 0u) << *line;
    // SDL turns SIGTERM into a quit event, the same one closing the window sends.
    kill(c.pid, SIGTERM);
    auto summary = gltest::readLine(c.stdoutFd);
    close(c.stdoutFd);
    EXPECT_EQ(gltest::waitFor(c.pid), 0) << gltest::readFile(dir.file("err.txt"));
    ASSERT_TRUE(summary);
    EXPECT_EQ(summary->rfind("frames ", 0), 0u) << *summary;
}

TEST_F(GLWindowTest, TheWindowBackendDrawsAndTheServicePumpsEventsIntoTheInput) {
    const char* before = std::getenv("DISPLAY");
    const std::string saved = before ? before : "";
    setenv("DISPLAY", server_->display().c_str(), 1);
    std::string error;
    WindowSettings ws;
    ws.width = 200;
    ws.height = 150;
    auto window = GameWindow::open(ws, error);
    if (before)
        setenv("DISPLAY", saved.c_str(), 1);
    else
        unsetenv("DISPLAY");
    ASSERT_TRUE(window) << error;
    EXPECT_EQ(window->width(), 200);
    EXPECT_EQ(window->height(), 150);
    {
        World w(5);
        auto gl = GLRenderBackend::createForWindow(*window, error);
        ASSERT_TRUE(gl) << error;
        GLRenderBackend* backend = gl.get();
        EXPECT_STREQ(backend->surfaceKind(), "window");
        RenderSystem::install(w).setBackend(std::move(gl));
        WindowService::install(w, *window);
        EXPECT_TRUE(w.input().mouseAsFinger());

        Object* camObject = w.createObject("cam");
        Camera* cam = camObject->addComponent<Camera>();
        cam->clearFlags = CameraClearFlags::SolidColor;
        cam->backgroundColor = Color::blue();
        Object* box = w.createObject("box");
        box->transform().setPosition({0, 0, 3});
        box->addComponent<MeshFilter>()->setSharedMesh(boxMesh);
        auto mat = std::make_shared<Material>("Unlit/Color");
        mat->setColor(Color::red());
        box->addComponent<MeshRenderer>()->setSharedMaterial(mat);

        w.frame(rendertest::kFrame);
        EXPECT_EQ(Screen::width(w), 200);
        std::vector<uint8_t> px;
        int pw = 0, ph = 0;
        ASSERT_TRUE(backend->readPixels(px, pw, ph));
        EXPECT_EQ(pw, 200);
        EXPECT_EQ(ph, 150);
        EXPECT_TRUE(gltest::pixelAt(px, pw, 100, 75).near({255, 0, 0, 255}, 1));
        EXPECT_TRUE(gltest::pixelAt(px, pw, 0, 0).near({0, 0, 255, 255}, 1));

        SDL_Event e{};
        e.type = SDL_KEYDOWN;
        e.key.keysym.sym = SDLK_SPACE;
        ASSERT_EQ(SDL_PushEvent(&e), 1);
        w.frame(rendertest::kFrame);
        EXPECT_TRUE(w.input().getKeyDown(Key::Space));
        EXPECT_TRUE(w.input().getButtonDown("Jump"));

        e = {};
        e.type = SDL_WINDOWEVENT;
        e.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
        ASSERT_EQ(SDL_PushEvent(&e), 1);
        w.frame(rendertest::kFrame);
        EXPECT_TRUE(w.input().getKeyUp(Key::Space));

        e = {};
        e.type = SDL_WINDOWEVENT;
        e.window.event = SDL_WINDOWEVENT_CLOSE;
        ASSERT_EQ(SDL_PushEvent(&e), 1);
        EXPECT_FALSE(w.quitRequested());
        w.frame(rendertest::kFrame);
        EXPECT_TRUE(window->closeRequested());
        EXPECT_TRUE(w.quitRequested());
    }
}

}  // namespace
}  // namespace pf

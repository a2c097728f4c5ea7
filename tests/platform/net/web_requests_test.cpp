// Web requests against a loopback server run inside the test: results, error rules, caps, timeouts, the
// https upgrade, refused schemes, routines awaiting a request and what ends a request.
#include "platform/net/web_requests.h"

#include <gtest/gtest.h>
#include <httplib.h>
#include <stdlib.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/log.h"
#include "platform/render/image_io.h"
#include "platform/runtime/world.h"

namespace pf {
namespace {

using namespace std::chrono_literals;

// A 2 x 3 picture: red bottom-left pixel, the rest blue (bottom row first, as the image writer takes it).
std::string pngBytes() {
    std::vector<uint8_t> rgba(2 * 3 * 4);
    for (size_t i = 0; i < rgba.size(); i += 4) {
        rgba[i + 2] = 255;
        rgba[i + 3] = 255;
    }
    rgba[0] = 255;
    rgba[2] = 0;
    std::string error;
    std::vector<uint8_t> png = encodePng(2, 3, rgba, error);
    return std::string(png.begin(), png.end());
}

const std::string kBinary("\x00\x01\xff\x00zz", 6);

class WebTest : public ::testing::Test {
  protected:
    void SetUp() override {
        server_.Get("/text", [](const httplib::Request&, httplib::Response& r) {
            r.set_content("hello web", "text/plain");
        });
        server_.Get("/bytes", [](const httplib::Request&, httplib::Response& r) {
            r.set_content(kBinary, "application/octet-stream");
        });
        server_.Get("/image.png", [png = pngBytes()](const httplib::Request&, httplib::Response& r) {
            r.set_content(png, "image/png");
        });
        server_.Get("/garbage.png", [](const httplib::Request&, httplib::Response& r) {
            r.set_content("this is no picture", "image/png");
        });
        server_.Get("/missing", [](const httplib::Request&, httplib::Response& r) {
            r.status = 404;
            r.set_content("nope", "text/plain");
        });
        server_.Get("/broken", [](const httplib::Request&, httplib::Response& r) {
            r.status = 500;
            r.set_content("oops", "text/plain");
        });
        server_.Get("/slow", [this](const httplib::Request&, httplib::Response& r) {
            for (int i = 0; i < 500 && !release_; ++i) std::this_thread::sleep_for(10ms);
            r.set_content("late", "text/plain");
        });
        // Announces 100 bytes, sends 10, then drops the connection.
        server_.Get("/truncated", [](const httplib::Request&, httplib::Response& r) {
            r.set_content_provider(100, "text/plain", [](size_t offset, size_t, httplib::DataSink& sink) {
                if (offset > 0) return false;
                sink.write("0123456789", 10);
                return true;
            });
        });
        server_.Get("/big", [](const httplib::Request&, httplib::Response& r) {
            r.set_content(std::string(2000, 'y'), "text/plain");
        });
        // No announced length: only the running count can catch it.
        server_.Get("/big-chunked", [](const httplib::Request&, httplib::Response& r) {
            r.set_chunked_content_provider("text/plain", [](size_t offset, httplib::DataSink& sink) {
                if (offset >= 2000) {
                    sink.done();
                    return true;
                }
                std::string part(500, 'z');
                sink.write(part.data(), part.size());
                return true;
            });
        });
        server_.Get("/to-http",
                    [this](const httplib::Request&, httplib::Response& r) { r.set_redirect(url("/text")); });
        port_ = server_.bind_to_any_port("127.0.0.1");
        ASSERT_GT(port_, 0);
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        for (int i = 0; i < 500 && !server_.is_running(); ++i) std::this_thread::sleep_for(2ms);
        ASSERT_TRUE(server_.is_running());
        world_ = std::make_unique<World>();
        web_ = &WebRequests::install(*world_);
    }

    void TearDown() override {
        world_.reset();
        release_ = true;
        server_.stop();
        if (thread_.joinable()) thread_.join();
    }

    std::string url(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(port_) + path;
    }

    // Frames until `done` holds: at most 2000 frames and 10 s of real time.
    bool runUntil(const std::function<bool()>& done) {
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        for (int i = 0; i < 2000 && !done() && std::chrono::steady_clock::now() < deadline; ++i) {
            web_->waitForActivity(0.005);
            world_->frame(1.f / 60.f);
        }
        return done();
    }
    bool runUntilDone(const std::shared_ptr<WebRequest>& op) {
        return runUntil([&] { return op->isDone(); });
    }

    httplib::Server server_;
    std::thread thread_;
    int port_ = 0;
    std::atomic<bool> release_{false};
    std::unique_ptr<World> world_;
    WebRequests* web_ = nullptr;
};

TEST_F(WebTest, InstallIsIdempotent) {
    EXPECT_EQ(&WebRequests::install(*world_), web_);
    EXPECT_EQ(WebRequests::of(*world_), web_);
}

TEST_F(WebTest, SuccessfulRequestsDeliverTextBytesAndImages) {
    auto text = web_->getText(url("/text"));
    auto bytes = web_->getBytes(url("/bytes"));
    auto image = web_->getImage(url("/image.png"));
    EXPECT_FALSE(text->isDone());
    EXPECT_EQ(text->url(), url("/text"));  // loopback keeps plain http
    ASSERT_TRUE(runUntil([&] { return text->isDone() && bytes->isDone() && image->isDone(); }));

    for (auto* op : {&text, &bytes, &image}) {
        EXPECT_FALSE((*op)->isError()) << (*op)->url() << ": " << (*op)->error();
        EXPECT_EQ((*op)->status(), 200);
        EXPECT_FLOAT_EQ((*op)->progress(), 1.f);
    }
    EXPECT_EQ(text->text(), "hello web");
    EXPECT_EQ(text->texture(), nullptr);
    EXPECT_EQ(std::string(bytes->bytes().begin(), bytes->bytes().end()), kBinary);
    ASSERT_NE(image->texture(), nullptr);
    EXPECT_EQ(image->texture()->width(), 2);
    EXPECT_EQ(image->texture()->height(), 3);
    EXPECT_EQ(image->texture()->getPixel(0, 0), Color(1, 0, 0, 1));
    EXPECT_EQ(image->texture()->getPixel(1, 2), Color(0, 0, 1, 1));
    EXPECT_EQ(web_->activeCount(), 0u);
}

TEST_F(WebTest, FailuresAreErrorsWithTheirReason) {
    struct Case {
        const char* name;
        WebRequestKind kind;
        const char* path;
        WebRequestOptions options;
        long status;         // expected HTTP status (0: no response)
        const char* reason;  // fragment of the error
        const char* body;    // the body kept (a complete response); null when none is kept
    };
    WebRequestOptions small;
    small.maxBodyBytes = 1000;
    WebRequestOptions quick;
    quick.timeoutSeconds = 0.2;
    const Case cases[] = {
        {"404", WebRequestKind::Text, "/missing", {}, 404, "HTTP status 404", "nope"},
        {"500", WebRequestKind::Bytes, "/broken", {}, 500, "HTTP status 500", "oops"},
        {"slow server past the timeout", WebRequestKind::Text, "/slow", quick, 0, "Timeout", nullptr},
        {"truncated body", WebRequestKind::Text, "/truncated", {}, 200, "partial", nullptr},
        {"announced body over the cap", WebRequestKind::Text, "/big", small, 200,
         "larger than the cap of 1000", nullptr},
        {"chunked body over the cap", WebRequestKind::Bytes, "/big-chunked", small, 200,
         "larger than the cap of 1000", nullptr},
        {"garbage for an image",
         WebRequestKind::Image,
         "/garbage.png",
         {},
         200,
         "not an image",
         "this is no picture"},
        {"redirect to plain http", WebRequestKind::Text, "/to-http", {}, 302, "http", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::shared_ptr<WebRequest> op;
        if (c.kind == WebRequestKind::Text) op = web_->getText(url(c.path), c.options);
        if (c.kind == WebRequestKind::Bytes) op = web_->getBytes(url(c.path), c.options);
        if (c.kind == WebRequestKind::Image) op = web_->getImage(url(c.path), c.options);
        ASSERT_TRUE(runUntilDone(op));
        EXPECT_TRUE(op->isError());
        EXPECT_NE(op->error().find(c.reason), std::string::npos) << op->error();
        EXPECT_EQ(op->status(), c.status);
        EXPECT_EQ(op->text(), c.body ? c.body : "");
        EXPECT_EQ(op->texture(), nullptr);
    }
    EXPECT_EQ(web_->activeCount(), 0u);
}

TEST_F(WebTest, AddressesAreUpgradedToHttpsExceptLoopback) {
    struct Case {
        const char* in;
        const char* out;
    };
    const Case cases[] = {
        {"http://example.invalid/a?b=1", "https://example.invalid/a?b=1"},
        {"HTTP://example.invalid/", "https://example.invalid/"},
        {"//example.invalid/cover.png", "https://example.invalid/cover.png"},
        {"http://example.invalid:80/x", "https://example.invalid/x"},
        {"https://example.invalid/x", "https://example.invalid/x"},
        {"http://127.0.0.1@example.invalid/", "https://127.0.0.1@example.invalid/"},
        {"http://128.0.0.1/", "https://128.0.0.1/"},
        {"http://localhost.example.invalid/", "https://localhost.example.invalid/"},
        {"http://127.0.0.1:8080/x", "http://127.0.0.1:8080/x"},
        {"http://127.200.3.4/", "http://127.200.3.4/"},
        {"http://localhost:9/", "http://localhost:9/"},
        {"http://[::1]:9/", "http://[::1]:9/"},
        {"//127.0.0.1:5/x", "http://127.0.0.1:5/x"},
    };
    for (const Case& c : cases) {
        std::string error;
        std::optional<std::string> out = normalizeWebAddress(c.in, error);
        ASSERT_TRUE(out) << c.in << ": " << error;
        EXPECT_EQ(*out, c.out) << c.in;
    }
    for (const char* bad : {"ftp://example.invalid/f", "file:///etc/passwd", "javascript:alert(1)",
                            "example.invalid/path", "", "https://"}) {
        std::string error;
        EXPECT_FALSE(normalizeWebAddress(bad, error)) << bad;
        EXPECT_FALSE(error.empty()) << bad;
    }
}

TEST_F(WebTest, UpgradedRequestReportsHttpsAndFailsWithoutAServer) {
    WebRequestOptions o;
    o.connectTimeoutSeconds = 2;
    o.timeoutSeconds = 3;
    auto op = web_->getText("http://example.invalid/", o);
    EXPECT_EQ(op->url(), "https://example.invalid/");
    ASSERT_TRUE(runUntilDone(op));
    EXPECT_TRUE(op->isError());
    EXPECT_EQ(op->status(), 0);
}

TEST_F(WebTest, OtherSchemesAreRefusedAtOnce) {
    LogCapture log;
    auto op = web_->getText("ftp://127.0.0.1/file");
    EXPECT_TRUE(op->isDone());
    EXPECT_TRUE(op->isError());
    EXPECT_NE(op->error().find("only http and https"), std::string::npos) << op->error();
    EXPECT_EQ(op->url(), "ftp://127.0.0.1/file");
    EXPECT_TRUE(log.contains(LogLevel::Warning, "refused"));
    EXPECT_EQ(web_->activeCount(), 0u);
}

// A self-signed certificate for 127.0.0.1 made for this test only: no authority vouches for it, so a
// verifying client must turn it down.
const char* const kSelfSignedCert = R"(-----BEGIN CERTIFICATE-----
MIIBjzCCATagAwIBAgIUKO7iSJsQWgh8xgEEnNdHDK+eKL8wCgYIKoZIzj0EAwIw
FDESMBAGA1UEAwwJMTI3LjAuMC4xMCAXDTI2MTIyNjA1NTQ1M1oYDzIxMjYxMjAy
MDU1NDUzWjAUMRIwEAYDVQQDDAkxMjcuMC4wLjEwWTATBgcqhkjOPQIBBggqhkjO
PQMBBwNCAASXG08utBhy/tcY15GYc4O0vmeuxqTVhv85s+AqcnjrQxlUeKYL+oei
DKTOVYwro2cAnHIWtAw6d1bmDWF4L9zGo2QwYjAdBgNVHQ4EFgQU3EUv22c85KJe
S4OR/4ZOKzoMZZYwHwYDVR0jBBgwFoAU3EUv22c85KJeS4OR/4ZOKzoMZZYwDwYD
VR0TAQH/BAUwAwEB/zAPBgNVHREECDAGhwR/AAABMAoGCCqGSM49BAMCA0cAMEQC
IHRQk2ySNH+5N5wfVdGus4KUX+eSblnwClBomoYjkmOJAiBZBFjwffgRIdiTCsHS
992Cf4vFlKJU7PBye9CAjrtpUA==
-----END CERTIFICATE-----
)";
const char* const kSelfSignedKey = R"(-----BEGIN PRIVATE KEY-----
MIGHAgEAMBMGByqGSM49AgEGCCqGSM49AwEHBG0wawIBAQQgNaQgcOEk8gVBYAEq
Y0VME892wICZd5AjLrA/9C3WuHehRANCAASXG08utBhy/tcY15GYc4O0vmeuxqTV
hv85s+AqcnjrQxlUeKYL+oeiDKTOVYwro2cAnHIWtAw6d1bmDWF4L9zG
-----END PRIVATE KEY-----
)";

TEST_F(WebTest, AnUnverifiedCertificateIsATransportFailure) {
    std::string dir = (std::filesystem::temp_directory_path() / "pf-tls-XXXXXX").string();
    ASSERT_NE(mkdtemp(dir.data()), nullptr);
    const std::string certPath = dir + "/cert.pem", keyPath = dir + "/key.pem";
    std::ofstream(certPath) << kSelfSignedCert;
    std::ofstream(keyPath) << kSelfSignedKey;
    httplib::SSLServer tls(certPath.c_str(), keyPath.c_str());
    ASSERT_TRUE(tls.is_valid());
    tls.Get("/text",
            [](const httplib::Request&, httplib::Response& r) { r.set_content("secret", "text/plain"); });
    int port = tls.bind_to_any_port("127.0.0.1");
    ASSERT_GT(port, 0);
    std::thread t([&] { tls.listen_after_bind(); });
    for (int i = 0; i < 500 && !tls.is_running(); ++i) std::this_thread::sleep_for(2ms);

    auto op = web_->getText("https://127.0.0.1:" + std::to_string(port) + "/text");
    EXPECT_TRUE(runUntilDone(op));
    EXPECT_TRUE(op->isError());
    EXPECT_NE(op->error().find("certificate"), std::string::npos) << op->error();
    EXPECT_EQ(op->status(), 0);
    EXPECT_TRUE(op->text().empty());

    tls.stop();
    t.join();
    std::filesystem::remove_all(dir);
}

class WebFetcher : public Component {
    PF_COMPONENT(WebFetcher)
  public:
    static void reflect(TypeBuilder<WebFetcher>&) {}
    std::shared_ptr<WebRequest> op;
    std::string text;
    uint64_t resumedInFrame = 0;
    bool resumed = false;

    Routine fetch(std::string url) {
        op = WebRequests::install(world()).getText(url);
        co_await waitFor(op);
        resumed = true;
        text = op->text();
        resumedInFrame = world().time().frameCount;
    }
};

TEST_F(WebTest, RoutineResumesInTheFrameTheRequestCompletesEvenAtTimeScaleZero) {
    world_->time().timeScale = 0;
    auto* f = world_->createObject("fetcher")->addComponent<WebFetcher>();
    f->startRoutine(f->fetch(url("/text")));
    ASSERT_NE(f->op, nullptr);
    ASSERT_TRUE(runUntilDone(f->op));
    // Done during this frame's poll, resumed in the same frame's routine phase.
    EXPECT_TRUE(f->resumed);
    EXPECT_EQ(f->resumedInFrame, world_->time().frameCount);
    EXPECT_EQ(f->text, "hello web");
}

TEST_F(WebTest, ARequestNobodyHoldsIsCancelled) {
    auto op = web_->getText(url("/slow"));
    world_->frame(1.f / 60.f);
    EXPECT_EQ(web_->activeCount(), 1u);
    op.reset();
    world_->frame(1.f / 60.f);
    EXPECT_EQ(web_->activeCount(), 0u);
}

TEST_F(WebTest, DestroyingTheWorldCancelsRunningRequests) {
    auto* f = world_->createObject("fetcher")->addComponent<WebFetcher>();
    f->startRoutine(f->fetch(url("/slow")));
    std::shared_ptr<WebRequest> awaited = f->op;
    auto held = web_->getBytes(url("/slow"));
    for (int i = 0; i < 3; ++i) world_->frame(1.f / 60.f);
    ASSERT_FALSE(held->isDone());
    world_.reset();
    for (auto* op : {&awaited, &held}) {
        EXPECT_TRUE((*op)->isDone());
        EXPECT_TRUE((*op)->isError());
        EXPECT_EQ((*op)->error(), "cancelled");
    }
}

}  // namespace
}  // namespace pf

// Web requests: GET of text, bytes and images over libcurl's multi interface, without blocking the frame.
// The service advances every transfer in its pollInput hook, so a request that completes there resumes
// its waiting routine in the same frame's routine phase. Transfers run on real time: a time scale of 0
// does not hold them up.
//
//     auto op = pf::WebRequests::install(world()).getText("https://example.org/list.json");
//     co_await pf::waitFor(op);
//     if (!op->isError()) parse(op->text());
//
// Rules: an error is a transport failure or an HTTP status of 400 or more; TLS peers and host names are
// verified; "http:" and protocol-relative ("//host/...") addresses are upgraded to https except for
// loopback hosts (127.0.0.0/8, localhost, [::1]); other schemes are refused. Redirects (at most 5) may only
// lead to https. A request nobody holds any more is cancelled at the next poll; destroying the world
// cancels the rest, and their operations read as done with the error "cancelled".
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/render/texture.h"
#include "platform/runtime/routine.h"
#include "platform/runtime/world.h"

namespace pf {

struct WebRequestOptions {
    double connectTimeoutSeconds = 10;  // seconds to get a connection (TLS handshake included)
    double timeoutSeconds = 30;         // seconds for the whole transfer
    size_t maxBodyBytes = 8u << 20;     // bytes after content decoding; a larger body fails the request
};

enum class WebRequestKind { Text, Bytes, Image };

// One request and its result; a routine awaits it with `co_await pf::waitFor(op)`.
class WebRequest final : public AsyncOperation {
  public:
    bool isDone() const override { return done_; }
    // Received bytes over the announced length; 0 while the length is unknown, 1 when done.
    float progress() const override;

    WebRequestKind kind() const { return kind_; }
    // The address requested, after the https upgrade; the address as given when it was refused.
    const std::string& url() const { return url_; }

    bool isError() const { return !error_.empty(); }
    const std::string& error() const { return error_; }
    // HTTP status of the response; 0 when none arrived.
    long status() const { return status_; }

    // The body as received: kept whenever a complete response arrived (an error status, an image that does
    // not decode); empty after a transport failure.
    const std::string& text() const { return body_; }
    std::span<const uint8_t> bytes() const {
        return {reinterpret_cast<const uint8_t*>(body_.data()), body_.size()};
    }
    // Image requests: the decoded picture; null until done and on any error.
    const std::shared_ptr<Texture2D>& texture() const { return texture_; }

  private:
    friend class WebRequests;
    WebRequestKind kind_ = WebRequestKind::Text;
    std::string url_;
    bool done_ = false;
    std::string error_;
    long status_ = 0;
    std::string body_;
    std::shared_ptr<Texture2D> texture_;
    float progress_ = 0;
};

class WebRequests final : public Service {
  public:
    // Adds itself to the world on first use and returns itself.
    static WebRequests& install(World& w);
    static WebRequests* of(World& w) { return w.service<WebRequests>(); }

    WebRequests();
    ~WebRequests() override;
    WebRequests(const WebRequests&) = delete;
    WebRequests& operator=(const WebRequests&) = delete;

    // A refused address gives an operation that is already done with the reason as its error.
    std::shared_ptr<WebRequest> getText(std::string_view url, const WebRequestOptions& options = {});
    std::shared_ptr<WebRequest> getBytes(std::string_view url, const WebRequestOptions& options = {});
    std::shared_ptr<WebRequest> getImage(std::string_view url, const WebRequestOptions& options = {});

    // Transfers still running (held or not).
    size_t activeCount() const;
    // Advances every transfer without blocking and completes the finished ones. The frame calls it.
    void poll();
    // Sleeps until a transfer has something to do or `maxSeconds` pass: lets tests and loading screens
    // wait without spinning. Returns at once when nothing runs.
    void waitForActivity(double maxSeconds);

    void pollInput(World&) override { poll(); }

  private:
    struct Impl;
    std::shared_ptr<WebRequest> start(WebRequestKind kind, std::string_view url, const WebRequestOptions& o);
    std::unique_ptr<Impl> impl_;
};

// The address a request goes to: "http:" and "//" forms become https unless the host is loopback. Nullopt
// with `error` set for other schemes and malformed addresses.
std::optional<std::string> normalizeWebAddress(std::string_view url, std::string& error);
// 127.0.0.0/8, "localhost" and [::1] (the host part of an address, as curl reports it).
bool isLoopbackHost(std::string_view host);

}  // namespace pf

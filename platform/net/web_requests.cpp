/*
 * Runs GET requests on one curl multi handle, without a thread of its own. start() normalizes the
 * address, configures an easy handle with its Transfer and adds both; poll() drives them, and for
 * each completed one finish() copies the outcome into the WebRequest before drop() frees the
 * handle. A Transfer refers to its WebRequest weakly, so the caller's pointer is what keeps a
 * request alive. Requests refused by start() come back already done, with an error.
 */
#include "platform/net/web_requests.h"

#include <arpa/inet.h>
#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <mutex>

#include "platform/base/log.h"

namespace pf {

namespace {

// The cast to unsigned char matters: std::tolower is undefined for the negative values that bytes
// above 127 can have as plain char.
std::string lower(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// 2.5 gives 2500; 0.0004 truncates to 0 and is raised to 1, as are negative values.
long millis(double seconds) {
    // Zero means "no limit" to curl: a request always gets some limit.
    return std::max(1L, static_cast<long>(seconds * 1000.0));
}

// Frees what curl's URL API hands out when it leaves scope.
struct CurlUrl {
    // Null when memory runs out. get() copies the text before freeing curl's buffer, so its result
    // can outlive this object.
    CURLU* u = curl_url();
    ~CurlUrl() { curl_url_cleanup(u); }
    std::optional<std::string> get(CURLUPart part, unsigned flags = 0) const {
        char* out = nullptr;
        if (curl_url_get(u, part, &out, flags) != CURLUE_OK || !out) return std::nullopt;
        std::string s(out);
        curl_free(out);
        return s;
    }
};

}  // namespace

bool isLoopbackHost(std::string_view hostIn) {
    std::string host = lower(hostIn);
    if (!host.empty() && host.back() == '.') host.pop_back();
    if (host == "localhost" || host == "[::1]" || host == "::1") return true;
    in_addr a{};
    if (inet_pton(AF_INET, host.c_str(), &a) != 1) return false;
    return (ntohl(a.s_addr) >> 24) == 127;
}

std::optional<std::string> normalizeWebAddress(std::string_view urlIn, std::string& error) {
    std::string url(urlIn);
    if (url.starts_with("//")) url = "http:" + url;  // upgraded below unless the host is loopback
    size_t colon = url.find(':');
    // A slash before the first colon means a relative path, as in "games/a:b". In
    // "localhost:8080/x" the colon comes first, so "localhost" is read as the scheme and refused
    // below.
    if (colon == std::string::npos || colon == 0 || url.find('/') < colon) {
        error = "not an absolute web address";
        return std::nullopt;
    }
    std::string scheme = lower(url.substr(0, colon));
    if (scheme != "http" && scheme != "https") {
        error = "only http and https addresses are allowed (got '" + scheme + ":')";
        return std::nullopt;
    }
    CurlUrl u;
    if (!u.u) {
        error = "out of memory";
        return std::nullopt;
    }
    if (CURLUcode rc = curl_url_set(u.u, CURLUPART_URL, url.c_str(), 0); rc != CURLUE_OK) {
        error = std::string("malformed address: ") + curl_url_strerror(rc);
        return std::nullopt;
    }
    std::optional<std::string> host = u.get(CURLUPART_HOST);
    if (!host || host->empty()) {
        error = "the address names no host";
        return std::nullopt;
    }
    if (scheme == "http" && !isLoopbackHost(*host)) {
        // An explicit plain-http port would send TLS to a plain listener.
        if (u.get(CURLUPART_PORT) == std::optional<std::string>("80"))
            curl_url_set(u.u, CURLUPART_PORT, nullptr, 0);
        curl_url_set(u.u, CURLUPART_SCHEME, "https", 0);
    }
    std::optional<std::string> out = u.get(CURLUPART_URL);
    if (!out) {
        error = "malformed address";
        return std::nullopt;
    }
    return out;
}

// progress_ is not brought up to 1 on completion, so done_ takes precedence.
float WebRequest::progress() const {
    return done_ ? 1.f : progress_;
}

// curl keeps raw pointers to this object and to errbuf, so it must stay at one address until its
// easy handle is cleaned up. It is therefore held by unique_ptr: growing or erasing in the vector
// moves only the pointers.
struct Transfer {
    CURL* easy = nullptr;
    std::weak_ptr<WebRequest> op;
    WebRequestKind kind = WebRequestKind::Text;
    std::string url;
    std::string body;
    size_t cap = 0;
    bool overCap = false;
    char errbuf[CURL_ERROR_SIZE] = {};
};

struct WebRequests::Impl {
    CURLM* multi = nullptr;
    std::vector<std::unique_ptr<Transfer>> transfers;

    // The handle leaves the multi handle before its cleanup, and the Transfer curl points into is
    // freed last. Later transfers move down one index.
    void drop(size_t i) {
        Transfer& t = *transfers[i];
        curl_multi_remove_handle(multi, t.easy);
        curl_easy_cleanup(t.easy);
        transfers.erase(transfers.begin() + static_cast<std::ptrdiff_t>(i));
    }
    void finish(Transfer& t, CURLcode result);
};

namespace {

// Runs inside curl_multi_perform. With a cap of 10 and 8 bytes held, 2 more fit but 3 are refused
// as a whole.
size_t onBody(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    size_t n = size * count;
    if (t->body.size() + n > t->cap) {
        t->overCap = true;
        return 0;  // a short count makes curl stop the transfer
    }
    t->body.append(data, n);
    return n;
}

// Shared by all instances, so curl's global setup runs once per process.
std::once_flag curlInit;

}  // namespace

void WebRequests::Impl::finish(Transfer& t, CURLcode result) {
    std::shared_ptr<WebRequest> op = t.op.lock();
    if (!op) return;
    long status = 0;
    curl_easy_getinfo(t.easy, CURLINFO_RESPONSE_CODE, &status);
    op->status_ = status;
    // Tested first, because stopping in onBody() also makes curl report a write error, which would
    // hide the real reason.
    if (t.overCap || result == CURLE_FILESIZE_EXCEEDED) {
        op->error_ = "the body is larger than the cap of " + std::to_string(t.cap) + " bytes";
    } else if (result != CURLE_OK) {
        op->error_ = curl_easy_strerror(result);
        if (t.errbuf[0]) op->error_ += std::string(": ") + t.errbuf;
    } else {
        // curl counts a 404 as a successful transfer, so the body is kept before the status is
        // judged and callers can read the error page.
        op->body_ = std::move(t.body);
        if (status >= 400) {
            op->error_ = "HTTP status " + std::to_string(status);
        } else if (t.kind == WebRequestKind::Image) {
            std::string why;
            op->texture_ =
                Texture2D::decode(reinterpret_cast<const uint8_t*>(op->body_.data()), op->body_.size(), why);
            if (!op->texture_) op->error_ = "not an image: " + why;
        }
    }
    if (!op->error_.empty()) logInfo("Web request to " + t.url + " failed: " + op->error_);
    // Set last, once the status, body, texture and error are in place.
    op->done_ = true;
}

WebRequests& WebRequests::install(World& w) {
    if (auto* s = w.service<WebRequests>()) return *s;
    return *w.addService(std::make_unique<WebRequests>());
}

// A failed curl_multi_init leaves the service usable: start() then refuses each request with an
// error.
WebRequests::WebRequests() : impl_(std::make_unique<Impl>()) {
    std::call_once(curlInit, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    impl_->multi = curl_multi_init();
    if (!impl_->multi) logError("Web requests are unavailable: curl_multi_init failed");
}

// Operations may outlive the service, so each one still held is marked done; otherwise its waiter
// would never resume. The multi handle goes after its easy handles.
WebRequests::~WebRequests() {
    while (!impl_->transfers.empty()) {
        if (auto op = impl_->transfers.back()->op.lock()) {
            op->error_ = "cancelled";
            op->done_ = true;
        }
        impl_->drop(impl_->transfers.size() - 1);
    }
    if (impl_->multi) curl_multi_cleanup(impl_->multi);
}

std::shared_ptr<WebRequest> WebRequests::getText(std::string_view url, const WebRequestOptions& o) {
    return start(WebRequestKind::Text, url, o);
}
std::shared_ptr<WebRequest> WebRequests::getBytes(std::string_view url, const WebRequestOptions& o) {
    return start(WebRequestKind::Bytes, url, o);
}
std::shared_ptr<WebRequest> WebRequests::getImage(std::string_view url, const WebRequestOptions& o) {
    return start(WebRequestKind::Image, url, o);
}

std::shared_ptr<WebRequest> WebRequests::start(WebRequestKind kind, std::string_view urlIn,
                                               const WebRequestOptions& o) {
    auto op = std::make_shared<WebRequest>();
    op->kind_ = kind;
    op->url_ = std::string(urlIn);
    // Returns the operation itself, so callers never get null. Until normalization succeeds, url_
    // is the address as given.
    auto refuse = [&](std::string why) {
        logWarning("Web request to '" + op->url_ + "' refused: " + why);
        op->error_ = std::move(why);
        op->done_ = true;
        return op;
    };
    std::string why;
    std::optional<std::string> url = normalizeWebAddress(urlIn, why);
    if (!url) return refuse(why);
    op->url_ = *url;
    if (!impl_->multi) return refuse("web requests are unavailable");
    CURL* easy = curl_easy_init();
    if (!easy) return refuse("curl_easy_init failed");

    auto t = std::make_unique<Transfer>();
    t->easy = easy;
    t->op = op;
    t->kind = kind;
    t->url = *url;
    t->cap = o.maxBodyBytes;
    curl_easy_setopt(easy, CURLOPT_URL, t->url.c_str());
    curl_easy_setopt(easy, CURLOPT_PRIVATE, t.get());
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, onBody);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, t.get());
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, t->errbuf);
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    // Plain http is allowed for the first request, which normalization leaves only to loopback
    // hosts; the redirect setting below narrows later hops to https.
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(easy, CURLOPT_MAXREDIRS, 5L);
    curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, millis(o.connectTimeoutSeconds));
    curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, millis(o.timeoutSeconds));
    // Stops at once when the announced length is over the cap; the body callback catches the rest.
    curl_easy_setopt(easy, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(o.maxBodyBytes));
    curl_easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, "");
    curl_easy_setopt(easy, CURLOPT_USERAGENT, "pf-web/1");
    CurlUrl parsed;
    curl_url_set(parsed.u, CURLUPART_URL, t->url.c_str(), 0);
    // A proxy from the environment must not see (or break) requests to this machine.
    if (isLoopbackHost(parsed.get(CURLUPART_HOST).value_or(""))) curl_easy_setopt(easy, CURLOPT_PROXY, "");

    // On failure the Transfer is not yet in the list, so drop() would never see this handle and it
    // is cleaned up here.
    if (curl_multi_add_handle(impl_->multi, easy) != CURLM_OK) {
        curl_easy_cleanup(easy);
        return refuse("curl_multi_add_handle failed");
    }
    impl_->transfers.push_back(std::move(t));
    return op;
}

// A request nobody holds still counts until the next poll() drops it.
size_t WebRequests::activeCount() const {
    return impl_->transfers.size();
}

void WebRequests::poll() {
    Impl& m = *impl_;
    // Goes backwards because drop() shifts the later entries down; a forward loop would skip the
    // one after each removal.
    for (size_t i = m.transfers.size(); i-- > 0;)
        if (m.transfers[i]->op.expired()) m.drop(i);
    if (m.transfers.empty()) return;
    int running = 0;
    curl_multi_perform(m.multi, &running);
    int left = 0;
    while (CURLMsg* msg = curl_multi_info_read(m.multi, &left)) {
        if (msg->msg != CURLMSG_DONE) continue;
        CURL* easy = msg->easy_handle;
        CURLcode result = msg->data.result;  // read before the handle goes away
        // finish() must come before drop(), since it reads the status from the easy handle. The
        // erase changes the indexes, so the search ends there.
        for (size_t i = 0; i < m.transfers.size(); ++i)
            if (m.transfers[i]->easy == easy) {
                m.finish(*m.transfers[i], result);
                m.drop(i);
                break;
            }
    }
    for (auto& t : m.transfers) {
        auto op = t->op.lock();
        if (!op) continue;
        curl_off_t length = -1;
        curl_easy_getinfo(t->easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
        // The length is -1 while unknown. It counts bytes as sent, but the body holds decoded
        // ones: 3000 decoded bytes against an announced 1000 would give 3, hence the limit of 1.
        if (length > 0)
            op->progress_ = std::min(1.f, static_cast<float>(t->body.size()) / static_cast<float>(length));
    }
}

// Only sleeps: poll() must still be called to advance the transfers. 0.25 waits up to 250 ms, and
// negative values count as 0.
void WebRequests::waitForActivity(double maxSeconds) {
    if (impl_->transfers.empty() || !impl_->multi) return;
    curl_multi_poll(impl_->multi, nullptr, 0, static_cast<int>(std::max(0.0, maxSeconds) * 1000.0), nullptr);
}

}  // namespace pf

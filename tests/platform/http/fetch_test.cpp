// Fetches against a loopback server: the pump between pieces, and the process cookie
// store shared by fetches on several threads at once (the picture cache fetches on its
// own workers while the window thread fetches pages).
#include "platform/http/cookies.h"
#include "platform/http/fetch.h"
#include "loopback/loopback.h"

#include <httplib.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <vector>

namespace {

class CookieServer {
public:
    CookieServer() {
        srv_.Get("/set", [](const httplib::Request& req, httplib::Response& res) {
            res.set_header("Set-Cookie", "c" + req.get_param_value("n") + "=v; Path=/");
            res.set_content("ok", "text/html");
        });
        srv_.Get("/long", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(std::string(5000, 'x'), "text/html");
        });
        // Half the page, a pause, the rest: a fetch of it is still under way in between.
        srv_.Get("/halves", [](const httplib::Request&, httplib::Response& res) {
            res.set_content_provider(5000, "text/html", [](size_t offset, size_t, httplib::DataSink& sink) {
                if (offset > 0) std::this_thread::sleep_for(std::chrono::milliseconds(300));
                sink.write(std::string(2500, 'x').data(), 2500);
                return true;
            });
        });
        srv_.Get("/port", [](const httplib::Request& req, httplib::Response& res) {
            res.set_content(std::to_string(req.remote_port), "text/plain");
        });
        port_ = loopback::serve(srv_, thread_, 0);
    }
    ~CookieServer() {
        loopback::stop(srv_, thread_);
    }
    std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }

private:
    httplib::Server srv_;
    int port_ = 0;
    std::thread thread_;
};

TEST(Fetch, ThePumpRunsBetweenPiecesAndNotAfterAStop) {
    CookieServer server;
    std::vector<std::size_t> seen; // bytes taken when each pump ran
    std::size_t taken = 0;
    auto pump = [&] { seen.push_back(taken); };
    http::Response r = http::fetch(http::Request{server.url("/long")}, [&](std::string_view p) {
        taken += p.size();
        return false;
    }, pump);
    EXPECT_TRUE(r.completed);
    EXPECT_EQ(taken, 5000u);
    for (std::size_t after : {1024u, 2048u, 3072u, 4096u, 5000u})
        EXPECT_NE(std::find(seen.begin(), seen.end(), after), seen.end()) << after;

    seen.clear();
    taken = 0;
    r = http::fetch(http::Request{server.url("/long")}, [&](std::string_view p) {
        taken += p.size();
        return taken >= 2048;
    }, pump);
    EXPECT_TRUE(r.stopped);
    EXPECT_EQ(std::count(seen.begin(), seen.end(), 2048u), 0);
    EXPECT_EQ(http::fetchText(server.url("/long")).size(), 5000u); // no pump at all
}

// A fetch finds the connection that the last one on its thread left open; one started from
// the pump of another, while that one runs, gets its own, and both read their own pages.
TEST(Fetch, FetchesKeepTheirConnectionAndOneInsideAnotherGetsItsOwn) {
    CookieServer server;
    const std::string port = http::fetchText(server.url("/port"));
    EXPECT_EQ(http::fetchText(server.url("/port")), port);

    std::string outer, inner;
    bool nested = false;
    http::fetch(http::Request{server.url("/halves")}, [&](std::string_view p) {
        outer.append(p);
        return false;
    }, [&] {
        // Between the halves, while the outer fetch still holds its connection.
        if (nested || outer.empty() || outer.size() >= 5000) return;
        nested = true;
        inner = http::fetchText(server.url("/port"));
    });
    EXPECT_EQ(outer, std::string(5000, 'x'));
    EXPECT_FALSE(inner.empty());
    EXPECT_NE(inner, port); // the outer fetch holds the kept connection
}

TEST(CookieStore, FetchesOnManyThreadsShareOneStore) {
    http::clearCookies();
    CookieServer server;
    constexpr int threads = 4, perThread = 15;
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t)
        workers.emplace_back([&, t] {
            for (int i = 0; i < perThread; ++i)
                EXPECT_EQ(http::fetchText(server.url("/set?n=" + std::to_string(t * perThread + i))), "ok");
        });
    // The window thread reads the store meanwhile.
    for (int i = 0; i < 50; ++i) http::cookieLines();
    for (auto& w : workers) w.join();

    std::vector<std::string> lines = http::cookieLines();
    EXPECT_EQ(lines.size(), std::size_t(threads * perThread));
    for (int n = 0; n < threads * perThread; ++n) {
        std::string name = "\tc" + std::to_string(n) + "\tv";
        EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const std::string& l) {
            return l.size() >= name.size() && l.compare(l.size() - name.size(), name.size(), name) == 0;
        })) << n;
    }
    http::clearCookies();
    EXPECT_TRUE(http::cookieLines().empty());
}

} // namespace

// The picture cache against a loopback server: fetched in the background, stored only
// when whole, never fetched twice, and stopped cleanly when the process exits.
#include "itemrules_fixture.h"

#include "orderdb/itemrules.h"
#include "orderdb/picturecache.h"
#include "loopback/loopback.h"

#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <iterator>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

// Runs the picture cache against a local HTTP server that counts requests, and checks what ends up
// in the images folder of a temporary host. cachePicture returns the relative file name at once
// while the transfer goes on in the background, so tests using this server call waitUntilIdle
// before judging files or the final request count. The server can delay an answer or break it off
// part way. The exit test uses a bare socket instead, and the last test reaches the cache by
// posting item lines.
class PictureServer {
public:
    PictureServer() {
        // Handlers run on the server's own threads, which is why the counter and the delay are
        // atomic. The body is a plain string and must not be changed while a request may be
        // running.
        srv_.Get("/pics/(.*)", [this](const httplib::Request&, httplib::Response& res) {
            // Counted before the delay, so a request shows up as soon as it arrives.
            ++hits;
            std::this_thread::sleep_for(std::chrono::milliseconds(delayMs.load()));
            res.set_content(body, "image/jpeg");
        });
        srv_.Get("/broken.jpg", [](const httplib::Request&, httplib::Response& res) {
            // Promises 4096 bytes, sends 1500 and drops the connection.
            res.set_content_provider(4096, "image/jpeg", [](size_t offset, size_t, httplib::DataSink& sink) {
                // The offset is what has been sent so far: the first call sends 1500 bytes at
                // offset 0, the next sees 1500 and returns false, which aborts the response.
                if (offset > 0) return false;
                std::string part(1500, 'x');
                sink.write(part.data(), part.size());
                return true;
            });
        });
        // The routes are registered before serving starts, and url() depends on the port returned
        // here.
        port_ = loopback::serve(srv_, thread_, 0);
    }
    ~PictureServer() {
        // A std::thread that is still joinable when destroyed terminates the process, so the
        // server has to be stopped first.
        loopback::stop(srv_, thread_);
    }
    std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }

    std::atomic<int> hits{0};
    std::atomic<int> delayMs{0};
    std::string body = std::string(5000, 'p'); // several pieces long

private:
    httplib::Server srv_;
    int port_ = 0;
    std::thread thread_;
};

std::vector<std::string> filesIn(const std::filesystem::path& dir) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir)) names.push_back(e.path().filename().string());
    // Directory iteration has no defined order. Comparing the full list also reveals leftover
    // partial files under other names.
    std::sort(names.begin(), names.end());
    return names;
}

std::string contents(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class PictureCache : public ::testing::Test {
protected:
    // The cache fetches nothing when this folder is absent, so it must exist before the first
    // call.
    void SetUp() override { std::filesystem::create_directories(host.dir() / "images"); }
    TempHost host;
    PictureServer server;
};

TEST_F(PictureCache, FetchedInTheBackgroundAndNeverAgain) {
    server.delayMs = 800;
    const auto start = Clock::now();
    EXPECT_EQ(orderdb::cachePicture(host.folderText(), server.url("/pics/p1.jpg")), "images\\p1.jpg");
    // The limit is half the server's delay, so a call that waited for the answer could not meet
    // it.
    EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(400)); // the caller never waits
    orderdb::pictures::waitUntilIdle();
    EXPECT_EQ(filesIn(host.dir() / "images"), std::vector<std::string>{"p1.jpg"});
    EXPECT_EQ(contents(host.dir() / "images" / "p1.jpg"), server.body);
    EXPECT_EQ(server.hits, 1);

    server.delayMs = 0;
    // The file is now on disk: the same name comes back and the counter stays at 1.
    EXPECT_EQ(orderdb::cachePicture(host.folderText(), server.url("/pics/p1.jpg")), "images\\p1.jpg");
    orderdb::pictures::waitUntilIdle();
    EXPECT_EQ(server.hits, 1);
}

TEST_F(PictureCache, SamePictureAskedForTwiceWhileFetchingIsFetchedOnce) {
    server.delayMs = 300;
    // The delay keeps the first transfer under way while the other four calls come in, before any
    // file could answer them.
    for (int i = 0; i < 5; ++i) orderdb::cachePicture(host.folderText(), server.url("/pics/p2.jpg"));
    orderdb::pictures::waitUntilIdle();
    EXPECT_EQ(server.hits, 1);
    EXPECT_EQ(filesIn(host.dir() / "images"), std::vector<std::string>{"p2.jpg"});
}

TEST_F(PictureCache, FailedOrCutTransfersLeaveNoFile) {
    // No route matches this path, so the server answers 404. The name is returned all the same,
    // because the outcome is not yet known.
    EXPECT_EQ(orderdb::cachePicture(host.folderText(), server.url("/missing.jpg")), "images\\missing.jpg");
    EXPECT_EQ(orderdb::cachePicture(host.folderText(), server.url("/broken.jpg")), "images\\broken.jpg");
    orderdb::pictures::waitUntilIdle();
    EXPECT_TRUE(filesIn(host.dir() / "images").empty());
    // Without the picture folder nothing is fetched and nothing is made.
    std::filesystem::remove_all(host.dir() / "images");
    EXPECT_EQ(orderdb::cachePicture(host.folderText(), server.url("/pics/p3.jpg")), "images\\p3.jpg");
    orderdb::pictures::waitUntilIdle();
    EXPECT_FALSE(std::filesystem::exists(host.dir() / "images"));
}

TEST(PictureCacheExit, ProcessExitsWhileAFetchHangs) {
    // The threadsafe style starts the test program afresh for the child instead of only forking,
    // since a fork would carry over just the calling thread. The child runs this test from the
    // top, with its own socket and folder.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // A server that takes the connection and never answers.
    int s = ::socket(AF_INET, SOCK_STREAM, 0);
    // The zeroed port lets the system pick a free one, which getsockname then reads back.
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    // The kernel completes connections for a listening socket without accept, so the client
    // connects and then waits for an answer.
    ASSERT_EQ(::listen(s, 8), 0);
    socklen_t len = sizeof a;
    ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
    const std::string url = "http://127.0.0.1:" + std::to_string(ntohs(a.sin_port)) + "/pics/hang.jpg";
    TempHost host;
    std::filesystem::create_directories(host.dir() / "images");
    const auto start = Clock::now();
    // The pause gives the fetch time to start; std::exit then has to finish with code 0 although
    // that fetch is still open.
    EXPECT_EXIT(
        {
            orderdb::cachePicture(host.folderText(), url);
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(20));
    EXPECT_TRUE(filesIn(host.dir() / "images").empty());
    ::close(s);
}

class PictureRule : public ItemFixture {
protected:
    PictureServer server;
};

TEST_F(PictureRule, LinePicturesGivenByAddressAreCachedWhenSwitchedOn) {
    std::filesystem::create_directories(h.dir() / "images");
    long long id = postOrder();
    const std::string address = server.url("/pics/p1.jpg");
    auto picture = [&](long long line) {
        return h.rows("mydatabase.mdb", "SELECT 图片 FROM item WHERE id=" + std::to_string(line)).at(0);
    };
    long long off = postLine(id, "A", 1, [&](db::Query& q) { q.set("图片"_gbk, address); });
    EXPECT_EQ(picture(off), address);
    // The switch takes effect on the next posted line, without reopening the datasets.
    ini().writeInteger("system", "xzpic", 1);
    long long on = postLine(id, "B", 1, [&](db::Query& q) { q.set("图片"_gbk, address); });
    EXPECT_EQ(picture(on), "images\\p1.jpg");
    // A relative path is not an address: it is stored unchanged and adds no request to the count
    // below.
    long long local = postLine(id, "C", 1, [&](db::Query& q) { q.set("图片"_gbk, "images\\p9.jpg"); });
    EXPECT_EQ(picture(local), "images\\p9.jpg");
    orderdb::pictures::waitUntilIdle();
    EXPECT_EQ(contents(h.dir() / "images" / "p1.jpg"), server.body);
    EXPECT_EQ(server.hits, 1);
}

} // namespace

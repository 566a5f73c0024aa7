/*
 * Answers HTTP requests from accounts kept in memory, playing the three gateways. The server's
 * threads enter Impl::handle(), which parses the form body, logs the request and then, by the
 * current mode, holds it, sends a fixed body or lets normalReply() choose the gateway's rules by
 * path prefix. The public calls work on the same accounts, log and mode under one mutex, so a test
 * can change them while requests are in flight. A change that ends a hang is followed by a notice
 * on the condition variable, which wakes the held requests.
 */
#include "service.h"

#include "loopback/loopback.h"
#include "platform/http/url.h"
#include "platform/text/text.h"

#include <httplib.h>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

namespace gateways {

namespace {

enum class Mode { normal, fixed, hang, garbage };

using Fields = std::vector<std::pair<std::string, std::string>>;

// Keeps the fields in request order, duplicates included. The body is split before it is decoded,
// so an encoded '&' or '=' inside a value does not cut it. Only the first '=' divides: "a=b=c&d"
// gives a with "b=c" and d with "".
Fields parseForm(const std::string& body) {
    Fields f;
    if (body.empty()) return f;
    for (const std::string& part : text::split(body, '&')) {
        std::size_t eq = part.find('=');
        if (eq == std::string::npos) f.emplace_back(http::formDecode(part), "");
        else f.emplace_back(http::formDecode(part.substr(0, eq)), http::formDecode(part.substr(eq + 1)));
    }
    return f;
}

// The first field of that name wins; a missing field and an empty one look the same to the caller.
std::string field(const Fields& f, const std::string& name) {
    for (const auto& [k, v] : f)
        if (k == name) return v;
    return {};
}

// Counts characters, not bytes, by stepping from one character's start to the next.
std::size_t chars(const std::string& s) {
    std::size_t n = 0;
    for (std::size_t i = 0; i < s.size(); i += text::charLen(s, i)) ++n;
    return n;
}

bool mobile(const std::string& n) {
    if (n.size() != 11 || n[0] != '1') return false;
    for (char c : n)
        if (c < '0' || c > '9') return false;
    return true;
}

// One bad number refuses the whole list, and so does an empty list.
bool allMobile(const std::vector<std::string>& numbers) {
    if (numbers.empty()) return false;
    for (const auto& n : numbers)
        if (!mobile(n)) return false;
    return true;
}

} // namespace

const std::string& Service::forbiddenWord() { return "违禁"_gbk; }
const std::string& Service::garbage() {
    static constexpr char bytes[] = "\xff\xfe\x01<html><body>Internal Server Error</body></html>\x80\x81\x02";
    // The length is passed explicitly, less the literal's closing zero byte. The string is static
    // because a reference to it is returned.
    static const std::string g(bytes, sizeof bytes - 1);
    return g;
}

struct Service::Impl {
    httplib::Server server;
    std::thread thread;
    int port = -1;

    // Guards the fields below; mutable so that the const getters can lock it.
    mutable std::mutex mutex;
    std::condition_variable released;
    bool stopping = false;
    Mode mode = Mode::normal;
    std::string fixedReply;
    // Keyed by gateway and name, so the same name can have a separate password and balance on each
    // gateway.
    std::map<std::pair<Gateway, std::string>, Account> accounts;
    std::vector<SentMessage> sent;
    std::vector<LoggedRequest> log;

    Account* find(Gateway g, const std::string& name) {
        auto it = accounts.find({g, name});
        return it == accounts.end() ? nullptr : &it->second;
    }

    // ---- gateways one and two (mutex held) ----

    std::string sdk(Gateway g, const std::string& op, const Fields& f) {
        Account* a = find(g, field(f, "account"));
        std::string password = op == "changepassword" ? field(f, "old") : field(f, "password");
        if (!a || a->password != password) return "1|";
        if (a->disabled) return "2|";
        if (op == "getblance") return "3|" + text::formatNumber(a->balance);
        if (op == "changepassword") {
            std::string fresh = field(f, "new");
            // The limit counts bytes. Trimming serves only this test; the password is stored with
            // its blanks.
            if (text::trim(fresh).empty() || fresh.size() > 20) return "4|";
            a->password = fresh;
            return "5|";
        }
        if (op != "smssend") return "";
        std::string content = field(f, "content");
        std::vector<std::string> numbers = text::split(field(f, "numbers"), '|');
        if (field(f, "numbers").empty() || !allMobile(numbers)) return "5|";
        if (numbers.size() > maxNumbersSdk) return "8|";
        if (content.empty() || chars(content) > maxContentChars) return "6|";
        if (text::contains(content, forbiddenWord())) return "9|";
        // A message costs one unit per number, repeated numbers included. With a balance of 2,
        // three numbers get "4|" and nothing is taken; two numbers leave 0.
        if (a->balance < double(numbers.size())) return "4|";
        a->balance -= double(numbers.size());
        sent.push_back({g, a->name, field(f, "numbers"), content, field(f, "sendtime"), {}, {}});
        return "7|";
    }

    // ---- gateway three (mutex held) ----

    std::string winsms(const std::string& op, const Fields& f) {
        if (f.empty()) return "-08";
        std::string name = field(f, "account");
        std::string password = op == "Editpwd" ? field(f, "old") : field(f, "password");
        if (name.empty() || password.empty()) return "-04";
        Account* a = find(Gateway::winsms, name);
        if (!a) return "-02";
        if (a->password != password) return "-03";
        if (a->disabled) return "-12";
        if (op == "Remoney") return text::formatNumber(a->balance);
        if (op == "Editpwd") {
            std::string fresh = field(f, "new");
            if (text::trim(fresh).empty()) return "-04";
            a->password = fresh;
            return "000";
        }
        if (op != "Sendsms") return "-12";
        std::string content = field(f, "content");
        std::string list = field(f, "numbers");
        if (list.empty() || content.empty()) return "-04";
        std::vector<std::string> numbers = text::split(list, ',');
        if (!allMobile(numbers)) return "-05";
        if (numbers.size() > maxNumbersWinsms) return "-10";
        // Checked before chars(), so that characters are counted only in well-formed text.
        if (!text::isValidGbk(content)) return "-06";
        if (chars(content) > maxContentChars) return "-11";
        if (text::contains(content, forbiddenWord())) return "-07";
        double cost = winsmsPrice * double(numbers.size());
        // The small allowance absorbs binary rounding: 0.1 * 3 comes out slightly above 0.3, and
        // without it a balance of 0.3 could not pay for three numbers.
        if (a->balance + 1e-9 < cost) return "-01";
        // Rounded to whole cents so that such errors do not build up over many sends.
        a->balance = std::round((a->balance - cost) * 100) / 100;
        sent.push_back({Gateway::winsms, a->name, list, content, {}, field(f, "extra1"), field(f, "extra2")});
        return "000";
    }

    // What follows the prefix is the operation: "/ldwg/smssend" runs sdk() with "smssend". A path
    // under none of the prefixes gets an empty body.
    std::string normalReply(const std::string& path, const Fields& f) {
        auto tail = [&](const char* prefix) -> std::optional<std::string> {
            if (!text::startsWith(path, prefix)) return std::nullopt;
            return path.substr(std::string_view(prefix).size());
        };
        if (auto op = tail("/ldwg/")) return sdk(Gateway::ldwg, *op, f);
        if (auto op = tail("/ld/")) return sdk(Gateway::ld, *op, f);
        if (auto op = tail("/winsms/")) return winsms(*op, f);
        return {};
    }

    void handle(const httplib::Request& req, httplib::Response& res) {
        Fields f = parseForm(req.body);
        std::unique_lock lock(mutex);
        // Logged before any waiting, so requests() already shows a held request, with an empty
        // reply.
        log.push_back({req.path, f, {}});
        // An index, not a reference: the wait below releases the mutex, and other requests can
        // then grow the vector and move its entries.
        std::size_t entry = log.size() - 1;
        if (mode == Mode::hang) {
            // Sleeps with the mutex released, for two minutes at most. If the mode has changed on
            // waking, the request is answered by the new mode; on stop or timeout it gets 503.
            released.wait_for(lock, std::chrono::minutes(2), [&] { return stopping || mode != Mode::hang; });
            if (stopping || mode == Mode::hang) {
                res.status = 503;
                return;
            }
        }
        std::string reply;
        switch (mode) {
        case Mode::fixed: reply = fixedReply; break;
        case Mode::garbage: reply = garbage(); break;
        default: reply = normalReply(req.path, f);
        }
        // clearLog() can empty the log during the wait, so the index is checked again.
        if (entry < log.size()) log[entry].reply = reply;
        res.set_content(reply, "text/plain; charset=gbk");
    }
};

Service::Service() : d(std::make_unique<Impl>()) {
    auto h = [this](const httplib::Request& req, httplib::Response& res) { d->handle(req, res); };
    d->server.Get(".*", h);
    d->server.Post(".*", h);
}

// The handlers use Impl, so the server is stopped before Impl is destroyed.
Service::~Service() { stop(); }

int Service::start(int port) {
    if (d->port > 0) return d->port;
    {
        std::lock_guard lock(d->mutex);
        d->stopping = false;
    }
    return d->port = loopback::serve(d->server, d->thread, port);
}

void Service::stop() {
    {
        // Setting the flag under the mutex keeps a handler from testing it, missing the notice and
        // then going to sleep.
        std::lock_guard lock(d->mutex);
        d->stopping = true;
    }
    // Held requests are woken before the server is stopped; otherwise a handler could sit in its
    // wait for up to two minutes.
    d->released.notify_all();
    loopback::stop(d->server, d->thread);
}

int Service::port() const { return d->port; }
std::string Service::address() const { return "127.0.0.1:" + std::to_string(d->port); }

void Service::addAccount(Gateway g, Account a) {
    std::lock_guard lock(d->mutex);
    // Copied first, because the next statement both needs the name and moves from a.
    std::string name = a.name;
    d->accounts[{g, name}] = std::move(a);
}

std::optional<Account> Service::account(Gateway g, const std::string& name) const {
    std::lock_guard lock(d->mutex);
    auto it = d->accounts.find({g, name});
    if (it == d->accounts.end()) return std::nullopt;
    return it->second;
}

std::vector<SentMessage> Service::sent() const {
    std::lock_guard lock(d->mutex);
    return d->sent;
}

std::vector<LoggedRequest> Service::requests() const {
    std::lock_guard lock(d->mutex);
    return d->log;
}

void Service::clearLog() {
    std::lock_guard lock(d->mutex);
    d->log.clear();
}

void Service::answerNormally() {
    {
        std::lock_guard lock(d->mutex);
        d->mode = Mode::normal;
    }
    d->released.notify_all();
}

void Service::answerWith(std::string reply) {
    {
        // Mode and reply change under one lock, so no request sees the fixed mode with an earlier
        // reply.
        std::lock_guard lock(d->mutex);
        d->mode = Mode::fixed;
        d->fixedReply = std::move(reply);
    }
    d->released.notify_all();
}

// Needs no notice: handlers wait only for this mode to end.
void Service::hang() {
    std::lock_guard lock(d->mutex);
    d->mode = Mode::hang;
}

void Service::sendGarbage() {
    {
        std::lock_guard lock(d->mutex);
        d->mode = Mode::garbage;
    }
    d->released.notify_all();
}

} // namespace gateways

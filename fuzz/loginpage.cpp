// The login pages of the automatic login: the first line as the completed address, the
// second as the landing fragments (split at blanks), the third as the account; the rest
// as the page, built as the browser builds it, its nick read from the body's
// serialisation and its form filled.
#include "webpages/login.h"
#include "platform/web/document.h"

#include "input.h"
#include "quietlog.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view in = fuzzinput::bytes(data, size);
    const std::string_view url = fuzzinput::takeLine(in);
    std::string_view landingLine = fuzzinput::takeLine(in);
    const std::string_view account = fuzzinput::takeLine(in);

    std::vector<std::string> landing;
    for (std::size_t at = 0; at <= landingLine.size();) {
        std::size_t blank = landingLine.find(' ', at);
        if (blank == std::string_view::npos) blank = landingLine.size();
        if (blank > at) landing.emplace_back(landingLine.substr(at, blank - at));
        at = blank + 1;
    }
    (void)webpages::loggedInTest(url, landing);
    for (bool panel : {false, true}) {
        webpages::LoginAutomaton login;
        login.start();
        if (login.step(url, panel) == webpages::LoginAutomaton::Step::fill) {
            login.submitted();
            // The same login page again is a refusal, never a second filling.
            if (login.step(url, panel) == webpages::LoginAutomaton::Step::fill) __builtin_trap();
        }
    }
    auto doc = web::Document::parse(in, "http://login.test/" + std::string(url.substr(0, 64)), false);
    (void)webpages::loggedInNick(doc->body() ? doc->body()->innerHTML() : std::string());
    (void)webpages::loggedInNick(in);
    (void)webpages::fillLoginForm(doc.get(), account, size % 2 ? std::optional<std::string>(account) : std::nullopt);
    return 0;
}

#include "webpages/login.h"

#include "platform/text/text.h"
#include "platform/web/document.h"
#include "webpages/pages.h"
#include "webpages/pagetext.h"

namespace webpages {

LoginAutomaton::Step LoginAutomaton::step(std::string_view url, bool loginPanelVisible) {
    const bool loginPage = text::contains(url, fragment::loginPath);
    if (!loginPage) {
        if (!text::startsWith(text::lower(url), "about:")) submitted_ = false;
        return Step::none;
    }
    const bool automatic = text::contains(url, fragment::automaticLogin) || !loginPanelVisible;
    if (automatic && !submitted_) return Step::fill;
    if (automatic || !text::contains(url, fragment::sslFalse)) return Step::refused;
    return Step::none;
}

bool fillLoginForm(web::Document* doc, std::string_view account, const std::optional<std::string>& password) {
    if (!doc) return false;
    for (web::Element* e : doc->getElementsByName("TPL_username")) e->setValue(account);
    if (password)
        for (web::Element* e : doc->getElementsByName("TPL_password")) e->setValue(*password);
    auto forms = doc->forms();
    // The fields are set by now, so false can also follow a partial fill.
    if (forms.empty()) return false;
    forms.front()->submit();
    return true;
}

bool loggedInTest(std::string_view url, const std::vector<std::string>& landing) {
    // Tested first because a login address can carry a landing fragment in its redirectURL.
    if (text::contains(url, "login")) return false;
    for (const std::string& f : landing)
        if (text::contains(url, f)) return true;
    return false;
}

std::string loggedInNick(std::string_view bodyHtml) { return midstr(bodyHtml, userNickMarker, ">", "<"); }

} // namespace webpages

// The automatic login that the download plug-ins and the shipping program run in a
// hidden browser: which completed page asks for the form to be filled, which one means
// the marketplace refused the login, the filling of the form, and the test by which a
// web login counts as logged in.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace web {
class Document;
}

namespace webpages {

class LoginAutomaton {
public:
    enum class Step {
        none,      // not a login page: the caller's own rows decide
        fill,      // fill the login form and submit it
        refused    // the marketplace sent the browser back to its login form
    };

    // A new login attempt (the user pressed the login or start button).
    void start() { submitted_ = false; }

    // The step for a completed top-level page. A login page of an automatic login, or
    // any login page while the login panel is hidden, is filled, unless it is the page
    // that answered the form just submitted: that one is a refused login, so a refused
    // login never repeats itself. Any other page (not "about:blank") counts as logged
    // in: a session that the marketplace ends later is logged in again, once.
    Step step(std::string_view url, bool loginPanelVisible);

    // Call once the form has been submitted.
    void submitted() { submitted_ = true; }

private:
    bool submitted_ = false;
};

// Fills TPL_username with account and TPL_password with password (left as the page has
// it when absent) and submits the document's first form. False when there is nothing
// to fill (no document or no form).
bool fillLoginForm(web::Document* doc, std::string_view account, const std::optional<std::string>& password);

// A completed page of a web login counts as logged in when its address holds one of
// the landing fragments and no "login" at all.
bool loggedInTest(std::string_view url, const std::vector<std::string>& landingFragments);

// The logged-in nick in a page body as the browser serialises it.
std::string loggedInNick(std::string_view bodyHtml);

} // namespace webpages

// The automatic re-login of pelvaro's hidden browser: whether it may log in by itself
// (an ordinary login gave it the account and password; a web login gives none) and what
// a login page that the browser meets leads to. It reports to the main window through
// ReloginView.
#pragma once

#include <string>

namespace web {
class Document;
}

namespace shipping {

class ReloginView {
public:
    virtual ~ReloginView() = default;
    // The refusal's message box.
    virtual void reloginRefused(const std::string& text) = 0;
    // The login windows again (the seller logs in by hand).
    virtual void loginAgain() = 0;
    // The program starts anew with its lists, to log in afresh.
    virtual void restartAfterRefusal() = 0;
};

class Relogin {
public:
    explicit Relogin(ReloginView& view) : view_(view) {}

    // A login succeeded: an ordinary one may be repeated with its account and password.
    void loggedInAs(const std::string& account, const std::string& password, bool ordinary);
    // A login page in the hidden browser: a refusal restarts the program (or, in an
    // instance that such a restart began and that has not logged in by itself since,
    // shows the login windows); after a web login the login windows come back; else the
    // form is filled with the account and password and submitted.
    void loginPage(web::Document& doc);
    // The browser reached a logged-in page.
    void loggedIn();

    bool allowed = true;         // the browser may log in by itself (reloginAllowed)
    std::string account;         // loginAccount
    std::string password;        // loginPassword
    bool startedByRestart = false;

private:
    ReloginView& view_;
    bool succeededSinceStart_ = false; // an automatic login of this instance succeeded
};

} // namespace shipping

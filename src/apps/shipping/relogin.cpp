#include "relogin.h"

#include "platform/text/text.h"
#include "platform/web/document.h"
#include "webpages/pagetext.h"

namespace shipping {

void Relogin::loggedInAs(const std::string& a, const std::string& p, bool ordinary) {
    allowed = ordinary;
    account = a;
    password = p;
}

void Relogin::loginPage(web::Document& doc) {
    if (!doc.body()) return;
    std::string error = webpages::midstr(doc.body()->innerHTML(), "<P class=error", ">", "<");
    if (!error.empty()) {
        view_.reloginRefused("帐号登录失败！软件将自动重启！"_gbk);
        if (startedByRestart && !succeededSinceStart_) {
            // This instance already came from such a restart: another restart would
            // only meet the same refusal. The seller logs in again here instead.
            view_.loginAgain();
            return;
        }
        view_.restartAfterRefusal();
        return;
    }
    if (!allowed) {
        // After a web login there is no password to type: the login windows come back.
        view_.loginAgain();
        return;
    }
    if (web::Element* u = doc.getElementById("TPL_username")) u->setValue(account);
    if (web::Element* p = doc.getElementById("TPL_password")) p->setValue(password);
    auto forms = doc.forms();
    if (!forms.empty()) forms.front()->submit();
}

void Relogin::loggedIn() {
    if (allowed) succeededSinceStart_ = true;
}

} // namespace shipping

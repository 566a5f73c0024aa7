// The shipping program's web-login window: the seller logs in on the marketplace's own
// page; the nick is read from the page it leads to. Modal results: 1 logged in, 6
// switch to the ordinary login; anything else ends the program.
#pragma once

#include "modal.h"

#include <string>

class QPushButton;
class QTabBar;

namespace web {
class Document;
class WebBrowser;
class WebView;
} // namespace web

namespace shipping {

class Tcmainform;

class TaqdlForm : public ModalDialog {
    Q_OBJECT
public:
    TaqdlForm(Tcmainform& main, bool withSwitchButton);
    ~TaqdlForm() override;

    void FormShow();
    // The browser: a logged-in buyers' messages page ends the web login.
    void WebBrowser1NavigateComplete2(const std::string& url);
    void WebBrowser1DocumentComplete(web::Document* doc, const std::string& url);
    void BitBtn1Click(); // switch button: the ordinary login window from now on (dlms)
    void TabSet1Click(); // the tab: the marketplace's login page again
    void FormClose();

    web::WebBrowser* WebBrowser1;
    web::WebView* view;
    QPushButton* BitBtn1;
    QTabBar* TabSet1;

protected:
    void showEvent(QShowEvent* e) override;

private:
    Tcmainform& main_;
    bool shownOnce_ = false;
};

// The logged-in test of the web login's pages.
bool loggedInTest(const std::string& url);

} // namespace shipping

// The web-login window: the marketplace's own login page in a browser, for a person
// to log in by hand. Once the browser lands on a logged-in page the nick is read and
// handed to the owner, which goes on in its own browser with the same cookies. The
// owner's differences (caption, the page the login leads to, Flash toggling, the page
// that hides the window) are options.
#pragma once

#include <QDialog>

#include <functional>
#include <string>
#include <vector>

class QTabBar;

namespace web {
class WebBrowser;
class WebView;
class Document;
} // namespace web

namespace webpages {

struct WebLoginOptions {
    std::string caption;                     // GBK
    std::string redirectTarget;              // the login page's redirectURL
    std::vector<std::string> landingFragments; // a logged-in page holds one of them
    std::string hideFragment;                // the window hides when its browser reaches it
    bool toggleFlash = true;                 // unregister on show, register again on close
    std::function<void(const std::string& nick)> onLoggedIn; // GBK nick
};

class TaqdlForm : public QDialog {
    Q_OBJECT
public:
    explicit TaqdlForm(WebLoginOptions options, QWidget* parent = nullptr);
    ~TaqdlForm() override;

    web::WebBrowser* WebBrowser1 = nullptr;
    web::WebView* view = nullptr;
    QTabBar* TabSet1 = nullptr;

    void FormShow();
    void TabSet1Click(); // the tab: the login page again
    // The browser: a logged-in page hands the nick over; the hide page hides the window;
    // a new window is never opened.
    void WebBrowser1DocumentComplete(web::Document* doc, const std::string& url);
    void WebBrowser1NavigateComplete2(web::Document* doc, const std::string& url);
    void WebBrowser1NewWindow2(const std::string& url, bool* cancel);
    void FormClose();

    // The page the window opens: the login page leading to redirectTarget.
    std::string loginAddress() const;

protected:
    void showEvent(QShowEvent* e) override;
    void done(int r) override;

private:
    WebLoginOptions options_;
};

} // namespace webpages

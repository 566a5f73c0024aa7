// The browser stand-in that every window with an embedded browser uses: navigation
// through libcurl (GET, a form's GET or POST, redirects followed, "about:blank"), the
// location, the busy state and the document, and the browser's events, each delivered
// later through the event loop, never from inside the call that caused it. Frames are
// loaded after their page; their documents complete before the top-level one. A new
// window is never opened.
#pragma once

#include "platform/web/document.h"
#include "platform/http/request.h"

#include <QObject>
#include <QElapsedTimer>
#include <QTimer>

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace http {
class Transfer;
}

namespace web {

class WebBrowser : public QObject {
    Q_OBJECT
public:
    explicit WebBrowser(QObject* parent = nullptr);
    ~WebBrowser() override;

    // Starts a navigation; one under way is given up (its remaining events never come).
    void Navigate(const std::string& url);
    void navigateRequest(const http::Request& req);
    // Gives up the navigation under way.
    void Stop();

    std::string LocationURL() const { return location_; }
    bool Busy() const { return busy_; }
    // The top-level document (null before the first navigation completes). A
    // navigation replaces it when it completes: elements of the old one are gone then.
    Document* document() const { return doc_.get(); }
    // Why the last navigation got no page, or part of it (a frame), empty when it got
    // all: a page larger than maxDocumentBytes is not opened, and says so here (GBK).
    std::string lastError() const { return lastError_; }

signals:
    // A document has arrived (top level or a frame: doc tells which).
    void NavigateComplete2(web::Document* doc, const std::string& url);
    // A document and, for the top level, all its frames are complete. The top level's
    // completion is the one whose doc equals document().
    void DocumentComplete(web::Document* doc, const std::string& url);
    // A link or form asked for another window; it is cancelled whatever the handler does.
    void NewWindow2(const std::string& url, bool* cancel);
    void ProgressChange(int progress, int progressMax);

private:
    void post(std::function<void()> event);
    void runNextEvent();
    void tick();
    void startTransfer(const http::Request& req);
    void transferEnded();
    void startNextFrame();
    void finishNavigation();
    std::unique_ptr<Document> makeDocument(const std::string& body, const std::string& url, bool utf8);
    void onDocumentRequest(const http::Request& req, const std::string& target);

    int navId_ = 0;
    bool busy_ = false;
    std::string location_;
    std::string lastError_;
    std::unique_ptr<Document> doc_;
    std::vector<std::unique_ptr<Document>> frames_;

    // The navigation under way.
    std::unique_ptr<http::Transfer> transfer_;
    std::string body_;
    bool tooLarge_ = false;
    bool loadingFrame_ = false;
    std::unique_ptr<Document> pendingDoc_;
    std::string pendingUrl_;
    std::vector<std::string> frameQueue_;
    std::string frameUrl_;

    std::deque<std::function<void()>> events_;
    QTimer eventTimer_;
    QTimer transferTimer_;
    QElapsedTimer transferStarted_;
};

} // namespace web

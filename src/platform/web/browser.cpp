/*
 * Runs one navigation at a time as a chain of steps: a timer polls the transfer, the finished body
 * is parsed into pendingDoc_, and posted events swap it in and emit the signals. The page's frames
 * follow one after another, and the last step completes the top-level document. navId_ ties the
 * chain together: Stop raises it, and a posted navigation step holds the id it was made under and
 * does nothing once that differs. Signal handlers may start or stop a navigation, which is why
 * several steps test the id again between signals.
 */
#include "platform/web/browser.h"

#include "platform/text/text.h"
#include "platform/http/transfer.h"
#include "platform/http/url.h"

#include <QElapsedTimer>

namespace web {

namespace {
// Counted per page; frames inside a frame are not followed, since only the top-level document is
// searched for them.
constexpr std::size_t maxFrames = 10;
// A page whose content type does not name UTF-8 is read as GBK.
bool isUtf8(const std::string& contentType) { return text::contains(text::lower(contentType), "utf-8"); }
} // namespace

WebBrowser::WebBrowser(QObject* parent) : QObject(parent) {
    eventTimer_.setSingleShot(true);
    eventTimer_.setInterval(0);
    connect(&eventTimer_, &QTimer::timeout, this, &WebBrowser::runNextEvent);
    transferTimer_.setInterval(5);
    connect(&transferTimer_, &QTimer::timeout, this, &WebBrowser::tick);
}

WebBrowser::~WebBrowser() = default;

void WebBrowser::post(std::function<void()> event) {
    events_.push_back(std::move(event));
    if (!eventTimer_.isActive()) eventTimer_.start();
}

void WebBrowser::runNextEvent() {
    if (events_.empty()) return;
    auto event = std::move(events_.front());
    events_.pop_front();
    // Armed before the event runs, so that the remaining events still come if a handler enters an
    // event loop of its own.
    if (!events_.empty()) eventTimer_.start();
    event(); // may post further events or start a new navigation
}

void WebBrowser::Navigate(const std::string& url) { navigateRequest(http::Request{url}); }

void WebBrowser::Stop() {
    // Steps already posted stay in the queue but hold the old id and end at their first test.
    // doc_, frames_ and location_ are left alone, so the last page remains usable.
    ++navId_;
    transferTimer_.stop();
    transfer_.reset();
    frameQueue_.clear();
    pendingDoc_.reset();
    busy_ = false;
}

void WebBrowser::navigateRequest(const http::Request& req) {
    Stop();
    busy_ = true;
    lastError_.clear();
    const int id = navId_;
    post([this, id] {
        if (id == navId_) emit ProgressChange(0, 100);
    });
    if (text::lower(text::trim(req.url)) == "about:blank") {
        pendingDoc_ = makeDocument("", "about:blank", true);
        pendingUrl_ = "about:blank";
        post([this, id] {
            if (id != navId_) return;
            // Elements of the old document die here, not in the call that asked for the new page.
            doc_ = std::move(pendingDoc_);
            frames_.clear();
            location_ = pendingUrl_;
            emit NavigateComplete2(doc_.get(), location_);
            finishNavigation();
        });
        return;
    }
    loadingFrame_ = false;
    pendingUrl_ = req.url;
    startTransfer(req);
}

void WebBrowser::startTransfer(const http::Request& req) {
    body_.clear();
    tooLarge_ = false;
    transfer_ = std::make_unique<http::Transfer>(req);
    // A quick answer is taken at once; a slow one is looked at every few milliseconds.
    transferStarted_.start();
    transferTimer_.start(1);
}

void WebBrowser::tick() {
    if (!transfer_) {
        transferTimer_.stop();
        return;
    }
    if (transferTimer_.interval() < 5 && transferStarted_.elapsed() > 20) transferTimer_.setInterval(5);
    // Take what has arrived, within a few milliseconds, then give the window its turn.
    QElapsedTimer spent;
    spent.start();
    bool more = true;
    // At most 16 rounds, and none begun after 8 ms, keep a fast, large answer from holding up the
    // window.
    for (int round = 0; more && round < 16 && spent.elapsed() < 8; ++round) {
        more = transfer_->step(0);
        while (auto piece = transfer_->nextPiece()) body_ += *piece;
    }
    if (!more) {
        while (auto piece = transfer_->nextPiece()) body_ += *piece;
    }
    if (body_.size() > maxDocumentBytes) {
        // A page this large is not parsed: the navigation ends with an error.
        transfer_->abort("page too large");
        body_.clear();
        tooLarge_ = true;
        // Ends on the normal path with an empty body, so the completion events still come.
        more = false;
    }
    if (!more) {
        transferTimer_.stop();
        transferEnded();
    }
}

std::unique_ptr<Document> WebBrowser::makeDocument(const std::string& body, const std::string& url, bool utf8) {
    auto doc = Document::parse(body, url, utf8);
    // The document keeps a plain pointer to this browser, which owns it.
    doc->setNavigator([this](const http::Request& r, const std::string& target) { onDocumentRequest(r, target); });
    return doc;
}

void WebBrowser::onDocumentRequest(const http::Request& req, const std::string& target) {
    if (!target.empty()) {
        // The suite's windows never open a second browser window.
        std::string url = req.url;
        post([this, url] {
            bool cancel = true;
            emit NewWindow2(url, &cancel);
        });
        return;
    }
    // A link inside a frame lands here too and replaces the whole page, not just the frame.
    navigateRequest(req);
}

void WebBrowser::transferEnded() {
    http::Response r = transfer_->response();
    transfer_.reset();
    const int id = navId_;
    if (tooLarge_) {
        lastError_ = text::fromUtf8("页面超过 " + std::to_string(maxDocumentBytes >> 20) + " MB，没有打开：") +
                     (r.finalUrl.empty() ? (loadingFrame_ ? frameUrl_ : pendingUrl_) : r.finalUrl);
        tooLarge_ = false;
    }
    if (!loadingFrame_) {
        // Only an empty, unfinished answer is an error here; a body that broke off is still
        // opened.
        if (body_.empty() && !r.completed && lastError_.empty()) lastError_ = r.error.empty() ? "no answer" : r.error;
        std::string url = r.finalUrl.empty() ? pendingUrl_ : r.finalUrl;
        pendingUrl_ = url;
        pendingDoc_ = makeDocument(body_, url, isUtf8(r.contentType));
        frameQueue_.clear();
        for (Element* e : pendingDoc_->all()) {
            std::string tag = e->tagName();
            if ((tag != "FRAME" && tag != "IFRAME") || frameQueue_.size() >= maxFrames) continue;
            std::string src = text::trim(e->getAttribute("src"));
            std::string l = text::lower(src);
            if (src.empty() || text::startsWith(l, "about:") || text::startsWith(l, "javascript:")) continue;
            frameQueue_.push_back(http::resolveUrl(url, src));
        }
        post([this, id] {
            if (id != navId_) return;
            doc_ = std::move(pendingDoc_);
            frames_.clear();
            location_ = pendingUrl_;
            emit ProgressChange(50, 100);
            emit NavigateComplete2(doc_.get(), location_);
            if (id == navId_) startNextFrame();
        });
        return;
    }
    auto frame = makeDocument(body_, r.finalUrl.empty() ? frameUrl_ : r.finalUrl, isUtf8(r.contentType));
    Document* f = frame.get();
    frames_.push_back(std::move(frame));
    // frames_ owns f and is emptied only when a new page is swapped in; the id test keeps f from
    // being used after that.
    post([this, id, f] {
        if (id != navId_) return;
        emit NavigateComplete2(f, f->url());
        if (id != navId_) return;
        emit DocumentComplete(f, f->url());
        if (id == navId_) startNextFrame();
    });
}

void WebBrowser::startNextFrame() {
    if (frameQueue_.empty()) {
        finishNavigation();
        return;
    }
    frameUrl_ = frameQueue_.front();
    // Frames load one at a time, since transfer_, body_ and frameUrl_ serve a single transfer.
    frameQueue_.erase(frameQueue_.begin());
    loadingFrame_ = true;
    http::Request req{frameUrl_};
    req.referer = location_;
    startTransfer(req);
}

void WebBrowser::finishNavigation() {
    const int id = navId_;
    post([this, id] {
        if (id != navId_) return;
        // Cleared before the signals, so that a handler sees Busy() false and may navigate at
        // once.
        busy_ = false;
        emit ProgressChange(100, 100);
        if (id != navId_) return;
        emit DocumentComplete(doc_.get(), location_);
    });
}

} // namespace web

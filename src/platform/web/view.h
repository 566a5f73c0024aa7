// A plain view of a browser stand-in's page for windows where a person watches or types
// into a page: the page's address, its text, and the fields of its forms, which take
// what is typed into them and submit as the page's own form would.
#pragma once

#include <QWidget>

class QLineEdit;
class QPlainTextEdit;
class QVBoxLayout;

namespace web {

class WebBrowser;
class Document;

class WebView : public QWidget {
    Q_OBJECT
public:
    explicit WebView(QWidget* parent = nullptr);

    // The browser whose top-level page this view shows (not owned).
    void setBrowser(WebBrowser* browser);
    WebBrowser* browser() const { return browser_; }

    // The editor of a field by its name, for tests and for focus; null when absent.
    QWidget* fieldEditor(const QString& name) const;

private:
    void clearForms();
    void rebuild();

    WebBrowser* browser_ = nullptr;
    QLineEdit* address_;
    QPlainTextEdit* text_;
    QWidget* forms_;
    QVBoxLayout* formsLayout_;
};

} // namespace web

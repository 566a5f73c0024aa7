/*
 * Shows a browser's page as plain Qt widgets and carries what the user does back to the page's
 * elements. setBrowser ties the view to the browser's signals: a finished navigation of the top
 * document removes the form boxes, and its completion has rebuild make new ones. Each field's
 * lambda writes to its page element with the form's group box as context, so deleting a box also
 * ends its connections. Apart from a clicked check box, a value that the page changes itself shows
 * only after the next rebuild.
 */
#include "platform/web/view.h"

#include "platform/text/text.h"
#include "platform/web/browser.h"
#include "platform/win/qtext.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace web {

WebView::WebView(QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    address_ = new QLineEdit(this);
    address_->setReadOnly(true);
    address_->setObjectName("address");
    text_ = new QPlainTextEdit(this);
    text_->setReadOnly(true);
    text_->setObjectName("pageText");
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    forms_ = new QWidget;
    formsLayout_ = new QVBoxLayout(forms_);
    // The stretch stays the last item of this layout; clearForms and rebuild both count on it.
    formsLayout_->addStretch();
    scroll->setWidget(forms_);
    layout->addWidget(address_);
    layout->addWidget(text_, 1);
    layout->addWidget(scroll, 1);
}

void WebView::setBrowser(WebBrowser* browser) {
    // Drops every connection from the old browser to this view, so its later signals cannot change
    // what the new one shows.
    if (browser_) disconnect(browser_, nullptr, this, nullptr);
    browser_ = browser;
    clearForms();
    if (!browser_) return;
    // Signals for a document other than the browser's top one, such as a frame's, leave the view
    // alone.
    connect(browser_, &WebBrowser::NavigateComplete2, this, [this](Document* doc, const std::string&) {
        if (doc == browser_->document()) clearForms(); // the old page's fields are gone
    });
    connect(browser_, &WebBrowser::DocumentComplete, this, [this](Document* doc, const std::string&) {
        if (doc == browser_->document()) rebuild();
    });
    connect(browser_, &QObject::destroyed, this, [this] {
        browser_ = nullptr;
        clearForms();
    });
    // A document that is already there may send no further completion signal, so it is shown now.
    if (browser_->document()) rebuild();
}

void WebView::clearForms() {
    // Stops at the stretch: with two boxes the count is 3, and two rounds leave 1.
    while (formsLayout_->count() > 1) {
        QLayoutItem* item = formsLayout_->takeAt(0);
        // Deletion waits for the event loop because a click in one of these boxes can submit,
        // navigate and lead here while that button's signal is still running. The layout item does
        // not own its widget, so both are released.
        if (item->widget()) item->widget()->deleteLater();
        delete item;
    }
}

QWidget* WebView::fieldEditor(const QString& name) const {
    for (QWidget* w : forms_->findChildren<QWidget*>())
        if (w->property("fieldName").toString() == name) return w;
    return nullptr;
}

void WebView::rebuild() {
    clearForms();
    Document* doc = browser_ ? browser_->document() : nullptr;
    address_->setText(doc ? win::toQt(doc->url()) : QString());
    text_->setPlainText(doc && doc->body() ? win::toQt(doc->body()->innerText()) : QString());
    if (!doc) return;
    int index = 0;
    for (Element* form : doc->forms()) {
        auto* box = new QGroupBox(forms_);
        // The title is the form's name, else its id, else a number that counts only the forms with
        // neither. Forms "login", unnamed, unnamed become "login", "1", "2".
        std::string title = form->name().empty() ? form->id() : form->name();
        box->setTitle(win::toQt(title.empty() ? std::to_string(++index) : title));
        auto* fl = new QFormLayout(box);
        bool hasSubmit = false;
        // Goes through the whole document and lets form() decide what belongs, so the rows keep
        // document order.
        for (Element* c : doc->all()) {
            if (c->form() != form) continue;
            std::string tag = c->tagName();
            std::string type = text::lower(c->getAttribute("type"));
            QString name = win::toQt(c->name());
            if (tag == "INPUT" && (type.empty() || type == "text" || type == "password" || type == "search" ||
                                   type == "email" || type == "tel" || type == "number")) {
                auto* edit = new QLineEdit(win::toQt(c->value()), box);
                if (type == "password") edit->setEchoMode(QLineEdit::Password);
                edit->setProperty("fieldName", name);
                // textEdited reports only the user's typing, not text set by code.
                connect(edit, &QLineEdit::textEdited, box, [c](const QString& t) { c->setValue(win::fromQt(t)); });
                connect(edit, &QLineEdit::returnPressed, box, [form] { form->submit(); });
                fl->addRow(name, edit);
            } else if (tag == "TEXTAREA") {
                auto* edit = new QPlainTextEdit(win::toQt(c->value()), box);
                edit->setProperty("fieldName", name);
                // textChanged also fires for text set by code; connecting after the constructor
                // has filled the editor keeps the first value from being written back.
                connect(edit, &QPlainTextEdit::textChanged, box,
                        [c, edit] { c->setValue(win::fromQt(edit->toPlainText())); });
                fl->addRow(name, edit);
            } else if (tag == "INPUT" && (type == "checkbox" || type == "radio")) {
                auto* check = new QCheckBox(name, box);
                check->setChecked(c->checked());
                check->setProperty("fieldName", name);
                // Qt has already toggled the box when clicked fires. The element's own click then
                // decides, and the box takes over the resulting state; setChecked does not emit
                // clicked, so this does not repeat.
                connect(check, &QCheckBox::clicked, box, [c, check] {
                    c->click();
                    check->setChecked(c->checked());
                });
                fl->addRow(QString(), check);
            } else if (tag == "SELECT") {
                auto* combo = new QComboBox(box);
                // Climbing the parents also finds options nested deeper inside the select, as in a
                // group. Items are added in document order, since their positions serve as the
                // selectedIndex passed both ways.
                for (Element* o : c->document()->getElementsByTagName("OPTION"))
                    for (Element* p = o->parent(); p; p = p->parent())
                        if (p == c) {
                            combo->addItem(win::toQt(text::trim(o->innerText())));
                            break;
                        }
                combo->setCurrentIndex(c->selectedIndex());
                combo->setProperty("fieldName", name);
                connect(combo, &QComboBox::activated, box, [c](int i) { c->setSelectedIndex(i); });
                fl->addRow(name, combo);
            } else if ((tag == "INPUT" && (type == "submit" || type == "image")) ||
                       (tag == "BUTTON" && (type.empty() || type == "submit"))) {
                std::string caption = tag == "BUTTON" ? text::trim(c->innerText()) : c->getAttribute("value");
                auto* button = new QPushButton(win::toQt(caption.empty() ? "提交"_gbk : caption), box);
                button->setProperty("fieldName", name);
                connect(button, &QPushButton::clicked, box, [c] { c->click(); });
                fl->addRow(QString(), button);
                hasSubmit = true;
            }
        }
        // A form without a submit button of its own still gets one, which submits the form
        // directly instead of clicking an element.
        if (!hasSubmit) {
            auto* button = new QPushButton(win::toQt("提交"_gbk), box);
            connect(button, &QPushButton::clicked, box, [form] { form->submit(); });
            fl->addRow(QString(), button);
        }
        // Inserts just before the stretch: with two boxes present the count is 3 and the new box
        // goes to index 2.
        formsLayout_->insertWidget(formsLayout_->count() - 1, box);
    }
}

} // namespace web

/*
 * Shows one order's logistics page in an embedded browser and fills in its tracking number when a
 * consignment form appears. The first show event starts the navigation, and completed pages then
 * arrive at WebBrowser1DocumentComplete. The order number is kept only inside caption_, from which
 * FormShow reads it back.
 */
#include "wlxq.h"

#include "cmain.h"
#include "pages.h"

#include "platform/http/url.h"
#include "platform/settings/inifile.h"
#include "platform/text/text.h"
#include "platform/web/browser.h"
#include "platform/web/document.h"
#include "platform/web/view.h"
#include "platform/win/qtext.h"
#include "webpages/pages.h"

#include <QVBoxLayout>

namespace shipping {

// Undoes the caption built in the constructor: "[A1]..." gives "A1". Without a leading bracket the
// result is empty.
std::string detailsOrderNumber(const std::string& caption) {
    if (caption.empty() || caption[0] != '[') return {};
    std::size_t end = caption.find(']');
    return end == std::string::npos ? caption.substr(1) : caption.substr(1, end - 1);
}

TwlxqForm::TwlxqForm(Tcmainform& main, const std::string& orderNumber, const std::string& courier,
                     const std::string& tracking)
    : ModalDialog(&main), courierName(courier), trackingNumber(tracking), main_(main) {
    setObjectName("TwlxqForm");
    setWindowFlag(Qt::Window);
    caption_ = "[" + orderNumber + "]物流详情"_gbk;
    setWindowTitle(win::toQt(caption_));
    resize(734, 562);
    auto* l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    WebBrowser1 = new web::WebBrowser(this);
    view = new web::WebView(this);
    view->setBrowser(WebBrowser1);
    l->addWidget(view);
    connect(WebBrowser1, &web::WebBrowser::DocumentComplete, this,
            [this](web::Document* d, const std::string& url) { guarded([&] { WebBrowser1DocumentComplete(d, url); }); });
    // Cancels requests for new windows, so no page opens outside this dialog.
    connect(WebBrowser1, &web::WebBrowser::NewWindow2, this, [](const std::string&, bool* cancel) { *cancel = true; });
}

TwlxqForm::~TwlxqForm() = default;

void TwlxqForm::showEvent(QShowEvent* e) {
    ModalDialog::showEvent(e);
    // Show events can repeat; navigating again would discard the page and anything typed into it.
    if (!shownOnce_) {
        shownOnce_ = true;
        FormShow();
    }
}

void TwlxqForm::FormShow() {
    WebBrowser1->Navigate(webpages::logisticsStatusPageUrl(http::formEncode(detailsOrderNumber(caption_))));
}

void TwlxqForm::WebBrowser1DocumentComplete(web::Document* doc, const std::string& url) {
    // Ignores a document the browser has already replaced, and pages without the form.
    if (!doc || doc != WebBrowser1->document() || pageKind(url) != PageKind::consign) return;
    // A logistics number on the page means the order has shipped, so nothing is filled.
    if (doc->body() && text::contains(doc->body()->innerHTML(), "物流编号："_gbk)) return;
    // Read afresh for each form, so a changed setting takes effect on the next page.
    const bool zxxd = settings::IniFile(main_.settingsFile()).readBool("system", "zxxd", true);
    fillDetails(*doc, courierName, trackingNumber, zxxd);
}

} // namespace shipping

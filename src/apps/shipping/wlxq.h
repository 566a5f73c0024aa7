// The logistics-details window of one listed order: the marketplace's logistics page
// in its own browser, with the consignment form filled (never confirmed) while the
// order still waits for shipment.
#pragma once

#include "modal.h"

#include <string>

namespace web {
class Document;
class WebBrowser;
class WebView;
} // namespace web

namespace shipping {

class Tcmainform;

class TwlxqForm : public ModalDialog {
    Q_OBJECT
public:
    TwlxqForm(Tcmainform& main, const std::string& orderNumber, const std::string& courierName,
              const std::string& trackingNumber);
    ~TwlxqForm() override;

    void FormShow();
    void WebBrowser1DocumentComplete(web::Document* doc, const std::string& url);

    web::WebBrowser* WebBrowser1;
    web::WebView* view;
    std::string courierName, trackingNumber;

protected:
    void showEvent(QShowEvent* e) override;

private:
    Tcmainform& main_;
    std::string caption_;
    bool shownOnce_ = false;
};

// The order number of a details caption: between the leading "[" and the first "]".
std::string detailsOrderNumber(const std::string& caption);

} // namespace shipping

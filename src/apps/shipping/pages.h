// How the shipping program reads the marketplace's pages: which page a completed
// address is, what a consignment or result page says about the order in flight, the
// consignment form's fields by courier code, and the pacing interval.
#pragma once

#include "orderlists.h"

#include <optional>
#include <string>
#include <string_view>

namespace web {
class Document;
class Element;
} // namespace web

namespace shipping {

// The pages of the main browser's dispatch, tested on the address's path (the query
// may name any page, as a login page's redirect target does), the login page first.
enum class PageKind { login, consign, result, logisticsStatus, loggedIn, other };
PageKind pageKind(std::string_view url);

// The end of one order: the list it goes to and its result text.
struct Outcome {
    ListKind list;
    std::string result;
    bool keepsRetry = false; // the "无效订单号" and other-page "发货失败" keep the retry mark
    bool timeout = false;    // the time-out failure leaves the tray as it is
};

// The error paragraph's text as the browser stand-in serialises it ("<P class=error>").
std::string errorParagraph(std::string_view body);

// A consignment page: an outcome, or nothing when the form is to be filled.
std::optional<Outcome> judgeConsignPage(std::string_view body, std::string_view orderNumber,
                                        std::string_view retryOrderNo);
// A result page after the confirm button.
Outcome judgeResultPage(std::string_view body, std::string_view orderNumber, std::string_view retryOrderNo);
// The outcome of a failed filling (fillFailureCode 1 to 3).
Outcome fillFailure(int fillFailureCode);

// The pacing interval in ms from the spin box's text.
int pacingIntervalMs(std::string_view spinText);

// The first INPUT in document order whose id is wanted.
web::Element* findInput(const web::Document& doc, std::string_view id);
// The tracking-number input of a courier code: online or self-contacted form.
std::string mailNoInputId(std::string_view code, bool online);
// Fills the found input with the tracking number; for the other-company input also
// picks the selector's last option and types the company name.
void fillTrackingInput(const web::Document& doc, web::Element& input, std::string_view courierName,
                       std::string_view trackingNumber);

// Fills the consignment form for shippingMode (0, 1, 2) and clicks its confirm button
// (when confirm is set). Returns fillFailureCode: 0 the button was clicked, 1 no input
// (modes 0 and 2), 2 no matching button, 3 no input in mode 1 or an error.
int fillAndConfirm(const web::Document& doc, std::string_view courierName, std::string_view trackingNumber,
                   int shippingMode, bool confirm = true);

// The details window's filling: online input first when onlineFirst, else only the
// self-contacted input; no button. True when an input was filled.
bool fillDetails(const web::Document& doc, std::string_view courierName, std::string_view trackingNumber,
                 bool onlineFirst);

} // namespace shipping

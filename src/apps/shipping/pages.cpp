/*
 * Classifies marketplace pages by address, judges their text and fills the consignment form. For a
 * consignment page, judgeConsignPage either settles the order or returns nothing, in which case
 * the form is still to be filled by fillAndConfirm; its nonzero codes become outcomes through
 * fillFailure, and the page after the click is read by judgeResultPage. fillDetails shares the
 * input lookup and filling but presses no button. The functions keep no state between calls.
 */
#include "pages.h"

#include "couriers.h"
#include "platform/http/url.h"
#include "platform/text/text.h"
#include "platform/web/document.h"
#include "webpages/pagetext.h"

namespace shipping {

PageKind pageKind(std::string_view url) {
    std::string path = http::withoutQuery(http::withoutFragment(url));
    if (text::contains(path, "/login.jhtml")) return PageKind::login;
    if (text::contains(path, "consign.htm")) return PageKind::consign;
    if (text::contains(path, "order_detail_new.htm")) return PageKind::result;
    if (text::contains(path, "logistics_status.htm")) return PageKind::logisticsStatus;
    if (text::contains(path, "check_buyers_msg.jhtml") && !text::contains(path, "login.jhtml")) return PageKind::loggedIn;
    return PageKind::other;
}

std::string errorParagraph(std::string_view body) {
    return webpages::midstr(body, "<P class=error", ">", "</P");
}

std::optional<Outcome> judgeConsignPage(std::string_view body, std::string_view orderNumber,
                                        std::string_view retryOrderNo) {
    std::string error = errorParagraph(body);
    // Tested before the errors, so a page that shows a logistics number counts as shipped even if
    // it also has an error paragraph. The retry number only chooses the wording: success for the
    // order being retried, otherwise "no shipping needed".
    if (text::contains(body, "物流编号："_gbk))
        return Outcome{ListKind::shipped, retryOrderNo == orderNumber ? "发货成功"_gbk : "无需发货"_gbk};
    if (text::contains(body, "运单号不符合规则"_gbk)) return Outcome{ListKind::failed, "运单号不符合规则"_gbk};
    // A tracking number reported as already used is not final here: returning nothing lets the
    // form be filled, where fillAndConfirm can turn to the self-contacted input.
    if (!error.empty() && !text::contains(error, "该运单号已被使用"_gbk) && !text::contains(error, "Do"))
        return Outcome{ListKind::failed, error};
    return std::nullopt;
}

Outcome judgeResultPage(std::string_view body, std::string_view orderNumber, std::string_view retryOrderNo) {
    // The congratulation counts only together with this order's number; without it the later tests
    // decide, and a page that matches none of them is a failure.
    if (text::contains(body, "恭喜您"_gbk) && text::contains(body, orderNumber))
        return {ListKind::shipped, "发货成功"_gbk};
    if (text::contains(body, "失败"_gbk)) return {ListKind::failed, "发货失败"_gbk};
    if (text::contains(body, "物流编号："_gbk))
        return {ListKind::shipped, retryOrderNo == orderNumber ? "发货成功"_gbk : "无需发货"_gbk};
    return {ListKind::failed, "发货异常失败!"_gbk};
}

Outcome fillFailure(int code) {
    if (code == 3) return {ListKind::failed, "无法发货"_gbk};
    return {ListKind::failed, "无法发货，错误:"_gbk + std::to_string(code)};
}

int pacingIntervalMs(std::string_view spinText) {
    std::string t = text::trim(spinText);
    if (t.empty()) return 100;
    auto v = text::toInt(t);
    // Empty, unreadable and below-one texts all give 100 ms. "5" gives 5000, and anything above
    // 1000 is capped at 1000000 before the multiplication, so the result fits an int.
    if (!v || *v < 1) return 100;
    if (*v > 1000) return 1000000;
    return int(*v * 1000);
}

web::Element* findInput(const web::Document& doc, std::string_view id) {
    for (web::Element* e : doc.all())
        if (text::upper(e->tagName()) == "INPUT" && e->getAttribute("id") == id) return e;
    return nullptr;
}

std::string mailNoInputId(std::string_view code, bool online) {
    // The other-company input has its code as its whole id and no online or offline form. Any
    // other code gets a prefix: "ABC" gives "onlineMailNoABC" or "offlineMailNoABC".
    if (code == otherCourierCode) return std::string(otherCourierCode);
    return std::string(online ? "onlineMailNo" : "offlineMailNo") + std::string(code);
}

void fillTrackingInput(const web::Document& doc, web::Element& input, std::string_view courierName,
                       std::string_view trackingNumber) {
    input.setValue(trackingNumber);
    if (input.id() != otherCourierCode) return;
    if (web::Element* sel = doc.getElementById("logis:LeSelector")) sel->setSelectedIndex(sel->optionCount() - 1);
    if (web::Element* t = doc.getElementById("logis:LeText")) t->setValue(courierName);
}

int fillAndConfirm(const web::Document& doc, std::string_view courierName, std::string_view trackingNumber,
                   int mode, bool confirm) {
    try {
        const std::string code = kdhname(courierName);
        std::string body = doc.body() ? doc.body()->innerHTML() : std::string();
        web::Element* input = nullptr;
        if (mode == 0 || mode == 1) {
            input = findInput(doc, mailNoInputId(code, true));
            // A used tracking number rules out the online input. Mode 0 then falls back to the
            // self-contacted one below, while mode 1 has no fallback and ends with 3.
            if (input && text::contains(body, "该运单号已被使用"_gbk)) input = nullptr;
        }
        if (!input && (mode == 0 || mode == 2)) input = findInput(doc, mailNoInputId(code, false));
        if (!input) return mode == 1 ? 3 : 1;
        fillTrackingInput(doc, *input, courierName, trackingNumber);

        // The input actually found decides the button, since mode 0 may have ended on either form.
        // The other-company button is matched with an empty id, the remaining two with the courier
        // code as id.
        const std::string id = input->id();
        std::string cls, buttonId;
        if (text::contains(id, "logis:other")) {
            cls = "confirm logis:otherConfirm small-btn";
        } else if (text::contains(id, "online")) {
            cls = "confirm logis:onlineConfirm small-btn";
            buttonId = code;
        } else if (text::contains(id, "offline")) {
            cls = "confirm logis:offlineConfirm small-btn";
            buttonId = code;
        }
        for (web::Element* e : doc.all()) {
            if (text::upper(e->tagName()) != "BUTTON" || e->className() != cls || e->id() != buttonId) continue;
            // The document must stay as it is until the click: no messages are
            // processed in between, so no other page can replace it.
            if (confirm) e->click();
            return 0;
        }
        // The fields are already filled at this point; only the button is absent.
        return 2;
    } catch (...) {
        // No exception leaves this function; the caller gets the same code as for a missing input
        // in mode 1.
        return 3;
    }
}

bool fillDetails(const web::Document& doc, std::string_view courierName, std::string_view trackingNumber,
                 bool onlineFirst) {
    const std::string code = kdhname(courierName);
    // Unlike fillAndConfirm, this does not look for the used-number notice; the self-contacted
    // input is tried only when the online one is absent or not wanted.
    web::Element* input = onlineFirst ? findInput(doc, mailNoInputId(code, true)) : nullptr;
    if (!input) input = findInput(doc, mailNoInputId(code, false));
    if (!input) return false;
    fillTrackingInput(doc, *input, courierName, trackingNumber);
    return true;
}

} // namespace shipping

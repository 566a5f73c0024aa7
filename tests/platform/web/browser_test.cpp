/*
 * Drives web::WebBrowser and web::WebView against the marketplace of MarketFixture, over HTTP on
 * the local machine. A navigation only starts inside the call; its results arrive as signals while
 * the event loop runs. The fixture therefore records the signals and counts the completions of the
 * top document, and a test takes that count, acts, and waits for it to grow. Page content is then
 * checked through innerHTML, the address and the data held by the marketplace.
 */
#include "platform/web/browser.h"

#include "market/market.h"
#include "platform/http/cookies.h"
#include "platform/text/text.h"
#include "platform/web/view.h"
#include "platform/win/app.h"
#include "webpages/pages.h"
#include "webpages/pagetext.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>

#include "marketfixture.h"
#include "rununtil.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace {

using web::Document;
using web::WebBrowser;

// A browser with a record of its events, against a fresh marketplace.
class BrowserTest : public MarketFixture {
protected:
    // The base fixture is set up first, before the browser's signals are connected to the log.
    void SetUp() override {
        MarketFixture::SetUp();
        // Frames report through the same signals as the page. Comparing the document with the
        // browser's own tells them apart, giving the prefixes "nav:" and "navframe:".
        QObject::connect(&browser, &WebBrowser::NavigateComplete2, [this](Document* d, const std::string& u) {
            events.push_back((d == browser.document() ? "nav:" : "navframe:") + u);
        });
        QObject::connect(&browser, &WebBrowser::DocumentComplete, [this](Document* d, const std::string& u) {
            events.push_back((d == browser.document() ? "doc:" : "frame:") + u);
            // Frames are not counted, so a wait on this number cannot end on a frame that finishes
            // before its page.
            if (d == browser.document()) ++topCompletions;
        });
        QObject::connect(&browser, &WebBrowser::ProgressChange,
                         [this](int p, int m) { events.push_back("progress:" + std::to_string(p) + "/" + std::to_string(m)); });
        // The bool pointer is left as it is; the log entry alone shows that a window was asked
        // for.
        QObject::connect(&browser, &WebBrowser::NewWindow2, [this](const std::string& u, bool*) { events.push_back("newwindow:" + u); });
    }
    // The count is taken before Navigate, so the wait ends on a completion that came after the
    // call and not on an earlier one.
    bool load(const std::string& url) {
        int before = topCompletions;
        browser.Navigate(url);
        return runUntil([&] { return topCompletions > before; });
    }
    // For page changes set off by a click or a submit. The caller must read topCompletions before
    // that action, or a completion could already be included in the number.
    bool completeNext(int before) {
        return runUntil([&] { return topCompletions > before; });
    }
    std::string body() { return browser.document()->body()->innerHTML(); }

    // Fills in the login form by field name and submits it, which adds two top completions: the
    // form and the page after it. A failed ASSERT here leaves only this function, not the test
    // that called it.
    void login() {
        ASSERT_TRUE(load(webpages::loginPageUrl(webpages::LoginKind::automatic, webpages::accountSecurityPageUrl())));
        Document* doc = browser.document();
        doc->getElementsByName("TPL_username")[0]->setValue("seller");
        doc->getElementsByName("TPL_password")[0]->setValue("secret");
        int before = topCompletions;
        doc->forms()[0]->submit();
        ASSERT_TRUE(completeNext(before));
    }

    WebBrowser browser;
    std::vector<std::string> events;
    int topCompletions = 0;
};

TEST_F(BrowserTest, EventsComeLaterAndInOrderWithFramesFirst) {
    login();
    // Drops what the login recorded, so the comparison below covers one navigation.
    events.clear();
    std::string home = "http://" + market.host() + "/myseller/seller_home.htm";
    browser.Navigate(home);
    EXPECT_TRUE(events.empty()); // nothing from inside the call
    EXPECT_TRUE(browser.Busy());
    ASSERT_TRUE(runUntil([&] { return !browser.Busy(); }));
    ASSERT_TRUE(runUntil([&] { return topCompletions >= 2; }));
    std::string frame = "http://" + market.host() + "/myseller/notice_frame.htm";
    // The frame starts after the page's own "nav:" and completes before the page does. "doc:"
    // comes last, after the full progress, so a handler for it can rely on the frames being there.
    std::vector<std::string> want{"progress:0/100", "progress:50/100", "nav:" + home, "navframe:" + frame,
                                  "frame:" + frame, "progress:100/100", "doc:" + home};
    EXPECT_EQ(events, want);
    EXPECT_EQ(browser.LocationURL(), home);
}

TEST_F(BrowserTest, LoginSubmitFollowsRedirectAndShowsNick) {
    login();
    EXPECT_TRUE(text::contains(browser.LocationURL(), "account_security.htm"));
    // midstr takes the text between ">" and "<" after the marker, which here is the nick shown on
    // the page.
    EXPECT_EQ(webpages::midstr(body(), webpages::userNickMarker, ">", "<"), "seller");
    // The session cookie is the process's: another page opens without a login.
    ASSERT_TRUE(load(webpages::soldItemsPageUrl(false)));
    EXPECT_TRUE(text::contains(browser.LocationURL(), "list_sold_items.htm?lx=dr"));
}

TEST_F(BrowserTest, RefusedLoginComesBackToTheLoginForm) {
    ASSERT_TRUE(load(webpages::loginPageUrl(webpages::LoginKind::automatic, webpages::buyerMessagesPageUrl())));
    browser.document()->getElementsByName("TPL_username")[0]->setValue("seller");
    browser.document()->getElementsByName("TPL_password")[0]->setValue("wrong");
    int before = topCompletions;
    browser.document()->forms()[0]->submit();
    ASSERT_TRUE(completeNext(before));
    EXPECT_TRUE(text::contains(browser.LocationURL(), "/login.jhtml"));
    EXPECT_FALSE(text::contains(browser.LocationURL(), "ssl=false"));
    // innerHTML is written with tag names in capitals and simple attribute values without quotes,
    // so searches in the body have to use that form.
    EXPECT_FALSE(webpages::midstr(body(), "<P class=error", ">", "<").empty());
}

TEST_F(BrowserTest, LinkClickedAndSearchFormFilledByName) {
    market::DataSet data = market::DataSet::sample();
    // The sample orders are replaced by 20 of known content. Only index 7 has the nick "target",
    // and its id is 2000000000 + 7.
    data.orders.clear();
    for (int i = 0; i < 20; ++i) {
        market::Order o;
        o.id = std::to_string(2000000000 + i);
        o.buyerNick = i == 7 ? "target" : "other";
        data.orders.push_back(o);
    }
    market.setData(data);
    login();
    ASSERT_TRUE(load(webpages::soldItemsPageUrl(false)));
    // A page holds 15 orders, so the 20 fill one page and leave 5 for the second.
    EXPECT_EQ(webpages::getcount(body(), "class=order-hd"), 15);
    // "下一页" leads to the second page.
    web::Element* next = nullptr;
    for (auto* l : browser.document()->links())
        if (text::trim(l->innerText()) == "下一页"_gbk) next = l;
    // The link is followed through a pointer below, so the test has to stop here if none was
    // found.
    ASSERT_NE(next, nullptr);
    int before = topCompletions;
    next->click();
    ASSERT_TRUE(completeNext(before));
    EXPECT_EQ(webpages::getcount(body(), "class=order-hd"), 5);
    // The search form filled by name and its button clicked by id.
    Document* doc = browser.document();
    // The document was asked for again after the click, because another page has been loaded since
    // the links were searched.
    doc->getElementsByName("_fmt.q._0.b")[0]->setValue("target");
    // Selecting index 23 sends the value 23, which shows up in the address of the result.
    doc->getElementsByName("bizOrderHourEnd")[0]->setSelectedIndex(23);
    before = topCompletions;
    doc->getElementById("J_SearchOrders")->click();
    ASSERT_TRUE(completeNext(before));
    EXPECT_EQ(webpages::getcount(body(), "class=order-hd"), 1);
    // The one hit has to be the order with the searched nick, not merely some order: its id ends
    // in 7.
    EXPECT_EQ(webpages::midhtml(body(), "class=order-hd", "value=", " "), "2000000007");
    EXPECT_TRUE(text::contains(browser.LocationURL(), "bizOrderHourEnd=23"));
}

TEST_F(BrowserTest, CopiedFormWrittenAsInnerHtmlIsSubmitted) {
    login();
    ASSERT_TRUE(load(webpages::soldItemsPageUrl(true)));
    web::Element* form = nullptr;
    // Searches all elements by tag and name; the name is trimmed and raised to capitals first, so
    // its spelling in the page does not matter.
    for (auto* e : browser.document()->all())
        if (e->tagName() == "FORM" && text::upper(text::trim(e->name())) == "QUERYCONDITIONFORM") form = e;
    ASSERT_NE(form, nullptr);
    // Replaces the whole content of the form. The new field and button have to belong to it at
    // once: the click below submits the form with the order number as its one field.
    form->setInnerHTML("<INPUT name=_fmt.q._0.bizorder value=1000000002><BUTTON id=J_SearchOrders type=submit>go</BUTTON>");
    int before = topCompletions;
    browser.document()->getElementById("J_SearchOrders")->click();
    ASSERT_TRUE(completeNext(before));
    EXPECT_EQ(webpages::getcount(body(), "class=order-hd"), 1);
    EXPECT_EQ(webpages::midhtml(body(), "class=order-hd", "value=", " "), "1000000002");
}

TEST_F(BrowserTest, ConsignmentFormConfirmedByItsButton) {
    login();
    ASSERT_TRUE(load(webpages::logisticsStatusPageUrl("1000000001")));
    EXPECT_TRUE(text::contains(browser.LocationURL(), "consign.htm"));
    Document* doc = browser.document();
    web::Element* input = nullptr;
    // The field is looked up by its id attribute among all elements, and the button below by its
    // complete class text together with its id.
    for (auto* e : doc->all())
        if (e->tagName() == "INPUT" && e->getAttribute("id") == "onlineMailNoYTO") input = e;
    ASSERT_NE(input, nullptr);
    input->setValue("YT1234567");
    web::Element* button = nullptr;
    for (auto* e : doc->all())
        if (e->tagName() == "BUTTON" && e->className() == "confirm logis:onlineConfirm small-btn" && e->id() == "YTO") button = e;
    ASSERT_NE(button, nullptr);
    int before = topCompletions;
    button->click();
    ASSERT_TRUE(completeNext(before));
    // The confirmation leads to another page, which has to show both the success text and the
    // order it is about.
    EXPECT_TRUE(text::contains(browser.LocationURL(), "order_detail_new.htm"));
    EXPECT_TRUE(text::contains(body(), "恭喜您"_gbk));
    EXPECT_TRUE(text::contains(body(), "1000000001"));
    // The number has to reach the marketplace's own data; the page text alone would not prove that
    // the field was sent.
    EXPECT_EQ(market.data().orders[0].trackingNumber, "YT1234567");
}

TEST_F(BrowserTest, NewWindowIsCancelledAndBlankPageLoads) {
    // A link with target "_blank" asks for a new window when it is clicked.
    market.setRawPage("/links.htm", "<a id=\"pop\" href=\"/elsewhere.htm\" target=\"_blank\">x</a>");
    ASSERT_TRUE(load("http://" + market.host() + "/links.htm"));
    events.clear();
    browser.document()->getElementById("pop")->click();
    ASSERT_TRUE(runUntil([&] { return !events.empty(); }));
    // One more turn of the event loop gives an unwanted navigation the chance to show up in the
    // log.
    QApplication::processEvents();
    // Comparing the whole log shows that the request for a window was the single event, and the
    // next check that the address was not fetched.
    EXPECT_EQ(events, std::vector<std::string>{"newwindow:http://" + market.host() + "/elsewhere.htm"});
    EXPECT_TRUE(market.requestsTo("/elsewhere.htm").empty());
    // "about:blank" goes through the same completion signal as a page from the network, so callers
    // can wait for it in the same way.
    EXPECT_TRUE(load("about:blank"));
    EXPECT_EQ(browser.LocationURL(), "about:blank");
    EXPECT_EQ(body(), "");
}

TEST_F(BrowserTest, ANewNavigationReplacesOneUnderWay) {
    market.setSlowPage("/slow.htm", std::string(8192, 'a'), 512, 50);
    browser.Navigate("http://" + market.host() + "/slow.htm");
    // Lets the slow request get under way, so that the second Navigate meets a load in progress.
    QApplication::processEvents();
    browser.Navigate("about:blank");
    ASSERT_TRUE(runUntil([&] { return topCompletions >= 1; }));
    QElapsedTimer t;
    // Goes on running the event loop for 300 ms after the blank page is complete, so that a late
    // completion of the replaced page would be counted.
    t.start();
    while (t.elapsed() < 300) QApplication::processEvents(QEventLoop::AllEvents, 10);
    // Exactly one: the navigation that was replaced does not report a completion of its own.
    EXPECT_EQ(topCompletions, 1);
    EXPECT_EQ(browser.LocationURL(), "about:blank");
}

TEST_F(BrowserTest, UnreachablePageCompletesEmptyWithAnError) {
    // A port that nothing listens on.
    market::Market closed;
    // Starting and stopping a second marketplace yields a port number that was free a moment ago
    // and is no longer served.
    int port = closed.start();
    closed.stop();
    // A failed load still completes, with an empty body and an error text. Code that waits for
    // DocumentComplete is therefore not left hanging.
    ASSERT_TRUE(load("http://127.0.0.1:" + std::to_string(port) + "/x.htm"));
    EXPECT_FALSE(browser.lastError().empty());
    EXPECT_EQ(body(), "");
}

TEST_F(BrowserTest, APageLargerThanTheBoundIsNotOpened) {
    // The text alone is as long as the bound, so the tags around it push the page over.
    market.setRawPage("/huge.htm", "<html><body>" + std::string(web::maxDocumentBytes, 'x') + "</body></html>");
    market.setRawPage("/small.htm", "<html><body>small</body></html>");
    ASSERT_TRUE(load("http://" + market.host() + "/huge.htm"));
    EXPECT_EQ(body(), "");
    EXPECT_TRUE(text::contains(browser.lastError(), "页面超过 4 MB"_gbk)) << text::toUtf8(browser.lastError());
    EXPECT_TRUE(text::contains(browser.lastError(), "/huge.htm"));
    // The refusal also ends the busy state, without which the next navigation could not be told
    // from the refused one.
    EXPECT_FALSE(browser.Busy());
    ASSERT_TRUE(load("http://" + market.host() + "/small.htm")); // the next page opens as ever
    EXPECT_EQ(body(), "small");
    // A load that succeeds clears the error of the one before.
    EXPECT_EQ(browser.lastError(), "");
}

TEST_F(BrowserTest, ViewShowsFieldsAndSubmitsWhatIsTyped) {
    web::WebView view;
    // The view is attached before the page is loaded and shows that browser's fields; it is a
    // local, so it goes before the fixture's browser does.
    view.setBrowser(&browser);
    ASSERT_TRUE(load(webpages::loginPageUrl(webpages::LoginKind::webLogin, webpages::accountSecurityPageUrl())));
    // Editors are found by the name of the form field. The cast gives null if there is no such
    // editor or it is not a line edit, and the ASSERT below stops on that.
    auto* user = qobject_cast<QLineEdit*>(view.fieldEditor("TPL_username"));
    auto* pass = qobject_cast<QLineEdit*>(view.fieldEditor("TPL_password"));
    ASSERT_TRUE(user && pass);
    EXPECT_EQ(pass->echoMode(), QLineEdit::Password);
    user->setFocus();
    user->setText("seller");
    // setText does not emit textEdited, which Qt keeps for input by the user, so the signal is
    // sent by hand to act as typing.
    emit user->textEdited("seller");
    pass->setText("secret");
    emit pass->textEdited("secret");
    int before = topCompletions;
    // Return in the password field submits the form with the typed values, without a click on its
    // button.
    emit pass->returnPressed();
    ASSERT_TRUE(completeNext(before));
    EXPECT_TRUE(text::contains(browser.LocationURL(), "account_security.htm"));
    // The editors belong to the page shown: once the login form is gone its field has no editor
    // any more, which may take further turns of the event loop.
    ASSERT_TRUE(runUntil([&] { return view.fieldEditor("TPL_username") == nullptr; }));
}

} // namespace

// A crawler over the fake marketplace in a host folder of the test's own: the browser,
// the typed login and filters, and a downloader that records its calls and answers from
// a table (default: each order written as the next row id).
#pragma once

#include "cmain.h"
#include "crawler.h"
#include "hostfixture.h"
#include "rununtil.h"
#include "market/market.h"
#include "market/shop.h"

#include "orderdb/datamd3.h"
#include "platform/settings/inifile.h"
#include "platform/text/text.h"
#include "platform/web/browser.h"
#include "platform/http/cookies.h"
#include "platform/http/fetch.h"
#include "platform/http/url.h"
#include "platform/win/app.h"
#include "platform/win/launcher.h"
#include "platform/win/msgbox.h"
#include "webpages/pages.h"


#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

class CrawlFixture : public ::testing::Test {
protected:

    void SetUp() override {
        unsetenv("http_proxy");
        unsetenv("HTTP_PROXY");
        win::ensureApplication();
        host = std::make_unique<HostFixture>();
        orderdb::hostFolder = host->folderText();
        orderdb::hostName = "Ardessa";
        ASSERT_GT(market.start(), 0);
        webpages::setAllHosts(market.host());
        webpages::setScheme("http");
        http::clearCookies();
        win::scriptAnswers({});
        win::clearShownMessages();
        win::recordLaunches(true);
        win::clearRecordedLaunches();

        browser = std::make_unique<web::WebBrowser>();
        crawler = std::make_unique<dovrel::OrderCrawler>(browser.get(), view);
        crawler->loginInputs = [this] { return login; };
        crawler->searchFilters = [this] { return filters; };
        crawler->downloaddd = [this](const std::string& n, const std::string& f, const std::string& k) {
            calls.push_back({n, f, k});
            if (onDownload) onDownload(n);
            auto it = answers.find(n);
            if (it != answers.end()) return dovrel::DownloadOutcome{it->second, {}};
            return dovrel::DownloadOutcome{"id=" + std::to_string(calls.size()), {}};
        };
        crawler->hostProgram = [] { return std::string("/opt/host/host.exe"); };
        crawler->closeWindow = [this] { ++closes; };
        login = {"seller", "secret", false, 0};
        filters.date1 = {2024, 1, 1};
        filters.date2 = {2024, 12, 31};
        filters.ddzt = 0;
    }
    void TearDown() override {
        crawler.reset();
        browser.reset();
        win::endScript();
        win::recordLaunches(false);
        market.stop();
        host.reset();
    }

    void shop(int orders, int distributionEvery = 0) {
        market.setData(market::shopWithOrders(orders, "2024-03-01", 3000000001LL, distributionEvery));
    }
    // Logs the process's cookies in, as the browser of a context-menu run already is.
    void loggedIn() { market.logIn("seller", "secret", webpages::accountSecurityPageUrl()); }
    // Presses the main button and runs until the run has finished or stands still.
    bool pressAndRun(const std::function<bool()>& until) {
        crawler->BitBtn1Click();
        return runUntil(until);
    }
    bool finished() const { return crawler->model().buttonCaption == dovrel::caption::finished(); }
    bool idle() const { return crawler->model().buttonEnabled && !browser->Busy() && !crawler->timerActive(); }
    std::vector<std::string> shownTexts() const {
        std::vector<std::string> out;
        for (const auto& m : win::shownMessages()) out.push_back(m.text);
        return out;
    }
    std::vector<std::string> calledNumbers() const {
        std::vector<std::string> out;
        for (const auto& c : calls) out.push_back(c[0]);
        return out;
    }
    // The list pages the browser asked for, as their "page" values ("1" when absent).
    std::vector<std::string> listPagesVisited() const {
        std::vector<std::string> out;
        for (const auto& r : market.requestsTo("list_sold_items.htm")) {
            if (text::contains(r.query, "lx=dr")) continue;
            std::string p = "1";
            for (const std::string& kv : text::split(r.query, '&'))
                if (text::startsWith(kv, "page=")) p = kv.substr(5);
            out.push_back(p);
        }
        return out;
    }

    std::unique_ptr<HostFixture> host;
    market::Market market;
    dovrel::CrawlBoxes view; // the window's boxes, without a window
    std::unique_ptr<web::WebBrowser> browser;
    std::unique_ptr<dovrel::OrderCrawler> crawler;
    dovrel::LoginInputs login;
    dovrel::SearchFilters filters;
    std::vector<std::vector<std::string>> calls;
    std::map<std::string, std::string> answers;
    std::function<void(const std::string&)> onDownload;
    int closes = 0;
};

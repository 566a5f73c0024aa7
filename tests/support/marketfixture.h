// A fake marketplace on a free loopback port with every page host pointed at it, a
// fresh cookie store and a suite settings file of the test's own.
#pragma once

#include "market/market.h"
#include "platform/web/cookies.h"
#include "platform/win/app.h"
#include "webpages/pages.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

class MarketFixture : public ::testing::Test {
protected:
    void SetUp() override {
        unsetenv("http_proxy"); // the loopback server is never behind a proxy
        unsetenv("HTTP_PROXY");
        win::ensureApplication();
        dir = std::filesystem::temp_directory_path() /
              ("market_fixture_" + std::to_string(::getpid()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(dir);
        setenv("DORRIT_SUITE_SETTINGS", (dir / "suite.ini").c_str(), 1);
        ASSERT_GT(market.start(), 0);
        webpages::setAllHosts(market.host());
        webpages::setScheme("http");
        market.setData(market::DataSet::sample());
        web::clearCookies();
    }
    void TearDown() override {
        market.stop();
        std::filesystem::remove_all(dir);
    }

    std::filesystem::path dir;
    market::Market market;
};

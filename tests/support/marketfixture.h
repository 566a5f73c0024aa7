// A fake marketplace on a free loopback port with every page host pointed at it, a
// fresh cookie store and the test's own drive-C folder (DriveC) with its settings.
#pragma once

#include "drivec.h"
#include "market/market.h"
#include "platform/http/cookies.h"
#include "platform/win/app.h"
#include "webpages/pages.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

class MarketFixture : public ::testing::Test {
protected:
    void SetUp() override {
        env.emplace();
        env->unset("http_proxy"); // the loopback server is never behind a proxy
        env->unset("HTTP_PROXY");
        win::ensureApplication();
        dir = env->root();
        ASSERT_GT(market.start(), 0);
        webpages::setAllHosts(market.host());
        webpages::setScheme("http");
        market.setData(market::DataSet::sample());
        http::clearCookies();
    }
    void TearDown() override {
        market.stop();
        env.reset();
    }

    std::optional<DriveC> env;
    std::filesystem::path dir;
    market::Market market;
};

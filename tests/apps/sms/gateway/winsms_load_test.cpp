// Gateway three's library is loaded on first use: a missing library fails the call with
// an error, and the next call tries again.
#include "drivec.h"

#include "apps/sms/gateway/gateway.h"
#include "gateways/gatewayhttp.h"
#include "gateways/service.h"

#include "platform/settings/inifile.h"
#include "platform/settings/paths.h"
#include "platform/text/text.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

TEST(WinsmsLoad, MissingLibraryFailsUntilItIsThere) {
    DriveC env;
    env.unset("http_proxy");
    env.unset("HTTP_PROXY");
    gateways::Service service;
    ASSERT_GT(service.start(), 0);
    service.addAccount(gateways::Gateway::winsms, {"zh01", "mm01", 3});
    settings::IniFile(paths::fromNative(env.suiteSettings()))
        .writeString(gateways::settingsSection, gateways::addressKey, service.address());

    auto folder = env.root() / "program";
    std::filesystem::create_directories(folder);
    sms::setLibraryFolder(paths::fromNative(folder) + "/");
    try {
        sms::loginzh(sms::gatewayThree(), "zh01", "mm01");
        ADD_FAILURE() << "no error";
    } catch (const sms::GatewayError& e) {
        EXPECT_TRUE(text::contains(e.what(), "libwinsms.so"));
    }
    std::filesystem::copy_file(GATEWAY_LIBRARIES "/libwinsms.so", folder / "libwinsms.so");
    auto r = sms::loginzh(sms::gatewayThree(), "zh01", "mm01");
    EXPECT_EQ(r.text, "3"_gbk + "元"_gbk);
    EXPECT_TRUE(r.balance);
    // Loaded once: the file may go, the library stays.
    std::filesystem::remove(folder / "libwinsms.so");
    EXPECT_TRUE(sms::loginzh(sms::gatewayThree(), "zh01", "mm01").balance);
}

} // namespace

// The adapter over the real client libraries, talking to the fake gateway service.
#include "drivec.h"

#include "apps/sms/gateway/gateway.h"
#include "gateways/gatewayhttp.h"
#include "gateways/service.h"

#include "platform/automation/client.h"
#include "platform/settings/inifile.h"
#include "platform/settings/paths.h"
#include "platform/text/text.h"
#include "platform/win/launcher.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

namespace {

using gateways::Gateway;
using sms::gatewayOne;
using sms::gatewayThree;
using sms::gatewayTwo;

std::string g(const char* utf8) { return text::fromUtf8(utf8); }

// Keeps its trailing slash, because the library file names are appended to it directly.
const std::string libraries = GATEWAY_LIBRARIES "/";

// Each test gets its own environment, a running service and three accounts under the same name.
// The address and timeout reach the client libraries through the suite's settings file, so SetUp
// writes them before the libraries are registered or called.
class Gateways : public ::testing::Test {
protected:
    void SetUp() override {
        env.unset("http_proxy"); // the loopback service is never behind a proxy
        env.unset("HTTP_PROXY");
        ASSERT_GT(service.start(), 0);
        settings::IniFile suite(paths::fromNative(env.suiteSettings()));
        suite.writeString(gateways::settingsSection, gateways::addressKey, service.address());
        suite.writeInteger(gateways::settingsSection, gateways::timeoutKey, 1000);
        sms::setLibraryFolder(paths::fromNative(libraries));
        // As the program's start-up does: regsvr32 for the two automation clients.
        for (const char* stem : {"ldwgsdk", "ldsdk"})
            win::launch("regsvr32", {"/s", paths::fromNative(libraries) + sms::gatewayLibraryFile(stem)});
        // 120 is a count of messages and 25.5 an amount of money: the tests expect 120条 from
        // gateways one and two and 25.5元 from gateway three.
        for (Gateway gw : {Gateway::ldwg, Gateway::ld}) service.addAccount(gw, {"zh01", "mm01", 120});
        service.addAccount(Gateway::winsms, {"zh01", "mm01", 25.5});
    }
    void TearDown() override { service.stop(); }

    // Runs f and gives back the message of the GatewayError it throws. Without one the result is
    // "no error", which matches no expected message, so a call that wrongly succeeds fails the
    // comparison. Other exceptions pass through to Google Test.
    static std::string failure(const std::function<void()>& f) {
        try {
            f();
        } catch (const sms::GatewayError& e) {
            return e.what();
        }
        return "no error";
    }

    DriveC env;
    gateways::Service service;
};

// One account goes through login, send, login again and password change, in that order. The
// password change has to come after the rest: from then on mm01 no longer opens the account, which
// the closing login checks.
TEST_F(Gateways, LoginSendAndPasswordThroughEachGateway) {
    struct Row {
        std::string gateway;
        Gateway served;
        std::string balance, afterSend;
        std::string numbers; // as the service received them
    };
    // The caller separates the numbers with commas in each case. Gateways one and two pass them on
    // joined with "|", gateway three leaves the comma.
    const std::vector<Row> rows{
        {gatewayOne(), Gateway::ldwg, g("120条"), g("118条"), "13800000001|13900000002"},
        {gatewayTwo(), Gateway::ld, g("120条"), g("118条"), "13800000001|13900000002"},
        {gatewayThree(), Gateway::winsms, g("25.5元"), g("25.3元"), "13800000001,13900000002"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(sms::getwgywm(r.gateway));
        auto login = sms::loginzh(r.gateway, "zh01", "mm01");
        EXPECT_EQ(login.text, r.balance);
        EXPECT_TRUE(login.balance);

        // getsms returns the service's raw reply; sendstr turns it into a text, and needs the
        // operation because the same code can read differently for another one.
        std::string reply = sms::getsms(r.gateway, "zh01", "mm01", "13800000001,13900000002", g("您的订单已发货"));
        EXPECT_EQ(sms::sendstr(r.gateway, reply, sms::opSend()), sms::sentText());
        auto sent = service.sent();
        ASSERT_FALSE(sent.empty());
        EXPECT_EQ(sent.back().gateway, r.served);
        EXPECT_EQ(sent.back().numbers, r.numbers);
        EXPECT_EQ(sent.back().content, g("您的订单已发货"));
        // The send went to two numbers: 120 - 2 leaves 118 messages, and 25.5 - 2 x 0.1 leaves
        // 25.3.
        EXPECT_EQ(sms::loginzh(r.gateway, "zh01", "mm01").text, r.afterSend);

        reply = sms::rpass(r.gateway, "zh01", "mm01", g("新密码1"));
        EXPECT_EQ(sms::sendstr(r.gateway, reply, sms::opPassword()), sms::sentText());
        EXPECT_EQ(service.account(r.served, "zh01")->password, g("新密码1"));

        auto wrong = sms::loginzh(r.gateway, "zh01", "mm01");
        EXPECT_FALSE(wrong.balance);
        EXPECT_TRUE(text::contains(wrong.text, "!")) << wrong.text;
    }
    // Gateway one sends an empty sendTime; gateway three gets its two further texts.
    auto log = service.requests();
    // Looks for the first request to this path that carries the named field and tells whether its
    // value is empty. False therefore means either that the field was not sent there or that it
    // had a value.
    auto withField = [&](const std::string& path, const std::string& name) {
        for (const auto& req : log)
            if (req.path == path)
                for (const auto& [k, v] : req.fields)
                    if (k == name) return v == "";
        return false;
    };
    EXPECT_TRUE(withField("/ldwg/smssend", "sendtime"));
    EXPECT_FALSE(withField("/ld/smssend", "sendtime"));
    EXPECT_TRUE(withField("/winsms/Sendsms", "extra1"));
    EXPECT_TRUE(withField("/winsms/Sendsms", "extra2"));
}

TEST_F(Gateways, ServiceCodesForEachOperation) {
    struct Row {
        std::string gateway;
        std::function<std::string()> call; // the read result of one operation
        std::string expected;
    };
    // Builds the call without making it. The inner lambda captures by value because these
    // parameters are gone by the time the row is run in the loop further down.
    auto send = [](const std::string& gw, std::string numbers, std::string content) {
        return [=] { return sms::sendstr(gw, sms::getsms(gw, "zh01", "mm01", numbers, content), sms::opSend()); };
    };
    auto login = [](const std::string& gw, std::string account, std::string password) {
        return [=] { return sms::loginzh(gw, account, password).text; };
    };
    // 71 characters of two bytes each, 142 bytes, one character above the limit of 70 that the
    // message names. The loop overwrites bytes 0-1, 2-3 and so on up to 140-141, so the length
    // stays the same.
    std::string tooLong(71 * 2, '\0');
    for (std::size_t i = 0; i < tooLong.size(); i += 2) tooLong.replace(i, 2, g("字"));
    std::vector<Row> rows;
    for (const auto& gw : {gatewayOne(), gatewayTwo()}) {
        rows.push_back({gw, login(gw, "nobody", "x"), g("用户名或者密码错误!")});
        rows.push_back({gw, login(gw, "zh01", "wrong"), g("用户名或者密码错误!")});
        rows.push_back({gw, send(gw, "12345", "hi"), g("发送号码错误!")});
        rows.push_back({gw, send(gw, "13800000001", ""), g("短信内容错误，内容为空或者超过70个字符!")});
        rows.push_back({gw, send(gw, "13800000001", tooLong), g("短信内容错误，内容为空或者超过70个字符!")});
        rows.push_back({gw, send(gw, "13800000001", g("含违禁词")), g("含有禁发关键词!")});
        rows.push_back({gw, [gw] { return sms::sendstr(gw, sms::rpass(gw, "zh01", "mm01", ""), sms::opPassword()); },
                        g("新密码输入错误!")});
    }
    const std::string gw3 = gatewayThree();
    rows.push_back({gw3, login(gw3, "nobody", "x"), g("当前用户ID错误!")});
    rows.push_back({gw3, login(gw3, "zh01", "wrong"), g("当前密码错误!")});
    rows.push_back({gw3, login(gw3, "", ""), g("参数不够或参数类型错误!")});
    rows.push_back({gw3, send(gw3, "138-0000", "hi"), g("手机号码格式不对!")});
    rows.push_back({gw3, send(gw3, "13800000001", "\xff\xff"), g("短信内容编码不对!")});
    rows.push_back({gw3, send(gw3, "13800000001", g("含违禁词")), g("短信内容含有敏感字符!")});
    rows.push_back({gw3, send(gw3, "13800000001", tooLong), g("短信内容超长!")});
    // The first number plus 100 repeats makes 101, which gateway three refuses as too many.
    std::string many = "13800000001";
    for (int i = 0; i < 100; ++i) many += ",13800000001";
    rows.push_back({gw3, send(gw3, many, "hi"), g("手机号码数量超长!")});
    for (const Row& r : rows) EXPECT_EQ(r.call(), r.expected) << sms::getwgywm(r.gateway) << " " << r.expected;
    EXPECT_TRUE(service.sent().empty());

    // Not enough balance, and a disabled account.
    service.addAccount(Gateway::ldwg, {"poor", "mm", 1});
    // Enough for one number at 0.1 but not for the two sent to below, which cost 0.2. The same
    // holds for gateway one: 1 message left, 2 needed.
    service.addAccount(Gateway::winsms, {"poor", "mm", 0.1});
    // The last value disables the account; the login below uses the right password, so only that
    // can refuse it.
    service.addAccount(Gateway::ld, {"off", "mm", 100, true});
    EXPECT_EQ(sms::sendstr(gatewayOne(), sms::getsms(gatewayOne(), "poor", "mm", "13800000001,13800000002", "hi"),
                           sms::opSend()),
              sms::balanceTooLowText());
    EXPECT_EQ(sms::sendstr(gw3, sms::getsms(gw3, "poor", "mm", "13800000001,13800000002", "hi"), sms::opSend()),
              sms::balanceTooLowText());
    EXPECT_EQ(sms::loginzh(gatewayTwo(), "off", "mm").text, g("当前账号被停用!"));
}

TEST_F(Gateways, AnyCodeTheServiceIsToldToAnswer) {
    // Every code reaches the adapter through each library and each operation unchanged.
    const std::vector<std::string> sdkCodes{"1|", "2|", "3|75", "4|", "5|", "6|", "7|", "8|", "9|", "\x10"};
    for (const auto& gw : {gatewayOne(), gatewayTwo()})
        for (const auto& code : sdkCodes) {
            // The service now gives this answer to each request, whatever it asks, until it is
            // told otherwise.
            service.answerWith(code);
            SCOPED_TRACE(code);
            // The expected text comes from sendstr itself, so this line checks only that the login
            // hands the code on intact. The wording of each code is checked in the reply tests.
            EXPECT_EQ(sms::loginzh(gw, "zh01", "mm01").text, sms::sendstr(gw, code, sms::opBalance()));
            EXPECT_EQ(sms::getsms(gw, "zh01", "mm01", "13800000001", "hi"), code);
            EXPECT_EQ(sms::rpass(gw, "zh01", "mm01", "n"), code);
        }
    const std::vector<std::string> threeCodes{"000", "-01", "-02", "-03", "-04", "-05", "-06",
                                              "-07", "-08", "-09", "-10", "-11", "-12", "1000"};
    for (const auto& code : threeCodes) {
        service.answerWith(code);
        SCOPED_TRACE(code);
        EXPECT_EQ(sms::loginzh(gatewayThree(), "zh01", "mm01").text, sms::sendstr(gatewayThree(), code, sms::opBalance()));
        EXPECT_EQ(sms::getsms(gatewayThree(), "zh01", "mm01", "13800000001", "hi"), code);
        EXPECT_EQ(sms::rpass(gatewayThree(), "zh01", "mm01", "n"), code);
    }
    service.answerWith("1000");
    EXPECT_TRUE(sms::loginzh(gatewayThree(), "zh01", "mm01").balance);
    service.answerWith("3|0");
    EXPECT_EQ(sms::loginzh(gatewayOne(), "zh01", "mm01").text, g("0条"));
}

// A reply longer than the libraries read (a gateway that appends pages of detail) is
// still the answer its leading code gives: the message went out, so it is not failed
// and sent again.
TEST_F(Gateways, AReplyLongerThanTheBoundReadsByItsLeadingCode) {
    std::string lines; // further lines that hold other codes
    while (lines.size() < (3u << 20)) lines += "\r\n1|-01 detail detail detail";
    const std::string oneLine(3u << 20, 'x');
    const struct {
        std::string gateway, code, tail;
    } cases[] = {{gatewayOne(), "7|", lines}, {gatewayTwo(), "7|", oneLine}, {gatewayThree(), "000", lines},
                 {gatewayThree(), "000", oneLine}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code + c.tail.substr(0, 3));
        service.answerWith(c.code + c.tail);
        std::string reply;
        EXPECT_EQ(failure([&] { reply = sms::getsms(c.gateway, "zh01", "mm01", "13800000001", "hi"); }), "no error");
        EXPECT_EQ(reply.substr(0, c.code.size()), c.code);
        EXPECT_EQ(sms::sendstr(c.gateway, reply, sms::opSend()), sms::sentText());
    }
}

TEST_F(Gateways, GarbageAndErrorPagesFailTheLoginAsReceived) {
    service.sendGarbage();
    for (const auto& gw : sms::gatewayNames()) {
        auto r = sms::loginzh(gw, "zh01", "mm01");
        EXPECT_FALSE(r.balance);
        EXPECT_EQ(r.text, gateways::Service::garbage());
        std::string reply = sms::getsms(gw, "zh01", "mm01", "13800000001", "hi");
        EXPECT_NE(sms::sendstr(gw, reply, sms::opSend()), sms::sentText());
    }
    service.answerWith("");
    EXPECT_FALSE(sms::loginzh(gatewayOne(), "zh01", "mm01").balance);
    EXPECT_FALSE(sms::loginzh(gatewayThree(), "zh01", "mm01").balance);
    EXPECT_TRUE(service.sent().empty());
}

TEST_F(Gateways, HangingServiceTimesOut) {
    service.hang();
    // Gateways one and two report the timeout by throwing, so the reason is read from the
    // exception.
    for (const auto& gw : {gatewayOne(), gatewayTwo()})
        EXPECT_EQ(failure([&] { sms::getsms(gw, "zh01", "mm01", "13800000001", "hi"); }), g("短信网关无应答（超时）"));
    // Gateway three answers its caller with the reason, which reads as no balance.
    auto r = sms::loginzh(gatewayThree(), "zh01", "mm01");
    EXPECT_FALSE(r.balance);
    EXPECT_EQ(r.text, g("短信网关无应答（超时）"));
    service.answerNormally();
    EXPECT_TRUE(sms::loginzh(gatewayOne(), "zh01", "mm01").balance);

    // A service that is not there at all.
    service.stop();
    // With nothing listening the message is another one than for the timeout. TearDown stops the
    // service a second time, after this test has already done so.
    EXPECT_EQ(failure([&] { sms::loginzh(gatewayTwo(), "zh01", "mm01"); }), g("连接短信网关失败"));
    EXPECT_EQ(sms::loginzh(gatewayThree(), "zh01", "mm01").text, g("连接短信网关失败"));
}

TEST_F(Gateways, UnregisteredOrUnknownGateways) {
    // Removes the registration of gateway two's client alone. Its login then fails naming the
    // ProgID ld.sdk, while gateway one still works; the next SetUp registers both again.
    win::launch("regsvr32", {"/u", "/s", paths::fromNative(libraries) + sms::gatewayLibraryFile("ldsdk")});
    EXPECT_TRUE(text::contains(failure([] { sms::loginzh(gatewayTwo(), "zh01", "mm01"); }), "ld.sdk"));
    EXPECT_TRUE(sms::loginzh(gatewayOne(), "zh01", "mm01").balance);

    // The login above left requests in the log. Clearing it lets the last check prove that an
    // unknown gateway name sends nothing.
    service.clearLog();
    auto none = sms::loginzh(g("服务器四"), "zh01", "mm01");
    EXPECT_EQ(none.text, "");
    EXPECT_FALSE(none.balance);
    EXPECT_EQ(sms::getsms(g("服务器四"), "zh01", "mm01", "13800000001", "hi"), "");
    EXPECT_EQ(sms::rpass(g("服务器四"), "zh01", "mm01", "x"), "");
    EXPECT_TRUE(service.requests().empty());
}

TEST_F(Gateways, DefaultGatewayFallsBackToTheFirstPresent) {
    EXPECT_EQ(sms::defaultGateway(gatewayTwo()), gatewayTwo());
    EXPECT_EQ(sms::defaultGateway(g("服务器九")), gatewayOne());
    EXPECT_EQ(sms::defaultGateway(""), gatewayOne());
    // A folder that holds only gateway three's library, so the fallback has to pass over gateways
    // one and two.
    auto folder = env.root() / "program";
    std::filesystem::create_directories(folder);
    std::filesystem::copy_file(libraries + "libwinsms.so", folder / "libwinsms.so");
    sms::setLibraryFolder(paths::fromNative(folder) + "/");
    EXPECT_EQ(sms::defaultGateway(g("服务器九")), gatewayThree());
    sms::setLibraryFolder(paths::fromNative(libraries));
}

} // namespace

/*
 * Checks how the adapter turns a gateway's raw reply into a text, without starting a service. The
 * same reply goes through readReply, which also tells whether it is a balance, and through
 * sendstr, which gives only the text; the operation passed along can change the reading. Tables of
 * replies and expected texts drive the checks, for gateways one and two together and for gateway
 * three apart, since their codes differ. The rest covers replies that match no code, the
 * conversion from code page 1252 to UTF-8 and the table of gateway names.
 */
#include "apps/sms/gateway/gateway.h"

#include "platform/text/text.h"

#include <gtest/gtest.h>

namespace {

using sms::gatewayOne;
using sms::gatewayThree;
using sms::gatewayTwo;

struct Case {
    std::string reply;
    std::string balance;  // the reading for "查询余额" (the same for "发送短信")
    std::string password; // the reading for "修改密码"
    bool isBalance = false;
};

std::string g(const char* utf8) { return text::fromUtf8(utf8); }

TEST(GatewayReply, EveryCodeOfGatewaysOneAndTwo) {
    // The operation matters for four replies: 4| and 5| mean something else after a password
    // change, and an empty or blank reply reads as sent there but stays as it is otherwise. A
    // balance keeps what follows the bar, so 3|120 gives 120条.
    const std::vector<Case> cases{
        {"1|", g("用户名或者密码错误!"), g("用户名或者密码错误!")},
        {"2|", g("当前账号被停用!"), g("当前账号被停用!")},
        {"3|120", g("120条"), g("120条"), true},
        {"3|0", g("0条"), g("0条"), true},
        {"4|", g("当前账号余额不足!"), g("新密码输入错误!")},
        {"5|", g("发送号码错误!"), g("发送成功!")},
        {"6|", g("短信内容错误，内容为空或者超过70个字符!"), g("短信内容错误，内容为空或者超过70个字符!")},
        {"7|", g("发送成功!"), g("发送成功!")},
        {"\x10", g("发送成功!"), g("发送成功!")},
        {"8|", g("发送号码数超过三万个!"), g("发送号码数超过三万个!")},
        {"9|", g("含有禁发关键词!"), g("含有禁发关键词!")},
        {g("3｜45"), g("45条"), g("45条"), true}, // the full-width bar reads as "|"
        {"21|", g("用户名或者密码错误!"), g("用户名或者密码错误!")}, // "1|" after another digit
        {"3|7|", g("发送成功!"), g("发送成功!")},                     // the last match wins
        {"", "", g("发送成功!")},
        {"  ", "  ", g("发送成功!")},
    };
    for (const auto& gateway : {gatewayOne(), gatewayTwo()})
        for (const Case& c : cases) {
            SCOPED_TRACE(c.reply);
            auto b = sms::readReply(gateway, c.reply, sms::opBalance());
            EXPECT_EQ(b.text, c.balance);
            EXPECT_EQ(b.balance, c.isBalance);
            EXPECT_EQ(sms::sendstr(gateway, c.reply, sms::opSend()), c.balance);
            EXPECT_EQ(sms::sendstr(gateway, c.reply, sms::opPassword()), c.password);
        }
}

TEST(GatewayReply, EveryCodeOfGatewayThree) {
    const std::vector<std::pair<std::string, const char*>> codes{
        {"000", "发送成功!"},         {"-01", "当前账号余额不足!"},     {"-02", "当前用户ID错误!"},
        {"-03", "当前密码错误!"},     {"-04", "参数不够或参数类型错误!"}, {"-05", "手机号码格式不对!"},
        {"-06", "短信内容编码不对!"}, {"-07", "短信内容含有敏感字符!"}, {"-08", "无接收数据!"},
        {"-09", "系统维护中!"},       {"-10", "手机号码数量超长!"},     {"-11", "短信内容超长!"},
        {"-12", "其它错误!"},
    };
    for (const auto& [reply, utf8] : codes) {
        SCOPED_TRACE(reply);
        for (const auto& op : {sms::opSend(), sms::opPassword()})
            EXPECT_EQ(sms::sendstr(gatewayThree(), reply, op), g(utf8));
        if (reply != "000") { // "000" alone is a plain number: a balance (below)
            auto b = sms::readReply(gatewayThree(), reply, sms::opBalance());
            EXPECT_EQ(b.text, g(utf8));
            EXPECT_FALSE(b.balance);
        }
    }
    // Balances are plain numbers, whatever digits they hold.
    for (const std::string balance : {"0", "25.5", "1000", "1000.00", "12"}) {
        // The line break a reply may end with is dropped before the unit is added: 25.5 followed
        // by CR LF gives 25.5元.
        auto b = sms::readReply(gatewayThree(), balance + "\r\n", sms::opBalance());
        EXPECT_EQ(b.text, balance + g("元"));
        EXPECT_TRUE(b.balance);
    }
    // Not a balance: a sign, two dots, letters, nothing.
    for (const std::string reply : {"-5", "1.2.3", "12a", ".5", ""}) {
        auto b = sms::readReply(gatewayThree(), reply, sms::opBalance());
        EXPECT_FALSE(b.balance) << reply;
    }
    // The same 1000 that is a balance above reads as sent here, because it contains 000 and the
    // operation is a send.
    EXPECT_EQ(sms::sendstr(gatewayThree(), "1000", sms::opSend()), g("发送成功!"));
}

TEST(GatewayReply, UnrecognisedRepliesReadAsReceived) {
    const std::string page = g("<html>服务器错误</html>");
    for (const auto& gateway : sms::gatewayNames()) {
        auto r = sms::readReply(gateway, page, sms::opBalance());
        EXPECT_EQ(r.text, page);
        EXPECT_FALSE(r.recognised);
        EXPECT_FALSE(r.balance);
        EXPECT_EQ(sms::sendstr(gateway, page, sms::opSend()), page);
        EXPECT_FALSE(sms::readReply(gateway, "", sms::opBalance()).balance);
    }
    // Gateway one's balance keeps its text as sent.
    EXPECT_EQ(sms::sendstr(gatewayOne(), g("3|余额九十"), sms::opBalance()), g("余额九十条"));
    // A name outside the table: the reply itself, never a balance.
    auto other = sms::readReply(g("服务器四"), "3|120", sms::opBalance());
    EXPECT_EQ(other.text, "3|120");
    EXPECT_FALSE(other.balance);
}

TEST(GatewayReply, Cp1252ToUtf8) {
    EXPECT_EQ(sms::cp1252ToUtf8("abc"), "abc");
    EXPECT_EQ(sms::cp1252ToUtf8("\x80"), "\xE2\x82\xAC");
    EXPECT_EQ(sms::cp1252ToUtf8("\xE9"), "\xC3\xA9");
    // Code page 1252 leaves these five bytes undefined. They become the control characters of the
    // same value, so 0x81 gives C2 81.
    for (unsigned char b : {0x81, 0x8D, 0x8F, 0x90, 0x9D})
        EXPECT_EQ(sms::cp1252ToUtf8(std::string(1, char(b))), std::string("\xC2") + char(b));
    EXPECT_EQ(sms::cp1252ToUtf8("\x9F"), "\xC5\xB8");
    EXPECT_EQ(sms::cp1252ToUtf8("\xFF"), "\xC3\xBF");
    // The length is given because a plain literal would end at the NUL; the byte has to survive
    // the conversion.
    EXPECT_EQ(sms::cp1252ToUtf8(std::string("\0a", 2)), std::string("\0a", 2));
    // 0x80 is the euro sign, three bytes in UTF-8, so four of them make 12.
    EXPECT_EQ(sms::cp1252ToUtf8(std::string(4, '\x80')).size(), 12u);
}

TEST(GatewayReply, GatewayTable) {
    EXPECT_EQ(sms::getwgywm(gatewayOne()), "ldwgsdk");
    EXPECT_EQ(sms::getwgywm(gatewayTwo()), "ldsdk");
    EXPECT_EQ(sms::getwgywm(gatewayThree()), "winsms");
    EXPECT_EQ(sms::getwgywm(g("服务器四")), "");
    EXPECT_EQ(sms::getwgywm(""), "");
    EXPECT_EQ(sms::gatewayLibraryFile("winsms"), "libwinsms.so");
    EXPECT_EQ(sms::gatewayProgId(gatewayTwo()), "ld.sdk");
    EXPECT_EQ(sms::gatewayProgId(gatewayThree()), "");
}

} // namespace

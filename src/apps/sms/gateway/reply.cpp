/*
 * Turns the gateways' raw replies into one result text and holds the tables of names, file stems
 * and ProgIDs that the calls are made with. A reply is normalised, converted to UTF-8 byte by byte
 * and searched for the codes of its gateway; the operation decides between meanings where a code
 * has two. The tests run one after another without stopping, so with several matches the last one
 * wins, and their order is part of the behaviour.
 */
#include "gateway.h"

#include "platform/text/text.h"

namespace sms {

const std::string& gatewayOne() { return "服务器一"_gbk; }
const std::string& gatewayTwo() { return "服务器二"_gbk; }
const std::string& gatewayThree() { return "服务器三"_gbk; }
const std::vector<std::string>& gatewayNames() {
    static const std::vector<std::string> names{gatewayOne(), gatewayTwo(), gatewayThree()};
    return names;
}

const std::string& opBalance() { return "查询余额"_gbk; }
const std::string& opSend() { return "发送短信"_gbk; }
const std::string& opPassword() { return "修改密码"_gbk; }
const std::string& sentText() { return "发送成功!"_gbk; }
const std::string& balanceTooLowText() { return "当前账号余额不足!"_gbk; }

std::string getwgywm(std::string_view gateway) {
    if (gateway == gatewayOne()) return "ldwgsdk";
    if (gateway == gatewayTwo()) return "ldsdk";
    if (gateway == gatewayThree()) return "winsms";
    return {};
}

// The stem "ldsdk" gives "libldsdk.so". An empty stem stays empty rather than becoming "lib.so".
std::string gatewayLibraryFile(std::string_view stem) {
    return stem.empty() ? std::string() : "lib" + std::string(stem) + ".so";
}

std::string gatewayProgId(std::string_view gateway) {
    if (gateway == gatewayOne()) return "ldwg.sdk";
    if (gateway == gatewayTwo()) return "ld.sdk";
    return {};
}

std::string cp1252ToUtf8(std::string_view bytes) {
    // Code points of 0x80..0x9F; the undefined five keep their own value.
    static constexpr char16_t high[32] = {
        0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
        0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
        0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
    std::string out;
    // Three bytes is the longest form a character can take here, since every code point in the
    // table lies below 0x10000.
    out.reserve(bytes.size() * 3);
    for (unsigned char b : bytes) {
        // Byte 0x80 maps to 0x20AC and is written as the three bytes E2 82 AC; byte 0xE9 keeps its
        // value and is written as C3 A9.
        unsigned cp = b >= 0x80 && b <= 0x9F ? unsigned(high[b - 0x80]) : unsigned(b);
        if (cp < 0x80) {
            out += char(cp);
        } else if (cp < 0x800) {
            out += char(0xC0 | (cp >> 6));
            out += char(0x80 | (cp & 0x3F));
        } else {
            out += char(0xE0 | (cp >> 12));
            out += char(0x80 | ((cp >> 6) & 0x3F));
            out += char(0x80 | (cp & 0x3F));
        }
    }
    return out;
}

namespace {

// successReplies: further raw replies that count as a sent message.
const std::string successReplies = "\x10";

// A balance in money as gateway three gives it: digits with an optional fraction.
bool plainNumber(std::string_view s) {
    // Accepts "25" and "25.5", but not "1.2.3", ".5", "5." or "-01". The digit count is tested
    // first in the return, which keeps front() and back() from being called on an empty text.
    std::size_t digits = 0, dots = 0;
    for (char c : s) {
        if (c >= '0' && c <= '9') ++digits;
        else if (c == '.' && ++dots == 1) continue;
        else return false;
    }
    return digits > 0 && s.front() != '.' && s.back() != '.';
}

struct Rule {
    const char* code;
    const char* utf8;
};

} // namespace

// The codes are tested on the converted text T as the gateways' replies were always
// read; the texts a result takes from the reply come from the reply itself, so that a
// balance or an unknown answer reads as it was received.
GatewayResult readReply(std::string_view gateway, std::string_view reply, std::string_view operation) {
    // The full-width bar is replaced while the text is still GBK, because the conversion below
    // treats each byte as a character of its own and would split it.
    std::string barred = text::replaceAll(reply, "｜"_gbk, "|");
    std::string t = cp1252ToUtf8(barred);
    GatewayResult r;
    // Each match overwrites all three fields. A later code without the balance flag therefore also
    // takes back a balance set by an earlier one.
    auto set = [&](std::string value, bool balance = false) {
        r.text = std::move(value);
        r.recognised = true;
        r.balance = balance;
    };
    auto has = [&](std::string_view code) { return text::contains(t, code); };

    if (gateway == gatewayOne() || gateway == gatewayTwo()) {
        if (has("1|")) set("用户名或者密码错误!"_gbk);
        if (has("2|")) set("当前账号被停用!"_gbk);
        // "3|120" becomes "120条" and is marked as a balance, which is what makes a login succeed.
        // The number is cut from the reply's own bytes, not from the converted text.
        if (has("3|")) {
            std::size_t bar = text::findChar(barred, "|");
            set(barred.substr(bar + 1) + "条"_gbk, true);
        }
        // Codes 4 and 5 depend on the operation: for a balance or a send they report low balance
        // and a wrong number, for a password change a bad new password and success. A blank reply
        // also counts as success for a password change, and only there.
        if (operation != opPassword()) {
            if (has("4|")) set(balanceTooLowText());
            if (has("5|")) set("发送号码错误!"_gbk);
        } else {
            if (has("4|")) set("新密码输入错误!"_gbk);
            if (has("5|")) set(sentText());
            if (text::trim(t).empty()) set(sentText());
        }
        if (has("6|")) set("短信内容错误，内容为空或者超过70个字符!"_gbk);
        if (has("7|")) set(sentText());
        // The list goes through the same conversion as the reply, so that both sides are compared
        // in the same form.
        if (text::inCommaList(t, cp1252ToUtf8(successReplies))) set(sentText());
        if (has("8|")) set("发送号码数超过三万个!"_gbk);
        if (has("9|")) set("含有禁发关键词!"_gbk);
    } else if (gateway == gatewayThree()) {
        // A plain number answers the balance query: the balance in money.
        if (operation == opBalance() && plainNumber(text::trim(barred))) {
            set(text::trim(barred) + "元"_gbk, true);
        } else {
            static const Rule rules[] = {
                {"000", "发送成功!"},         {"-01", "当前账号余额不足!"},     {"-02", "当前用户ID错误!"},
                {"-03", "当前密码错误!"},     {"-04", "参数不够或参数类型错误!"}, {"-05", "手机号码格式不对!"},
                {"-06", "短信内容编码不对!"}, {"-07", "短信内容含有敏感字符!"}, {"-08", "无接收数据!"},
                {"-09", "系统维护中!"},       {"-10", "手机号码数量超长!"},     {"-11", "短信内容超长!"},
                {"-12", "其它错误!"},
            };
            // A code may stand anywhere in the reply. The texts are held as UTF-8 and converted to
            // GBK only on a match, as results are GBK.
            for (const Rule& rule : rules)
                if (has(rule.code)) set(text::fromUtf8(rule.utf8));
        }
    }
    // Takes the untouched reply, so full-width bars survive in it. A gateway name outside the
    // table ends here too.
    if (!r.recognised) r.text = std::string(reply);
    return r;
}

std::string sendstr(std::string_view gateway, std::string_view reply, std::string_view operation) {
    return readReply(gateway, reply, operation).text;
}

} // namespace sms

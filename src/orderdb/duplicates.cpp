// The lookups that merge marketplace orders into order rows, and what "printed" means.
#include "datamd3.h"

#include "platform/settings/inifile.h"
#include "platform/text/text.h"

namespace orderdb {

std::string printedFilter(long long wdydy, bool printed) {
    switch (wdydy) {
    case 0: return printed ? "(是否打印<>false)"_gbk : "(是否打印=false)"_gbk;
    case 1: return printed ? "(清单是否打印<>false)"_gbk : "(清单是否打印=false)"_gbk;
    case 2:
        return printed ? "(是否打印<>false and 清单是否打印<>false)"_gbk
                       : "(是否打印=false or 清单是否打印=false)"_gbk;
    default: return {};
    }
}

std::string printedOrder(long long wdydy) {
    switch (wdydy) {
    case 0: return "是否打印 desc"_gbk;
    case 1: return "清单是否打印 desc"_gbk;
    case 2: return "是否打印 desc,清单是否打印 desc"_gbk;
    default: return {};
    }
}

bool isPrinted(long long wdydy, bool waybillPrinted, bool listPrinted) {
    switch (wdydy) {
    case 1: return listPrinted;
    case 2: return waybillPrinted && listPrinted;
    default: return waybillPrinted;
    }
}

namespace {
// An unknown print setting reads as the default one: the waybill's flag.
long long printSetting(const settings::IniFile& ini) {
    long long w = ini.readInteger("system", "wdydy", 0);
    return w >= 0 && w <= 2 ? w : 0;
}

// The condition on 昵称 and its parameters: none for an empty nick.
std::string nickCondition(std::string_view nick, std::vector<db::Value>& params) {
    if (nick.empty()) return {};
    params.emplace_back(std::string(nick));
    return " and (昵称=? or 昵称='')"_gbk;
}
} // namespace

long long TDataModule3::sfcz(std::string_view address, std::string_view nick, std::string_view) {
    if (address.empty()) return 0;
    try {
        std::optional<settings::IniFile> own;
        const settings::IniFile& ini = hostSettings(own);
        const long long wdydy = printSetting(ini);
        const long long days = ini.readInteger("system", "zjxskd", 7);
        std::vector<db::Value> params{std::string(address)};
        std::string sql = "select top 1 id from shou where 原始地址=?"_gbk + nickCondition(nick, params);
        params.emplace_back(text::today().addDays(int(-days)));
        sql += " and (" + printedFilter(wdydy, false) + " or (日期>? and "_gbk + printedFilter(wdydy, true) +
               ")) order by " + printedOrder(wdydy) + ",id desc";
        db::Query q(&ADOConnection1);
        q.setSql(sql, params);
        q.open();
        return q.eof() ? 0 : q.integer("id");
    } catch (const std::exception&) {
        return 0;
    }
}

bool TDataModule3::sfcz_dd(std::string_view address, std::string_view nick, std::string_view orderNumber) {
    try {
        std::optional<settings::IniFile> own;
        const settings::IniFile& ini = hostSettings(own);
        const long long days = ini.readInteger("system", "zjxskd", 3);
        std::vector<db::Value> params{std::string(address)};
        std::string sql = "select top 1 物流订单号 from shou where 原始地址=?"_gbk + nickCondition(nick, params);
        params.emplace_back(text::today().addDays(int(-days)));
        sql += " and 日期>? and 是否打印"_gbk;
        db::Query q(&ADOConnection1);
        q.setSql(sql, params);
        q.open();
        // The order must be a whole entry of the row's list: "12" is not listed in "123".
        return !q.eof() && text::inCommaList(orderNumber, q.str("物流订单号"_gbk));
    } catch (const std::exception&) {
        return false;
    }
}

long long TDataModule3::cfhp(long long orderRowId, std::string_view orderNumber) {
    if (orderRowId == 0) return 0;
    try {
        db::Query q(&ADOConnection1);
        q.setSql("select top 1 id from item where 物流订单号=? and conno=?"_gbk,
                 {std::string(orderNumber), orderRowId});
        q.open();
        return q.eof() ? 0 : q.integer("id");
    } catch (const std::exception&) {
        return 0;
    }
}

} // namespace orderdb

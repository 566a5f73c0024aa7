// The lookups that merge marketplace orders into order rows, and what "printed" means.
#include "datamd3.h"

#include "platform/settings/inifile.h"
#include "platform/text/text.h"

#include <optional>

namespace orderdb {

// Case 2 calls an order printed when both flags are set, so its unprinted form joins with "or":
// one missing flag is enough. A setting outside 0 to 2 gives an empty text that would break the
// SQL around it, so sfcz passes the setting through printSetting first.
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

// The same meaning of the setting for a row already read: with 2, a printed waybill and an
// unprinted list count as not printed.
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

// The nicks a lookup asks for, one index step each: the buyer's and none (a row without
// nick belongs to any buyer); an empty nick asks for every row of the address (nullopt).
std::vector<std::optional<std::string>> nickSteps(std::string_view nick) {
    if (nick.empty()) return {std::nullopt};
    return {std::string(), std::string(nick)};
}

// The address and nick condition of one step and its parameters.
const std::string& nickCondition(const std::optional<std::string>& nick, std::string_view address,
                                 std::vector<db::Value>& params) {
    params.emplace_back(std::string(address));
    if (!nick) return "原始地址=?"_gbk;
    params.emplace_back(*nick);
    return "原始地址=? and 昵称=?"_gbk;
}

// The statement of a lookup over the nick's steps and its parameters: each step's address
// and nick condition, then the date since days ago. The statement depends on the number of
// steps alone: built (by step, which adds one step's text) once into built[steps - 1].
template <typename Step>
const std::string& stepsStatement(std::string (&built)[2], std::string_view nick, std::string_view address,
                                  long long days, std::vector<db::Value>& params, const Step& step) {
    const std::vector<std::optional<std::string>> steps = nickSteps(nick);
    std::string& cached = built[steps.size() - 1];
    const bool build = cached.empty();
    std::string sql;
    const db::Value since(text::today().addDays(int(-days)));
    for (const auto& s : steps) {
        const std::string& condition = nickCondition(s, address, params);
        params.push_back(since);
        if (build) step(sql, condition);
    }
    if (build) cached = std::move(sql);
    return cached;
}

// The print flags a lookup orders by, as printedOrder(wdydy) names them (each descending).
std::vector<std::string> printedOrderColumns(long long wdydy) {
    switch (wdydy) {
    case 1: return {"清单是否打印"_gbk};
    case 2: return {"是否打印"_gbk, "清单是否打印"_gbk};
    default: return {"是否打印"_gbk};
    }
}
} // namespace

long long TDataModule3::sfcz(std::string_view address, std::string_view nick, std::string_view) {
    if (address.empty()) return 0;
    try {
        std::optional<settings::IniFile> own;
        const settings::IniFile& ini = hostSettings(own);
        const long long wdydy = printSetting(ini);
        const long long days = ini.readInteger("system", "zjxskd", 7);
        const std::vector<std::string> order = printedOrderColumns(wdydy);
        // The rows of every step in one statement, and of all of them the first by "order
        // by printedOrder, id desc": the candidates are few, and no sort is needed to rank them.
        // The statement depends on the print setting and the number of steps alone: it is
        // built once for each.
        static thread_local std::string built[3][2];
        std::vector<db::Value> params;
        const std::string& sql = stepsStatement(built[wdydy], nick, address, days, params,
                                                [&](std::string& sql, const std::string& condition) {
            sql += sql.empty() ? "select id" : " union all select id";
            for (const std::string& c : order) sql += "," + c;
            sql += " from shou where " + condition;
            sql += " and (" + printedFilter(wdydy, false) + " or (日期>? and "_gbk + printedFilter(wdydy, true) + "))";
        });
        db::Query q(&ADOConnection1);
        q.setSql(sql, std::move(params));
        q.open();
        long long best = 0;
        std::vector<db::Value> bestKey;
        for (q.first(); !q.eof(); q.next()) {
            std::vector<db::Value> key;
            for (const std::string& c : order) key.push_back(q.value(c));
            const long long id = q.integer("id");
            int c = 0;
            for (std::size_t k = 0; c == 0 && k < key.size() && best; ++k) c = db::compareStored(key[k], bestKey[k]);
            if (!best || c > 0 || (c == 0 && id > best)) {
                best = id;
                bestKey = std::move(key);
            }
        }
        return best;
    } catch (const std::exception&) {
        return 0;
    }
}

bool TDataModule3::sfcz_dd(std::string_view address, std::string_view nick, std::string_view orderNumber) {
    try {
        std::optional<settings::IniFile> own;
        const settings::IniFile& ini = hostSettings(own);
        const long long days = ini.readInteger("system", "zjxskd", 3);
        // The first row found, the rows without nick looked at before the buyer's.
        static thread_local std::string built[2];
        std::vector<db::Value> params;
        const std::string& sql = stepsStatement(built, nick, address, days, params,
                                                [](std::string& sql, const std::string& condition) {
            sql += sql.empty() ? "select 物流订单号 from shou where "_gbk : " union all select 物流订单号 from shou where "_gbk;
            sql += condition + " and 日期>? and 是否打印"_gbk;
        });
        db::Query q(&ADOConnection1);
        q.setSql(sql, std::move(params));
        q.open();
        // The order must be a whole entry of the row's list: "12" is not listed in "123".
        return !q.eof() && text::inCommaList(orderNumber, q.str("物流订单号"_gbk));
    } catch (const std::exception&) {
        return false;
    }
}

// Looks for an item row under orderRowId whose number equals orderNumber as a whole, so "123" does
// not find "123-1". A row id of 0, which is what sfcz returns without a match, finds nothing.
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

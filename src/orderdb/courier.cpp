/*
 * Chooses a courier for an order row by running a chain of rules that turn the order's texts, the
 * settings and a candidate set into a new set. assignCourierType reads the chain from the
 * settings, feeds the output of one rule to the next as its candidates, and lets the seller's
 * courier list pick one name from what is left. An empty output is a set as well: the area,
 * province, keyword and flag rules then return empty at once. Nothing is kept between calls.
 */
#include "courier.h"

#include "platform/db/db.h"
#include "platform/settings/inifile.h"
#include "platform/text/text.h"

#include <vector>

namespace orderdb {
namespace {

const std::string all = "all";

std::string courierList(const settings::IniFile& ini) {
    // [wuliu] report serves as the default of [system] report.
    return ini.readString("system", "report", ini.readString("wuliu", "report", ""));
}

// The entries of a list that a "," follows; with lenient, a list without any "," is
// read as one entry.
std::vector<std::string> entries(std::string_view list, bool lenient) {
    // "A,B," gives A and B, while "A,B" gives A alone; a bare "A" counts only with lenient.
    if (lenient && !text::contains(list, ",")) return list.empty() ? std::vector<std::string>{} : std::vector<std::string>{std::string(list)};
    return text::takenEntries(list);
}

// The list walked by a rule: the candidate set, or the courier list for "all".
std::vector<std::string> walked(std::string_view candidates, const settings::IniFile& ini, bool lenient) {
    if (candidates == all) return entries(courierList(ini), lenient);
    // A candidate set carries no closing comma, and without one its last name would be dropped:
    // "A,B" is walked as "A,B,".
    return entries(std::string(candidates) + ",", lenient);
}

std::string join(const std::vector<std::string>& names) {
    std::string out;
    for (const auto& n : names) out += (out.empty() ? "" : ",") + n;
    return out;
}

bool allowed(std::string_view output, std::string_view candidates) {
    return candidates == all || text::inCommaList(output, candidates);
}

} // namespace

std::string courierByArea(std::string_view province, std::string_view city, std::string_view district,
                          std::string_view orderStatus, db::Connection& area, const settings::IniFile& ini,
                          std::string_view candidates) {
    if ((province.empty() && city.empty() && district.empty()) || candidates.empty()) return {};
    db::Query q(&area);
    q.setSql("select * from psqh where 省份=? and 城市=? and 地区=?"_gbk,
             {std::string(province), std::string(city), std::string(district)});
    q.open();
    const std::string report = courierList(ini);
    const std::string allowedList = candidates == all ? report : std::string(candidates) + ",";
    // Both lists grow in table order and may name a courier twice; they serve for membership tests
    // alone, and the order of the result comes from report below.
    std::string matched, whole;
    for (q.first(); !q.eof(); q.next()) {
        std::string courier = q.str("快递公司"_gbk);
        if (!text::inCommaList(courier, allowedList)) continue;
        matched += courier + ",";
        std::string range = q.str("派送范围"_gbk);
        if (text::contains(range, "全境"_gbk) || text::contains(range, "全区"_gbk)) whole += courier + ",";
    }
    if (matched.empty()) return {};
    const bool cod = orderStatus == "货到付款的订单"_gbk;
    // Couriers serving the whole area push out the others when the setting is on and there is at
    // least one. Report "A,B,C,", matched "C,A," and whole "C," give "C" with the setting and
    // "A,C" without.
    const bool preferWhole = ini.readBool("system", "getwltokdlx_qj", false) && !whole.empty();
    std::vector<std::string> out;
    for (const auto& courier : text::takenEntries(report)) {
        // Cash on delivery needs the courier's own _hdfk switch; an unset one rules the courier
        // out.
        if (cod && !ini.readBool("wuliu", courier + "_hdfk", false)) continue;
        if (text::inCommaList(courier, preferWhole ? whole : matched)) out.push_back(courier);
    }
    return join(out);
}

std::string courierByProvince(std::string_view province, const settings::IniFile& ini, std::string_view candidates) {
    if (province.empty() || candidates.empty()) return {};
    std::vector<std::string> out;
    // A courier passes when its own _wlgosf list names the province; the result keeps the order of
    // the list walked.
    for (const auto& courier : walked(candidates, ini, true))
        if (text::inCommaList(province, ini.readString("wuliu", courier + "_wlgosf", ""))) out.push_back(courier);
    return join(out);
}

std::string courierByGoodsKeyword(std::string_view goodsTitle, long long kinds, const settings::IniFile& ini,
                                  std::string_view candidates) {
    if (goodsTitle.empty() || candidates.empty()) return {};
    std::string keyword = ini.readString("system", "gethptokdlx_str", "");
    std::string courier = ini.readString("system", "gethptokdlx_kdname", "");
    std::string out;
    if (!keyword.empty() && !courier.empty()) {
        if (text::contains(text::upper(goodsTitle), text::upper(keyword))) out = courier;
        // Unless gethptokdlx_dp is switched off, an order of two or more kinds gets no courier
        // here, even when the keyword matched.
        if (ini.readBool("system", "gethptokdlx_dp", true) && kinds > 1) out.clear();
    }
    if (!allowed(out, candidates)) out.clear();
    return out;
}

std::string courierByRemark(std::string_view remark, const settings::IniFile& ini, std::string_view candidates) {
    // Starts from the candidates, so a remark naming no courier leaves a set as it was; from "all"
    // it gives an empty result.
    std::string out = candidates == all ? std::string() : std::string(candidates);
    if (!remark.empty() && !candidates.empty()) {
        const std::string upperRemark = text::upper(remark);
        for (const auto& courier : entries(courierList(ini), true)) {
            std::string shortName = ini.readString("wuliu", courier + "_wljcname", "");
            // A blank short name is skipped, as spaces alone could turn up in an unrelated remark.
            // The first hit in the seller's order wins, wherever it stands in the remark.
            if (!text::trim(shortName).empty() && text::contains(upperRemark, text::upper(shortName))) {
                out = courier;
                break;
            }
        }
    }
    // A hit outside the set gives the whole set back: with "A,B", a remark naming just C gives
    // "A,B", one naming just B gives "B".
    if (candidates != all && !text::inCommaList(out, candidates)) out = std::string(candidates);
    return out;
}

std::string courierByFlag(std::string_view flag, const settings::IniFile& ini, std::string_view candidates) {
    if (candidates.empty()) return {};
    // Text other than the five names, the empty one included, ends at huiq.
    const char* part = flag == "红旗"_gbk   ? "hongq"
                       : flag == "黄旗"_gbk ? "huangq"
                       : flag == "绿旗"_gbk ? "lvq"
                       : flag == "蓝旗"_gbk ? "lanq"
                       : flag == "粉旗"_gbk ? "fenq"
                                            : "huiq";
    std::string key = std::string("getqbtokdlx_") + part;
    // The configured courier counts only while the flag's _fj switch is on; unset means off.
    std::string out = ini.readBool("system", key + "_fj", false) ? ini.readString("system", key, "") : std::string();
    if (!allowed(out, candidates)) out.clear();
    return out;
}

std::string assignCourierType(const db::Query& q, db::Connection& area, const settings::IniFile& ini) {
    std::string result;
    std::string candidates = all;
    // These two shipping ways settle the courier before a rule runs, without a look at the
    // seller's list.
    if (ini.readBool("system", "ysfstokdlx", true)) {
        std::string way = q.str("运送方式"_gbk);
        if (way == "EMS") return "EMS";
        if (way == "平邮"_gbk) return "邮政平邮"_gbk;
    }
    std::string slots;
    // With nothing set the slots read "0200000", which runs the area rule alone. Values are joined
    // as they are, so one longer than a character pushes the later ones back; the loop below stops
    // after seven.
    for (int i = 1; i <= 7; ++i)
        slots += ini.readString("system", "autotokdlx_" + std::to_string(i), i == 2 ? "2" : "0");
    const std::string status = q.str("订单状态"_gbk);
    for (std::size_t i = 0; i < slots.size() && i < 7; ++i) {
        char digit = slots[i];
        std::string out;
        try {
            switch (digit) {
            case '1': out = status == "货到付款的订单"_gbk ? ini.readString("system", "gethdfktokdlx_mrkd", "") : result; break;
            case '2':
                out = courierByArea(q.str("省"_gbk), q.str("城市"_gbk), q.str("区"_gbk), status, area, ini, candidates);
                break;
            case '3': out = courierByProvince(q.str("省"_gbk), ini, candidates); break;
            case '4': out = courierByGoodsKeyword(q.str("货品名称"_gbk), q.integer("款数"_gbk), ini, candidates); break;
            case '5': out = courierByRemark(q.str("备注"_gbk), ini, candidates); break;
            case '6': out = courierByRemark(q.str("订单备注"_gbk), ini, candidates); break;
            case '7': out = courierByFlag(q.str("旗标"_gbk), ini, candidates); break;
            default: continue; // 0, 8, 9 and anything that is no digit run nothing
            }
        } catch (const std::exception&) {
            continue; // a rule that cannot be evaluated narrows nothing
        }
        // The continue statements above skip these two lines, so a slot that runs nothing keeps
        // both values. A chain without a rule therefore ends with an empty result, not with "all".
        result = out;
        candidates = out;
    }
    // With the list "A,B,C," a result of "C,B" gives B. A result with no name in that list is
    // returned as it stands.
    if (!result.empty())
        for (const auto& courier : text::takenEntries(courierList(ini)))
            if (text::inCommaList(courier, result)) return courier;
    return result;
}

} // namespace orderdb

/*
 * Decides whether an order gets its own row in the order dataset or goes into an existing one, and
 * works out the values written there. The row-writing methods share one cursor, dm_.ADOQuery1:
 * chooseRow moves it, and reopenRow, setOrderState, pickStaff and setKind write to whatever row it
 * stands on, so the wanted row must be current before they are called. The remaining functions
 * turn texts and flags into values and leave the dataset alone. Texts are compared and built in
 * GBK.
 */
#include "orderwriter.h"

#include "datamd3.h"

#include "platform/settings/inifile.h"
#include "platform/text/text.h"

namespace orderdb {

OrderWriter::OrderWriter(TDataModule3& module, const settings::IniFile& settings, Question ask)
    : dm_(module), ini_(settings), ask_(std::move(ask)) {}
OrderWriter::~OrderWriter() = default;

std::string OrderWriter::mergeQuestion(std::string_view nick, long long wdydy, bool waybillPrinted,
                                       bool listPrinted) {
    return "客户["_gbk + std::string(nick) + "]在\""_gbk +
           (isPrinted(wdydy, waybillPrinted, listPrinted) ? "最近已打印快递"_gbk : "未打印快递"_gbk) + "\"" +
           (listPrinted ? "中已存在(清单已打印),"_gbk : "中已存在(清单未打印),"_gbk) + "\r\n" +
           "是否附加到原数据后重新打印？"_gbk;
}

// Join and Reopen leave the dataset standing on the found row. Append does not promise any
// position, since a failed locate or a declined question also ends there.
OrderWriter::Row OrderWriter::chooseRow(long long found, std::string_view orderNo) {
    db::Query& q = dm_.ADOQuery1;
    if (found == 0 || !q.locate("id", found)) return Row::Append;
    const bool waybill = q.boolean("是否打印"_gbk), list = q.boolean("清单是否打印"_gbk);
    // Nothing is printed yet, so the goods can be added without asking.
    if (!waybill && !list) return Row::Join;
    // A whole entry of the row's order list: order 123 is not listed in "1234".
    if (text::inCommaList(orderNo, q.str("物流订单号"_gbk))) return Row::Join;
    // With the setting off, a printed row is left as it is and the order gets a new one. A missing
    // ask_ counts as a "no" further down.
    if (!ini_.readBool("system", "zjcftx", false)) return Row::Append;
    const std::string question =
        mergeQuestion(q.str("昵称"_gbk), ini_.readInteger("system", "wdydy", 0), waybill, list);
    const long long id = found;
    const bool yes = ask_ && ask_(question);
    // The question may have let other work touch the dataset; stand on the row again.
    if (!yes || !q.locate("id", id)) return Row::Append;
    return Row::Reopen;
}

// With both print flags cleared, chooseRow answers Join for this row the next time, without a
// question.
void OrderWriter::reopenRow(const text::DateTime& date, const text::DateTime& time) {
    db::Query& q = dm_.ADOQuery1;
    q.set("日期"_gbk, date);
    q.set("时间"_gbk, time);
    q.set("是否打印"_gbk, false);
    q.set("清单是否打印"_gbk, false);
}

const std::string& OrderWriter::cashOnDeliveryState() { return "买家已确认，等待卖家发货"_gbk; }

// The first text contained in fileState wins, so "买家已付款，等待卖家发货" gives "买家已付款". The
// cash-on-delivery text must match as a whole. Unset means the state is not recognised.
std::optional<std::string> OrderWriter::orderState(std::string_view fileState) {
    static const std::pair<const std::string*, const std::string*> table[] = {
        {&"买家已付款"_gbk, &"买家已付款"_gbk}, {&"卖家已发货"_gbk, &"卖家已发货"_gbk},
        {&"交易成功"_gbk, &"交易成功"_gbk},     {&"交易关闭"_gbk, &"交易关闭"_gbk},
        {&"等待付款"_gbk, &"等待买家付款"_gbk}, {&"等待买家付款"_gbk, &"等待买家付款"_gbk}};
    for (const auto& [holds, becomes] : table)
        if (text::contains(fileState, *holds)) return *becomes;
    if (fileState == cashOnDeliveryState()) return "货到付款的订单"_gbk;
    return std::nullopt;
}

// With keepUnpaid, a row that is waiting for payment keeps that state whatever else is passed in.
// An empty state changes nothing.
void OrderWriter::setOrderState(const std::string& state, bool keepUnpaid) {
    if (state.empty()) return;
    db::Query& q = dm_.ADOQuery1;
    static const std::string& unpaid = "等待买家付款"_gbk;
    if (keepUnpaid && state != unpaid && q.str("订单状态"_gbk) == unpaid) return;
    q.set("订单状态"_gbk, state);
}

// A name replaces current only when it is longer in bytes, so of "小王" (4) and "小王子" (6), both
// found in the memo, the second wins. On equal length the earlier one stays, and so does a current
// name that the memo does not hold.
std::string OrderWriter::longestStaffName(std::string_view memo, std::string current,
                                          const std::vector<std::string>& names) {
    for (const std::string& name : names)
        if (!name.empty() && name.size() > current.size() && text::contains(memo, name)) current = name;
    return current;
}

// Reads the memo from the current row, so 订单备注 must be set first.
void OrderWriter::pickStaff() {
    db::Query& q = dm_.ADOQuery1;
    const bool automatic = ini_.readBool("system", "auto_kf", true);
    if (automatic && !staff_) {
        // Filled before the query runs, so a failed read is not repeated by this object;
        // staffReadable_ then tells a failure from an empty table.
        staff_.emplace();
        try {
            db::Query list(&dm_.ADOConnection2);
            list.setSql("select 客服名 from kf order by 客服名"_gbk);
            list.open();
            for (list.first(); !list.eof(); list.next()) staff_->push_back(list.str("客服名"_gbk));
            staffReadable_ = true;
        } catch (const std::exception&) {
            staff_->clear();
            staffReadable_ = false; // then the marker rule alone
        }
    }
    if (automatic && staffReadable_) {
        q.set("客服"_gbk, longestStaffName(q.str("订单备注"_gbk), q.str("客服"_gbk), *staff_));
    } else if (ini_.readBool("system", "frombz_kf", false)) {
        q.set("客服"_gbk, TDataModule3::get_str(q.str("订单备注"_gbk), ini_.readString("system", "kf_qbj", ""),
                                               ini_.readString("system", "kf_hbj", ""),
                                               ini_.readInteger("system", "kf_size", 0)));
    }
}

// A state containing "退" makes the row a return with factor -1; anything else, an empty state
// included, is a sale with 1.
void OrderWriter::setKind(std::string_view marketState) {
    db::Query& q = dm_.ADOQuery1;
    const bool refund = text::contains(marketState, "退"_gbk);
    q.set("类别"_gbk, refund ? "退货"_gbk : "销售"_gbk);
    q.set("比率"_gbk, refund ? -1 : 1);
}

// A nonzero autoCrk leaves the stock movement pending. Kinds other than sale and return have no
// stock state.
std::optional<std::string> OrderWriter::stockState(std::string_view kind, long long autoCrk) {
    const bool pending = autoCrk != 0;
    if (kind == "销售"_gbk) return pending ? "待出库"_gbk : "已出库"_gbk;
    if (kind == "退货"_gbk) return pending ? "待入库"_gbk : "已入库"_gbk;
    return std::nullopt;
}

std::string OrderWriter::cleanQuotes(std::string_view s) {
    return text::replaceAll(text::replaceAll(s, "'", "＇"_gbk), "\"", "“"_gbk);
}

std::string OrderWriter::cleanTitle(std::string_view title) {
    std::string t = text::trim(text::replaceAll(title, "'", "＇"_gbk));
    t = stripVoicedKatakana(text::trim(t));
    t = cleanQuotes(t);
    t = text::replaceAll(t, "[", "【"_gbk);
    t = text::replaceAll(t, "]", "】"_gbk);
    return text::trim(t);
}

std::string OrderWriter::cleanAddress(std::string_view address) {
    std::string cleaned = text::trim(removePostcode(address));
    cleaned = text::trim(text::replaceAll(cleaned, "'", "＇"_gbk));
    return text::trim(text::replaceAll(cleaned, "?", ""));
}

// v is what is looked for, c is what is written. A v found anywhere inside stored counts as
// present, so merging the same value twice adds it once.
std::string OrderWriter::mergeText(const std::string& stored, std::string_view v, std::string_view c) {
    if (stored.empty()) return std::string(c);
    if (v.empty() || text::contains(stored, v)) return stored;
    return stored + "，"_gbk + std::string(c);
}

// Takes the number in a closing parenthesis: "某路1号 (310012)" gives "310012". Text after the ")" or
// a non-number inside gives an empty string.
std::string extractPostcode(std::string_view address) {
    std::string t = text::trim(address);
    if (t.empty() || t.back() != ')') return {};
    const std::size_t open = t.rfind('(');
    const std::size_t from = open == std::string::npos ? 0 : open + 1;
    std::string inside = text::trim(t.substr(from, t.size() - 1 - from));
    // A leading sign is turned down here, so "(-5)" is not taken as a postcode.
    return !inside.empty() && inside[0] != '-' && inside[0] != '+' && text::toInt(inside) ? inside : std::string();
}

std::string removePostcode(std::string_view address) {
    std::string t = text::trim(address);
    const std::string p = extractPostcode(t);
    if (p.empty()) return t;
    // Longer forms come first: for "某路1号， (310012)" the form with the comma leaves "某路1号", while
    // the bare parenthesis tried first would leave the comma behind.
    std::vector<std::string> forms{"， ("_gbk + p + ")", "(" + p + ")"};
    // The parenthesis as written, with blanks inside it ("( 310012 )"), goes the same way.
    if (const std::size_t open = t.rfind('('); open != std::string::npos && t.substr(open) != forms[1]) {
        forms.push_back("， "_gbk + t.substr(open));
        forms.push_back(t.substr(open));
    }
    forms.push_back("，"_gbk + p);
    // t stays trimmed: a form it does not hold leaves it as it is.
    for (const std::string& form : forms)
        if (t.find(form) != std::string::npos) t = text::trim(text::replaceAll(t, form, ""));
    return t;
}

} // namespace orderdb

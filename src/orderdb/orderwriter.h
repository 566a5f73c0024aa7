// The order rules that every writer of order rows shares (the order-file import and the
// order download): which row an order goes into, the question asked before an order
// joins a printed row, the order state taken over from the marketplace, the staff name
// picked from the seller memo, the kind and sign of a row, the stock state of a new row,
// and the cleaning of texts that reach the database. No window code: a writer hands in
// how the question reaches the user.
//
// How a writer uses it, for each order:
//   1. found := module.sfcz(address, nick, state); open ADOQuery1 on the rows it may join.
//   2. chooseRow(found, orderNo) tells Append, Join or Reopen (asking when the settings say
//      so); the writer appends or edits ADOQuery1 accordingly, and for Reopen calls
//      reopenRow(date, time) on the row being edited.
//   3. It fills its own columns, then setOrderState, pickStaff and setKind, and posts.
#pragma once

#include "platform/db/db.h"
#include "platform/text/datetime.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace settings {
class IniFile;
}

namespace orderdb {

class TDataModule3;

class OrderWriter {
public:
    // Shows a Yes/No question (GBK) and returns true for Yes.
    using Question = std::function<bool(const std::string& question)>;

    // module: its ADOQuery1 is the order dataset written; ADOConnection2 gives the staff
    // list. settings: the host settings ([system] keys), read when a rule needs them.
    OrderWriter(TDataModule3& module, const settings::IniFile& settings, Question ask);
    ~OrderWriter();
    OrderWriter(const OrderWriter&) = delete;
    OrderWriter& operator=(const OrderWriter&) = delete;

    // Where an order goes: a new row, the found row as it is, or the found (printed) row
    // marked unprinted to be printed again.
    enum class Row { Append, Join, Reopen };

    // The merge decision. found: what sfcz gave (0: no row). ADOQuery1 must be open; when
    // found is not 0 it is located there by id (a row the dataset does not hold gives
    // Append, so no other row is ever written). Then: a row neither printed nor list-
    // printed is joined; a printed row whose 物流订单号 holds orderNo (plain text search)
    // is joined; otherwise, with [system] zjcftx on, the question (mergeQuestion) is asked:
    // Yes gives Reopen, No Append; with zjcftx off, Append. On Join and Reopen the found
    // row is ADOQuery1's current row.
    Row chooseRow(long long found, std::string_view orderNo);

    // The question before an order joins a printed row, for the row's nick and flags;
    // wdydy is the [system] key that says which flag counts as printed.
    static std::string mergeQuestion(std::string_view nick, long long wdydy, bool waybillPrinted, bool listPrinted);

    // On the row being edited: 日期 := date, 时间 := time, both print flags cleared.
    void reopenRow(const text::DateTime& date, const text::DateTime& time);

    // The row state for a marketplace state text of the order file (the first match
    // decides: holds 买家已付款, 卖家已发货, 交易成功, 交易关闭, then holds 等待付款 or
    // 等待买家付款 gives 等待买家付款, then equals the cash-on-delivery text gives
    // 货到付款的订单); unset when none matches, so that the row keeps its state.
    static std::optional<std::string> orderState(std::string_view fileState);
    // The cash-on-delivery state text of the order file.
    static const std::string& cashOnDeliveryState();

    // 订单状态 of the row being edited := state. keepUnpaid: a stored 等待买家付款 stays
    // when state is anything else (the download's rule); an empty state changes nothing.
    void setOrderState(const std::string& state, bool keepUnpaid = false);

    // 客服 of the row being edited, from its 订单备注: with [system] auto_kf on (default
    // on) and the staff list readable, the longest staff name (in bytes) that the memo
    // holds and that is longer than the current 客服 (the first of equally long ones in
    // 客服名 order); otherwise, with frombz_kf on, get_str(memo, kf_qbj, kf_hbj, kf_size).
    // The staff list is read once per writer.
    void pickStaff();
    static std::string longestStaffName(std::string_view memo, std::string current,
                                        const std::vector<std::string>& names);

    // 类别 and 比率 of the row being edited: "退货" and -1 when the marketplace state
    // holds "退", else "销售" and 1.
    void setKind(std::string_view marketState);

    // The stock state a new row (order or goods line) of this kind gets: 已出库 / 已入库,
    // or 待出库 / 待入库 when [system] auto_crk is not 0; unset for another kind.
    static std::optional<std::string> stockState(std::string_view kind, long long autoCrk);

    // Text cleaning. cleanQuotes: "'" becomes "＇" and the double quote "“". cleanTitle: a
    // goods title as stored: "'" to "＇", trimmed, without the voiced katakana, the double
    // quote to "“", "[" "]" to "【" "】", trimmed. cleanAddress: an order file's address
    // without its postcode, "'" to "＇", "?" removed, trimmed after each step.
    static std::string cleanQuotes(std::string_view s);
    static std::string cleanTitle(std::string_view title);
    static std::string cleanAddress(std::string_view address);

    // A stored text merged with a value v read from outside (stored in the form c): an
    // empty stored text gives c; an empty v, or one the stored text holds, leaves it; else
    // stored + "，" + c.
    static std::string mergeText(const std::string& stored, std::string_view v, std::string_view c);

private:
    TDataModule3& dm_;
    const settings::IniFile& ini_;
    Question ask_;
    std::optional<std::vector<std::string>> staff_; // read on first use; unset: not yet
    bool staffReadable_ = false;                    // the staff list could be read
};

// The postcode in parentheses at the end of an address, or empty. The address without
// its postcode: every "， (p)", "(p)" (also as written with blanks inside the
// parentheses) and "，p" goes, wherever it stands; a comma straight before the
// parenthesis stays, and so do the same digits without those marks (a house number
// such as "310012号").
std::string extractPostcode(std::string_view address);
std::string removePostcode(std::string_view address);

} // namespace orderdb

// The order writer of the download: the apportionment of a trade order's discounts over
// its items, the cleaning of the texts that reach the database, and the order row that
// an order opens or joins, on the order rules shared with the import.
#pragma once

#include "plugins/orderdownload/detail/orderdetail.h"

#include <functional>
#include <optional>
#include <string>

namespace settings {
class IniFile;
}
namespace orderdb {
class OrderWriter;
class TDataModule3;
} // namespace orderdb

namespace dovrel {

// A trade order's pending shares and the gap between what was paid and what the items
// account for, turned into amounts (rounded to cents; the last item takes the
// remainder). Weights that add up to no cent split evenly. Distribution orders and
// orders without items are left alone.
void apportion(orderDetail& d);

// Quotes in the address, titles and buyer messages; square brackets in titles.
void cleanTexts(orderDetail& d);

// The seller memo merged into a row's 订单备注: a memo that is already one of its
// "，"-separated parts is not added again.
std::string mergeSellerMemo(const std::string& stored, const std::string& memo);

// The flag colour an order's row takes: the list's when it gave one; else, with [system]
// xzqb on, the one checked on the seller memo page ("灰旗" when none is); unset with xzqb
// off (the column is left as it is).
std::optional<std::string> orderFlag(const std::string& orderId, const std::string& listFlag,
                                     const settings::IniFile& ini, const PageFetcher& fetch);

struct RowWriteInput {
    const orderDetail* detail = nullptr;
    std::string orderId;
    std::optional<std::string> flag;
    text::DateTime runDate, runTime;
};

// The order row of a downloaded order, new or joined, in ADOQuery1, and then its items.
// choose() runs first, outside any transaction (it may ask the merge question); the
// caller then opens the transaction and calls write(). stage is told the gauge positions.
class DownloadRowWriter {
public:
    DownloadRowWriter(orderdb::TDataModule3& dm, const settings::IniFile& ini, orderdb::OrderWriter& rules,
                      std::function<void(int)> stage);

    // Opens ADOQuery1 on the rows an order may join and picks the row by the shared merge
    // rule (a row sfcz names that the selection does not hold is never edited).
    void choose(const orderDetail& d, const std::string& orderId);
    // Fills and posts the row and writes the items; returns the row's id.
    long long write(const RowWriteInput& in);

private:
    orderdb::TDataModule3& dm_;
    const settings::IniFile& ini_;
    orderdb::OrderWriter& rules_;
    std::function<void(int)> stage_;
    int choice_ = 0; // orderdb::OrderWriter::Row
};

} // namespace dovrel

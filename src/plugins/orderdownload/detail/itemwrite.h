// The items of a downloaded order under its posted order row, matched against the
// goods library (houwu) or added to it, with their short names and article numbers.
#pragma once

#include "plugins/orderdownload/detail/orderdetail.h"

#include <string>
#include <string_view>

namespace settings {
class IniFile;
}
namespace orderdb {
class TDataModule3;
}

namespace dovrel {

// How items are matched in the goods library ([system] spkglfs): 0 by name or goods id,
// 1 by goods id, 2 by name; any other value reads as 0.
int goodsMatching(const settings::IniFile& ini);

// Whether a goods row's 货品ID list holds the goods id (an empty id is held by none).
bool goodsLibraryHolds(orderdb::TDataModule3& dm, const std::string& goodsId);

// Writes the items of d under ADOQuery1's current (posted) row through ADOQuery3.
void writeItems(orderdb::TDataModule3& dm, const settings::IniFile& ini, const orderDetail& d);

} // namespace dovrel

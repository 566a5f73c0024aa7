// The automatic courier type of an order row: up to seven rules arranged in the host
// settings narrow a candidate set, and the seller's ordered courier list breaks ties.
// A candidate set is "all", a comma list of courier names, or empty.
#pragma once

#include <string>
#include <string_view>

namespace db {
class Connection;
class Query;
}
namespace settings {
class IniFile;
}

namespace orderdb {

// The courier for the row that q is posting (possibly empty). A rule that cannot be
// evaluated (a slot that is no digit, an area table that cannot be read) narrows nothing.
std::string assignCourierType(const db::Query& q, db::Connection& area, const settings::IniFile& ini);

std::string courierByArea(std::string_view province, std::string_view city, std::string_view district,
                          std::string_view orderStatus, db::Connection& area, const settings::IniFile& ini,
                          std::string_view candidates);
std::string courierByProvince(std::string_view province, const settings::IniFile& ini, std::string_view candidates);
std::string courierByGoodsKeyword(std::string_view goodsTitle, long long kinds, const settings::IniFile& ini,
                                  std::string_view candidates);
std::string courierByRemark(std::string_view remark, const settings::IniFile& ini, std::string_view candidates);
std::string courierByFlag(std::string_view flag, const settings::IniFile& ini, std::string_view candidates);

} // namespace orderdb

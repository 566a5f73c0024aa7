// Integers and amounts of money in Chinese capital numerals, as printed on waybills.
// Results are GBK texts.
#pragma once

#include <cstdint>
#include <string>

namespace orderdb {

// 0 gives "零", 10500 gives "壹万零伍佰", -1200 gives "负壹仟贰佰".
std::string chn_intvalue(std::int32_t value);

// Plain form: 1234.5 gives "壹仟贰佰叁拾肆元伍角整", 0.05 gives "零元零伍分".
// Overprint form (the digit words for preprinted boxes): 1234.5 gives "壹贰叁肆伍零".
// Amounts are rounded half up to whole fen in double arithmetic. An amount whose whole
// yuan do not fit a 32-bit integer, or that is no number, gives an empty text.
std::string chn_moneyvalue(double amount, bool overprint);

} // namespace orderdb

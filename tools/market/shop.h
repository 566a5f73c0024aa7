// Shops of any size for the download tests and benchmarks: the sample account with n
// orders created on one day, flags cycling through the six colours; goods numbered in a row.
#pragma once

#include "market/market.h"

#include <string>
#include <vector>

namespace market {

// n trade orders numbered from firstId, created on day ("YYYY-MM-DD"), each with one item
// whose goods are in the shop; every distributionEvery-th order (0: none) is a
// distribution order.
DataSet shopWithOrders(int n, const std::string& day, long long firstId = 3000000001LL, int distributionEvery = 0);

// n goods: the i-th (from 0) has the id firstId + i, the title titlePrefix + i and the
// merchant code codePrefix + i; the rest as Goods has it.
std::vector<Goods> numberedGoods(int n, long long firstId, const std::string& titlePrefix, const std::string& codePrefix);

} // namespace market

// Shops of any size for the order download's tests and benchmark: the sample account
// with n orders created on one day, flags cycling through the six colours.
#pragma once

#include "market/market.h"

#include <string>

namespace market {

// n trade orders numbered from firstId, created on day ("YYYY-MM-DD"), each with one item
// whose goods are in the shop; every distributionEvery-th order (0: none) is a
// distribution order.
DataSet shopWithOrders(int n, const std::string& day, long long firstId = 3000000001LL, int distributionEvery = 0);

} // namespace market

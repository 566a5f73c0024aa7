// Marketplace export files of any size for tests and benchmarks: an order file and its
// order-item file (GBK bytes, CR LF line ends) with realistic content. Every second
// order has two goods lines; every fifth order is a second order of the buyer before
// it, to the same address; some values are quoted (commas, quotes, line breaks inside).
#pragma once

#include <cstddef>
#include <string>

namespace exportsamples {

struct ExportFiles {
    std::string orders; // the order file
    std::string items;  // the order-item file
    std::size_t itemLines = 0;
};

// orders: the number of orders. withPackageColumn: whether the item file has "套餐信息".
ExportFiles makeExportFiles(std::size_t orders, bool withPackageColumn = true);

// The same, written to folder + "orders.csv" and folder + "items.csv" (native paths).
ExportFiles writeExportFiles(const std::string& folder, std::size_t orders, bool withPackageColumn = true);

// The order number of order i (from 0): 16 digits; every tenth is above 2^53, where a
// double cannot hold it.
std::string orderNumber(std::size_t i);

} // namespace exportsamples

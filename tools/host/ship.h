// The host's end of shipping: it prints the waybills of order rows not printed yet and
// hands each of their orders to the shipping program's window, as "order,courier,
// waybill,,mobile<RS>subject<RS>text," (RS the record separator, the buyer's SMS in the
// two texts after it). A handed row keeps its waybill number and courier and counts as
// printed, so it is never handed twice.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace hostsim {

struct ShipOptions {
    std::string caption;        // the shipping program's window (GBK)
    std::string courier;        // the courier's name as the host prints it (GBK)
    std::string waybillPrefix;  // waybill numbers: prefix + the row's id in eight digits
    int limit = 3;              // rows, newest first
    int timeoutMs = 30000;      // how long the window may take to appear and to answer
};

struct Handed {
    std::string orderNumber, waybill; // GBK
};

// The SMS text of one order (GBK).
std::string shipSmsText(const std::string& orderNumber, const std::string& courier, const std::string& waybill);

// Hands the rows over; returns what was handed. Throws std::runtime_error when the
// window never answered (the rows not handed stay unprinted).
std::vector<Handed> shipOrders(const std::filesystem::path& folder, const ShipOptions& options);

} // namespace hostsim

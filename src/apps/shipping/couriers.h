// Courier names and codes: the host's courier text to the marketplace's company name,
// and a company name to the marketplace's courier code from which the consignment
// form's input and button ids are built. Texts are GBK.
#pragma once

#include <string>
#include <string_view>

namespace shipping {

// The host's courier text to the company name; the text itself when no rule matches.
std::string getkdlx(std::string_view courierText);

// The company name to its courier code; "logis:other" for a company without one.
std::string kdhname(std::string_view courierName);

inline constexpr std::string_view otherCourierCode = "logis:other";

} // namespace shipping

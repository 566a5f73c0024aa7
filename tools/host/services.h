// Points a host's suite settings at the local services of the demo and the tests: every
// marketplace page host at the fake marketplace (plain http), the SMS gateway clients at
// the fake gateway service.
#pragma once

#include <string>

namespace hostsim {

// host: "127.0.0.1:port".
void pointAtMarket(const std::string& host);
void pointAtGateways(const std::string& address);

} // namespace hostsim

// The methods of the automation objects of gateways one and two: getblance, smssend
// (five arguments with sendTime, four without) and changepassword, each one request to
// the gateway's service under prefix ("/ldwg", "/ld").
#pragma once

#include "platform/automation/server.h"

#include <string>
#include <vector>

namespace gateways {

std::vector<automation::Method> sdkMethods(const std::string& prefix, bool sendTime);

} // namespace gateways

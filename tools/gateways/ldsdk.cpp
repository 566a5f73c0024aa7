// Gateway two's client library: the automation object "ld.sdk".
#include "sdkmethods.h"

namespace {
const std::vector<automation::ServedClass>& served() {
    static const std::vector<automation::ServedClass> classes{
        {"ld.sdk", "{9A4D2E63-1B7F-4C05-8E3A-5F6B0C7D2E22}", [] { return gateways::sdkMethods("/ld", false); }},
    };
    return classes;
}
} // namespace

AUTOMATION_SERVER(served)

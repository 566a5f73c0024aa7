// Gateway one's client library: the automation object "ldwg.sdk".
#include "sdkmethods.h"

namespace {
const std::vector<automation::ServedClass>& served() {
    static const std::vector<automation::ServedClass> classes{
        {"ldwg.sdk", "{3E0C8B71-5D42-4F6A-A1B9-7C2D9E4F0A11}", [] { return gateways::sdkMethods("/ldwg", true); }},
    };
    return classes;
}
} // namespace

AUTOMATION_SERVER(served)

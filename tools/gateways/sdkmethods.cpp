#include "sdkmethods.h"

#include "gatewayhttp.h"

namespace gateways {

std::vector<automation::Method> sdkMethods(const std::string& prefix, bool sendTime) {
    using automation::Arg;
    using automation::Pass;
    std::vector<Pass> send{Pass::ref, Pass::ref, Pass::value, Pass::ref};
    if (sendTime) send.push_back(Pass::value);
    return {
        {"getblance", {Pass::value, Pass::value},
         [prefix](std::vector<Arg>& a) {
             return post(prefix + "/getblance", {{"account", a[0].text}, {"password", a[1].text}});
         }},
        {"smssend", send,
         [prefix](std::vector<Arg>& a) {
             Fields f{{"account", a[0].text}, {"password", a[1].text}, {"numbers", a[2].text}, {"content", a[3].text}};
             if (a.size() > 4) f.emplace_back("sendtime", a[4].text);
             return post(prefix + "/smssend", f);
         }},
        {"changepassword", {Pass::value, Pass::ref, Pass::ref},
         [prefix](std::vector<Arg>& a) {
             return post(prefix + "/changepassword", {{"account", a[0].text}, {"old", a[1].text}, {"new", a[2].text}});
         }},
    };
}

} // namespace gateways

/*
 * The marketplace side is switched through the host and scheme of webpages, the gateway side by an
 * address written into the settings ini.
 */
#include "services.h"

#include "gateways/gatewayhttp.h"
#include "platform/settings/suitesettings.h"
#include "webpages/pages.h"

namespace hostsim {

void pointAtMarket(const std::string& host) {
    webpages::setAllHosts(host);
    webpages::setScheme("http");
}

void pointAtGateways(const std::string& address) {
    settings::suiteSettingsIni().writeString(gateways::settingsSection, gateways::addressKey, address);
}

} // namespace hostsim

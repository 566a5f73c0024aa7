#include "trayrules.h"

#include "platform/text/text.h"

namespace shipping {

std::string idleHint(std::string_view caption) {
    // Only the first dash splits: "Pelmora-shop-2" gives "shop-2".
    std::size_t dash = caption.find('-');
    if (dash == std::string_view::npos) return "Pelmora";
    return std::string(caption.substr(dash + 1));
}

TrayLook trayLook(TrayState state, std::string_view caption, std::string_view head, bool queueEmpty) {
    TrayLook t;
    switch (state) {
    case TrayState::loggingIn:
        t = {true, 1, 400, true, "Pelmora", false};
        break;
    case TrayState::idle:
        t = {true, 0, 0, false, idleHint(caption), false};
        break;
    case TrayState::shipping:
        t = {true, 2, 100, true, queueEmpty ? idleHint(caption) : "\"" + std::string(head) + "\"" + "发货中..."_gbk, true};
        break;
    default: break;
    }
    return t;
}

} // namespace shipping

// The SMS client's adapter to its three gateways: which client library a gateway name
// stands for, the balance query (the login test), sending one message, changing the
// account's password, and the reading of every raw reply into one result text. All
// texts are GBK. Every call runs on the window thread and blocks it until the client
// library returns (the libraries bound their own network waits).
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace sms {

// The gateway names, as the login dialog offers them, in table order.
const std::string& gatewayOne();   // "服务器一": automation object "ldwg.sdk"
const std::string& gatewayTwo();   // "服务器二": automation object "ld.sdk"
const std::string& gatewayThree(); // "服务器三": plain library winsms
const std::vector<std::string>& gatewayNames();

// The operations of a reading.
const std::string& opBalance();  // "查询余额"
const std::string& opSend();     // "发送短信"
const std::string& opPassword(); // "修改密码"

// The result texts the callers compare with.
const std::string& sentText();            // "发送成功!"
const std::string& balanceTooLowText();   // "当前账号余额不足!"

// The file stem of a gateway ("ldwgsdk", "ldsdk", "winsms"); empty for any other name.
// It names the gateway's account file and its client library.
std::string getwgywm(std::string_view gateway);
// The client library's file name for a stem, as the program writes it into its folder
// and loads it ("lib" + stem + ".so"); empty for an empty stem.
std::string gatewayLibraryFile(std::string_view stem);
// The ProgID of an automation gateway ("ldwg.sdk", "ld.sdk"); empty for gateway three
// and for other names.
std::string gatewayProgId(std::string_view gateway);

// The gateways of the table whose client library is in the library folder, in table order.
std::vector<std::string> presentGateways();

// The gateway a stored `defaultzhlx` stands for: itself when it names a gateway of the
// table, else the first present gateway, else the first of the table.
std::string defaultGateway(std::string_view defaultzhlx);

// The folder that winsms is loaded from (default: the program's folder, ending in the
// separator). Takes effect at the next load; a loaded library stays loaded.
void setLibraryFolder(std::string folder);
const std::string& libraryFolder();

// Every byte taken as a Windows-1252 character, written as UTF-8 (the five bytes the
// code page leaves undefined stand for the code points of their own value).
std::string cp1252ToUtf8(std::string_view bytes);

// One reading of a raw reply.
struct GatewayResult {
    std::string text;        // the result text
    bool recognised = false; // the reply matched one of the gateway's codes, or was a balance
    bool balance = false;    // the reply was a balance: a login succeeds exactly then
};

// The reading of a raw reply of gateway for an operation. A reply that matches no code
// has the reply as it came as its text.
GatewayResult readReply(std::string_view gateway, std::string_view reply, std::string_view operation);
// The result text of readReply.
std::string sendstr(std::string_view gateway, std::string_view reply, std::string_view operation);

// A gateway call that could not be made: an automation object that cannot be created
// or whose call failed, winsms missing or lacking an export. what() is the GBK reason.
class GatewayError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The balance query, read for "查询余额". The login succeeds exactly when .balance is
// set; .text is then the balance ("120条", "25.5元"), else the reason or the raw reply.
// A name outside the table makes no call and reads as an empty text. Throws GatewayError.
GatewayResult loginzh(std::string_view gateway, std::string_view account, std::string_view password);

// Sends content to numbers (comma-separated) and returns the raw reply, not yet read
// (read it with sendstr and opSend()). extra1 and extra2 go to gateway three only; every
// caller passes them empty. Throws GatewayError.
std::string getsms(std::string_view gateway, std::string_view account, std::string_view password,
                   std::string_view numbers, std::string_view content, std::string_view extra1 = {},
                   std::string_view extra2 = {});

// Changes the password of account (the current login's account) and returns the raw
// reply (read it with sendstr and opPassword()). Throws GatewayError.
std::string rpass(std::string_view gateway, std::string_view account, std::string_view oldPassword,
                  std::string_view newPassword);

} // namespace sms

// Rules on one message's texts: the packets other programs hand over, the 70-character
// limit of the send loop and the counters of the compose dialog. Texts are GBK.
#pragma once

#include <string>
#include <string_view>

namespace sms {

// One handed-over packet: numbers, 0x1E, subject, 0x1E, content. Further fields are
// ignored, missing ones are empty.
struct PacketParts {
    std::string numbers, subject, content;
};
PacketParts splitPacket(std::string_view packet);

// The tray balloon shown for a packet: "发送至" "numbers" "的短信" CR "已加入发送队列".
const std::string& intakeBalloonTitle(); // "Vexlo信息提示！"
std::string intakeBalloonText(std::string_view numbers);

// The sum of the lengths of the text's lines (split at CR, LF or CR LF) in UTF-16 code
// units, one per Chinese character; line breaks are not counted.
int messageLength(std::string_view text);

// Over 70 characters (71 or more).
bool strsize(std::string_view text);

// The compose dialog's counters: the total and the parts of 70 characters, rounded up.
struct ComposeCounters {
    int total = 0;
    int parts = 0;
};
ComposeCounters composeCounters(std::string_view text);

// Why the compose dialog refuses a message ("手机号不能为空!", "短信内容不能为空!"), or
// empty when it takes it. Blanks alone count as empty.
std::string composeRefusal(std::string_view numbers, std::string_view content);

} // namespace sms

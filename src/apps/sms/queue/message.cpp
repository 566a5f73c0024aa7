#include "message.h"

#include "platform/text/text.h"

namespace sms {

PacketParts splitPacket(std::string_view packet) {
    std::string t(packet);
    t += '\x1e';
    PacketParts p;
    std::string* fields[] = {&p.numbers, &p.subject, &p.content};
    std::size_t start = 0;
    for (std::string* f : fields) {
        const std::size_t end = t.find('\x1e', start);
        if (end == std::string::npos) break;
        *f = t.substr(start, end - start);
        start = end + 1;
    }
    return p;
}

const std::string& intakeBalloonTitle() { return "Vexlo信息提示！"_gbk; }

std::string intakeBalloonText(std::string_view numbers) {
    return "发送至"_gbk + "\"" + std::string(numbers) + "\"" + "的短信"_gbk + "\r" + "已加入发送队列"_gbk;
}

int messageLength(std::string_view text) {
    // Line breaks are not counted and every other character is, so the sum of the lines
    // is the count of the characters that are no CR or LF.
    const std::string utf8 = text::toUtf8(text);
    int units = 0;
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(utf8[i]);
        if (c == '\r' || c == '\n') continue;
        if ((c & 0xC0) == 0x80) continue; // continuation byte
        units += c >= 0xF0 ? 2 : 1;       // beyond the BMP: a surrogate pair
    }
    return units;
}

bool strsize(std::string_view text) { return messageLength(text) > 70; }

ComposeCounters composeCounters(std::string_view text) {
    const int total = messageLength(text);
    return {total, (total + 69) / 70};
}

std::string composeRefusal(std::string_view numbers, std::string_view content) {
    if (text::trim(numbers).empty()) return "手机号不能为空!"_gbk;
    if (text::trim(content).empty()) return "短信内容不能为空!"_gbk;
    return {};
}

} // namespace sms

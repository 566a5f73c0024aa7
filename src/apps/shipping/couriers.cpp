#include "couriers.h"

#include "platform/text/text.h"

#include <utility>

namespace shipping {

std::string getkdlx(std::string_view text) {
    // Every rule tests the unchanged text; the last one that matches wins. A key counts
    // only where it starts on a character: the trail byte of a Chinese character and
    // the letters after it never spell one ("丒MS" holds the bytes of "EMS").
    static const std::pair<std::string, std::string> rules[] = {
        {"EMS", "EMS"},
        {"圆通"_gbk, "圆通速递"_gbk},
        {"中通"_gbk, "中通速递"_gbk},
        {"宅急送"_gbk, "宅急送"_gbk},
        {"韵达"_gbk, "韵达快运"_gbk},
        {"天天"_gbk, "天天快递"_gbk},
        {"一邦"_gbk, "一邦速递"_gbk},
        {"联邦"_gbk, "联邦快递"_gbk},
        {"德邦"_gbk, "德邦物流"_gbk},
        {"中铁"_gbk, "中铁快运"_gbk},
        {"星辰急便"_gbk, "星晨急便"_gbk},
        {"汇通"_gbk, "汇通快运"_gbk},
        {"顺丰"_gbk, "顺丰速运"_gbk},
        {"CCES", "CCES"},
        {"申通"_gbk, "申通E物流"_gbk},
        {"平邮"_gbk, "邮政平邮"_gbk},
        {"邮政平邮"_gbk, "邮政平邮"_gbk},
        {"邮政快包"_gbk, "邮政平邮"_gbk},
        {"邮政物流详情单"_gbk, "平邮"_gbk},
        {"大信封"_gbk, "平邮"_gbk},
        {"信封"_gbk, "邮政平邮"_gbk},
        {"亚风"_gbk, "亚风"_gbk},
        {"全一"_gbk, "全一"_gbk},
        {"龙邦"_gbk, "龙邦"_gbk},
        {"长宇"_gbk, "长宇"_gbk},
        {"大田"_gbk, "大田"_gbk},
        {"长发"_gbk, "长发"_gbk},
        {"安得"_gbk, "安得"_gbk},
        {"佳吉"_gbk, "佳吉快运"_gbk},
    };
    std::string result(text);
    for (const auto& [key, name] : rules)
        if (text::findChar(text, key) != std::string_view::npos) result = name;
    return result;
}

std::string kdhname(std::string_view name) {
    static const std::pair<std::string, std::string> codes[] = {
        {"EMS", "EMS"},           {"圆通速递"_gbk, "YTO"}, {"中通速递"_gbk, "ZTO"},   {"宅急送"_gbk, "ZJS"},
        {"韵达快运"_gbk, "YUNDA"}, {"天天快递"_gbk, "TTKDEX"}, {"一邦速递"_gbk, "EBON"}, {"联邦快递"_gbk, "FEDEX"},
        {"德邦物流"_gbk, "DBL"},   {"中铁快运"_gbk, "CRE"}, {"星晨急便"_gbk, "STARS"}, {"汇通快运"_gbk, "HTKY"},
        {"顺丰速运"_gbk, "SF"},    {"CCES", "CCES"},         {"申通E物流"_gbk, "STO"},  {"邮政平邮"_gbk, "POST"},
        {"佳吉快运"_gbk, "CNEX"},
    };
    // The whole name must be equal: 圆通速递 gives YTO, while the bare 圆通 falls through to the code
    // for other couriers. 亚风 has a rule above but no row here, so it ends there too.
    for (const auto& [n, code] : codes)
        if (name == n) return code;
    return std::string(otherCourierCode);
}

} // namespace shipping

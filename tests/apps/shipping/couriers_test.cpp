#include "couriers.h"

#include "platform/text/text.h"

#include <gtest/gtest.h>

namespace {

using shipping::getkdlx;
using shipping::kdhname;

TEST(Couriers, EveryRuleOfTheNameTableWithItsCode) {
    struct Case {
        const char* text;
        const char* name;
        const char* code;
    };
    const Case cases[] = {
        {"EMS", "EMS", "EMS"},
        {"圆通快递", "圆通速递", "YTO"},
        {"中通", "中通速递", "ZTO"},
        {"宅急送", "宅急送", "ZJS"},
        {"韵达", "韵达快运", "YUNDA"},
        {"天天快递单", "天天快递", "TTKDEX"},
        {"一邦", "一邦速递", "EBON"},
        {"联邦", "联邦快递", "FEDEX"},
        {"德邦", "德邦物流", "DBL"},
        {"中铁", "中铁快运", "CRE"},
        {"星辰急便", "星晨急便", "STARS"},
        {"汇通", "汇通快运", "HTKY"},
        {"顺丰热敏", "顺丰速运", "SF"},
        {"CCES", "CCES", "CCES"},
        {"申通", "申通E物流", "STO"},
        {"平邮", "邮政平邮", "POST"},
        {"邮政平邮", "邮政平邮", "POST"},
        {"邮政快包", "邮政平邮", "POST"},
        {"邮政物流详情单", "平邮", "logis:other"},
        {"大信封", "邮政平邮", "POST"}, // rule 21 "信封" matches after rule 20
        {"信封", "邮政平邮", "POST"},
        {"亚风", "亚风", "logis:other"},
        {"全一", "全一", "logis:other"},
        {"龙邦", "龙邦", "logis:other"},
        {"长宇", "长宇", "logis:other"},
        {"大田", "大田", "logis:other"},
        {"长发", "长发", "logis:other"},
        {"安得", "安得", "logis:other"},
        {"佳吉", "佳吉快运", "CNEX"},
        // The later rule wins; surrounding text does not matter.
        {"圆通中通", "中通速递", "ZTO"},
        {"上海申通快递面单", "申通E物流", "STO"},
        {"汇通快运单", "汇通快运", "HTKY"},
        // Already the marketplace's form, or no rule at all.
        {"星晨急便", "星晨急便", "STARS"},
        {"ems", "ems", "logis:other"},
        {"", "", "logis:other"},
        {"某某物流", "某某物流", "logis:other"},
        // A key counts only on character boundaries: 丒 ends in the byte of "E".
        {"丒MS", "丒MS", "logis:other"},
        {"丒MS EMS", "EMS", "EMS"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::string name = getkdlx(text::fromUtf8(c.text));
        EXPECT_EQ(text::toUtf8(name), c.name);
        EXPECT_EQ(kdhname(name), c.code);
    }
}

// A name has to match whole: the short "申通" or a blank before "EMS" already falls back to
// "logis:other".
TEST(Couriers, CodesNeedTheExactName) {
    EXPECT_EQ(kdhname("申通E物流"_gbk), "STO");
    EXPECT_EQ(kdhname("申通"_gbk), "logis:other");
    EXPECT_EQ(kdhname(" EMS"), "logis:other");
    EXPECT_EQ(kdhname("佳吉快运"_gbk), "CNEX");
}

} // namespace

#include "samplegen.h"

#include "platform/text/text.h"

#include <fstream>
#include <stdexcept>
#include <vector>

namespace exportsamples {

namespace {

struct Place {
    std::string address; // province, city, district, street
    std::string postcode;
};

std::string quoted(const std::string& v) {
    if (v.find_first_of(",\"\r\n") == std::string::npos) return v;
    return "\"" + text::replaceAll(v, "\"", "\"\"") + "\"";
}

void row(std::string& out, const std::vector<std::string>& fields) {
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (i) out += ',';
        out += quoted(fields[i]);
    }
    out += "\r\n";
}

std::string money(long long fen) { return text::formatFixed(double(fen) / 100.0, 2); }

} // namespace

std::string orderNumber(std::size_t i) {
    // Below 2^53 mostly; every tenth number lies above it and is odd, so a double would change it.
    const unsigned long long base = i % 10 == 9 ? 9876543210000001ULL : 2567013300000000ULL;
    return std::to_string(base + 2 * (unsigned long long)i);
}

ExportFiles makeExportFiles(std::size_t orders, bool withPackageColumn) {
    const std::vector<std::string> surnames = {"王"_gbk, "李"_gbk, "张"_gbk, "刘"_gbk, "陈"_gbk,
                                               "杨"_gbk, "赵"_gbk, "黄"_gbk, "周"_gbk, "吴"_gbk};
    const std::vector<std::string> given = {"丽"_gbk, "伟"_gbk, "芳"_gbk, "敏"_gbk, "静"_gbk, "强"_gbk, "磊"_gbk};
    const std::vector<Place> places = {
        {"浙江省 杭州市 西湖区 文三路"_gbk, "310012"}, {"广东省 深圳市 南山区 科技园南路"_gbk, "518057"},
        {"北京 北京市 朝阳区 建国路"_gbk, "100022"},   {"江苏省 南京市 鼓楼区 中山北路"_gbk, "210008"},
        {"上海 上海市 浦东新区 世纪大道"_gbk, "200120"}, {"四川省 成都市 武侯区 人民南路"_gbk, "610041"},
    };
    struct Goods {
        std::string title, attrs, code;
        long long price; // fen
    };
    const std::vector<Goods> goods = {
        {"纯棉T恤 男款 短袖"_gbk, "颜色分类:白色;尺码:XL"_gbk, "TX-001", 5000},
        {"帆布鞋 低帮"_gbk, "颜色分类:黑色;尺码:41"_gbk, "FB-2", 2000},
        {"羊毛围巾 灰色"_gbk, ""_gbk, "", 5900},
        {"真皮钱包 长款"_gbk, "颜色分类:棕色"_gbk, "QB-9", 12800},
        {"保温杯 500ml"_gbk, "容量:500ml"_gbk, "BW500", 4500},
        {"手机壳 [透明]"_gbk, "型号:i4"_gbk, "SJK'1", 3000},
    };
    const std::vector<std::string> states = {"买家已付款，等待卖家发货"_gbk, "卖家已发货，等待买家确认"_gbk,
                                             "交易成功"_gbk, "交易关闭"_gbk, "退款中的订单"_gbk,
                                             "买家已确认，等待卖家发货"_gbk};

    ExportFiles f;
    row(f.orders, {"订单编号"_gbk, "买家会员名"_gbk, "买家应付邮费"_gbk, "买家实际支付金额"_gbk, "订单状态"_gbk,
                   "买家留言"_gbk, "收货人姓名"_gbk, "收货地址 "_gbk, "运送方式"_gbk, "联系电话 "_gbk,
                   "联系手机"_gbk, "订单创建时间"_gbk, "订单付款时间 "_gbk, "宝贝标题 "_gbk, "物流单号 "_gbk,
                   "订单备注"_gbk});
    std::vector<std::string> itemHeader = {"订单编号"_gbk, "标题"_gbk, "价格"_gbk, "购买数量"_gbk, "商品属性"_gbk};
    if (withPackageColumn) itemHeader.push_back("套餐信息"_gbk);
    for (const char* h : {"备注", "订单状态", "商家编码"}) itemHeader.push_back(text::fromUtf8(h));
    row(f.items, itemHeader);

    for (std::size_t i = 0; i < orders; ++i) {
        const std::size_t buyer = i % 5 == 4 ? i - 1 : i; // a second order of the buyer before
        const std::string nick = surnames[buyer % surnames.size()] + "buyer" + std::to_string(buyer);
        const std::string name = surnames[buyer % surnames.size()] + given[buyer % given.size()];
        const Place& place = places[buyer % places.size()];
        const std::string address =
            place.address + std::to_string(buyer % 300 + 1) + "号"_gbk + " (" + place.postcode + ")";
        const std::string number = orderNumber(i);
        const std::string& state = states[i % 17 == 3 ? 3 : i % 23 == 5 ? 4 : i % 31 == 7 ? 5 : i % 3];
        const bool cod = state == states[5];

        const std::size_t lines = i % 2 == 1 ? 2 : 1;
        long long sum = 0;
        std::string titles;
        for (std::size_t k = 0; k < lines; ++k) {
            const Goods& g = goods[(i + k * 3) % goods.size()];
            const long long count = (i + k) % 3 == 0 ? 2 : 1;
            sum += g.price * count;
            if (k) titles += ',';
            titles += g.title;
            std::vector<std::string> item = {number, g.title, money(g.price), std::to_string(count), g.attrs};
            if (withPackageColumn) item.push_back(k == 1 && i % 4 == 1 ? "夏季套餐"_gbk : "");
            item.push_back(i % 9 == 2 ? "加送小礼品, 谢谢\"亲\""_gbk : "");
            item.push_back(state);
            item.push_back(g.code);
            row(f.items, item);
            ++f.itemLines;
        }
        const long long postage = (i % 4) * 500;
        const long long discount = i % 6 == 0 ? 300 : 0;
        const std::string created = "2011-03-" + text::padInt(long(i % 28 + 1), 2) + " " +
                                    text::padInt(long(i % 24), 2) + ":" + text::padInt(long(i % 60), 2) + ":05";
        const std::string paidAt = cod ? "" : created.substr(0, 17) + "45";
        row(f.orders, {number, nick, money(postage), money(sum + postage - discount), state,
                       i % 7 == 3 ? "请发顺丰,周末送货\r\n放门卫"_gbk : i % 7 == 5 ? "谢谢"_gbk : "", name, address,
                       "快递"_gbk, i % 2 ? "'0571-8800" + text::padInt(long(i % 10000), 4) : "",
                       "138" + text::padInt(long(i % 100000000), 8), created, paidAt, titles,
                       i % 3 == 1 ? "No:" + std::to_string(668800000000ULL + i) : "",
                       i % 8 == 0 ? "客服:小李 加急"_gbk : ""});
    }
    return f;
}

ExportFiles writeExportFiles(const std::string& folder, std::size_t orders, bool withPackageColumn) {
    ExportFiles f = makeExportFiles(orders, withPackageColumn);
    const std::string dir = folder.empty() || folder.back() == '/' ? folder : folder + "/";
    for (auto [name, bytes] : {std::pair{"orders.csv", &f.orders}, std::pair{"items.csv", &f.items}}) {
        std::ofstream out(dir + name, std::ios::binary | std::ios::trunc);
        out.write(bytes->data(), std::streamsize(bytes->size()));
        if (!out) throw std::runtime_error("cannot write " + dir + name);
    }
    return f;
}

} // namespace exportsamples

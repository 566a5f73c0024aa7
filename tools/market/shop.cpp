/*
 * Derives ids, nicks and phone numbers from a loop counter, so equal arguments give equal values;
 * the order builder keeps the sample's accounts and goods, while the goods builder returns a list
 * tied to no data set.
 */
#include "market/shop.h"

namespace market {

DataSet shopWithOrders(int n, const std::string& day, long long firstId, int distributionEvery) {
    DataSet d = DataSet::sample();
    d.orders.clear();
    for (int i = 0; i < n; ++i) {
        Order o;
        o.id = std::to_string(firstId + i);
        // Testing for zero first avoids a modulo by zero; with 3, the orders at i = 2, 5, 8 match.
        o.distribution = distributionEvery > 0 && (i + 1) % distributionEvery == 0;
        o.buyerNick = "buyer" + std::to_string(i + 1);
        o.distributor = "分销商"_gbk + std::to_string(i + 1);
        o.created = day + " 10:00:00";
        o.payTime = day + " 10:05:00";
        o.name = "收货人"_gbk + std::to_string(i + 1);
        o.mobile = "138" + std::to_string(10000000 + i);
        o.phone = "010-12345678";
        o.address = "北京 北京市 海淀区 中关村大街"_gbk + std::to_string(i + 1) + "号"_gbk;
        o.postcode = "100080";
        o.flag = i % 6;
        Item it;
        // Wraps round the sample's goods, which must not be empty: with two goods, i = 2 takes the
        // first again.
        const Goods& g = d.goods[std::size_t(i) % d.goods.size()];
        it.title = g.title;
        it.goodsId = g.id;
        it.props = "颜色:红色"_gbk;
        o.items.push_back(it);
        d.orders.push_back(o);
    }
    return d;
}

std::vector<Goods> numberedGoods(int n, long long firstId, const std::string& titlePrefix, const std::string& codePrefix) {
    std::vector<Goods> goods;
    // A negative n would turn into a huge size_t, so it reserves nothing.
    goods.reserve(std::size_t(n > 0 ? n : 0));
    for (int i = 0; i < n; ++i) {
        Goods g;
        g.id = std::to_string(firstId + i);
        g.title = titlePrefix + std::to_string(i);
        g.merchantCode = codePrefix + std::to_string(i);
        goods.push_back(std::move(g));
    }
    return goods;
}

} // namespace market

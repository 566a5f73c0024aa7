#include "plugins/orderdownload/detail/downloadorder.h"

#include "orderdb/datamd3.h"
#include "orderdb/listindex.h"
#include "orderdb/orderwriter.h"
#include "platform/settings/inifile.h"
#include "platform/text/datetime.h"
#include "platform/text/text.h"
#include "platform/text/usererror.h"
#include "plugins/orderdownload/detail/itemwrite.h"
#include "plugins/orderdownload/detail/orderdetail.h"
#include "plugins/orderdownload/detail/orderwrite.h"
#include "webpages/fetchers.h"
#include "webpages/pages.h"

#include <optional>

namespace dovrel {

PageFetcher PageFetcher::standard() { return standard({}, {}); }

PageFetcher PageFetcher::standard(std::function<void(int ms)> sleep, http::Pump pump) {
    return PageFetcher{
        [sleep, pump](const std::string& url) { return webpages::DownloadFile(url, pump, sleep); },
        [pump](const std::string& url, std::string_view stop) { return webpages::downsource(url, stop, pump); },
        [](const std::string& url) { return webpages::downhpid(url); },
    };
}

OrderDownload::OrderDownload(DownloadSetup setup) : setup_(std::move(setup)) {}
OrderDownload::~OrderDownload() = default;

namespace {

const std::string& failedRead() { return "下载失败(0)"_gbk; }

// Whether the row with that id lists the order number as one entry of its 物流订单号.
bool rowLists(orderdb::TDataModule3& dm, long long rowId, const std::string& orderId) {
    db::Query q(&dm.ADOConnection1);
    q.setSql("select 物流订单号 from shou where id=?"_gbk, {rowId});
    q.open();
    return !q.eof() && text::inCommaList(orderId, q.str("物流订单号"_gbk));
}

// The run-log line of an order: the notes of its reading, then why it failed.
std::string logText(const std::vector<std::string>& notes, const std::string& failure) {
    std::string out;
    for (const std::string& n : notes) out += (out.empty() ? "" : "；"_gbk) + n;
    if (!failure.empty()) out += (out.empty() ? "" : "；"_gbk) + failure;
    return out;
}

void cancelPending(orderdb::TDataModule3& dm) {
    for (db::Query* q : {&dm.ADOQuery3, &dm.ADOQuery1}) {
        try {
            if (q->state() == db::Query::State::Edit || q->state() == db::Query::State::Insert) q->cancel();
        } catch (const std::exception&) {
        }
    }
}

} // namespace

bool OrderDownload::alreadyStored(orderdb::TDataModule3& dm, const std::string& orderId) {
    // Most rows list one order: an exact look-up finds them (by index where the host has
    // one). Rows that list several are read once per download and kept with the rows this
    // download writes; a hit there is confirmed on its row, so a row changed or deleted
    // since is never taken for one that lists the order.
    db::Query q(&dm.ADOConnection1);
    q.setSql("select top 1 id from shou where 物流订单号=?"_gbk, {orderId});
    q.open();
    if (!q.eof()) return true;
    if (!listedOrders_) listedOrders_ = orderdb::readListIndex(dm.ADOConnection1, "shou", "物流订单号"_gbk);
    // A row that another writer made list it since is missed: the order is then read
    // again, and the writer finds the row that lists it and updates it without a question.
    const auto hit = listedOrders_->find(orderId);
    return hit != listedOrders_->end() && rowLists(dm, hit->second, orderId);
}

OrderDownload::Result OrderDownload::downloaddd(const std::string& orderId, const std::string& flagColour,
                                                const std::string& orderKind) {
    DownloadSetup& s = setup_;
    if (!s.module) return Result{failedRead(), 0, "订单"_gbk + orderId + "：没有打开订单数据库"_gbk};
    orderdb::TDataModule3& dm = *s.module;
    auto stage = [&](int gauge) {
        if (s.stage) s.stage(gauge);
    };
    const std::string prefix = "订单"_gbk + orderId + "："_gbk;
    // A page that showed no order number: there is no order to look up or fetch.
    if (text::trim(orderId).empty()) return Result{failedRead(), 0, "页面上没有订单编号"_gbk};
    orderDetail d;
    try {
        const settings::IniFile ini(s.hostSettingsPath.empty() ? orderdb::hostSettingsFile() : s.hostSettingsPath,
                                    settings::IniFile::Mode::Snapshot);
        if (s.skipDuplicates && alreadyStored(dm, orderId)) return Result{"无需下载"_gbk, 0, {}};

        const bool distribution = orderKind == "分销"_gbk;
        ReaderOptions options;
        options.xzhpid = ini.readBool("system", "xzhpid", true);
        options.xzhhbm = ini.readBool("system", "xzhhbm", false);
        options.mcxzhhbm = ini.readBool("system", "mcxzhhbm", false);
        options.shopAccount = s.shopAccount;
        PageFetcher fetch = s.fetch;
        const PageFetcher standard = PageFetcher::standard(s.sleep, s.pump);
        if (!fetch.download) fetch.download = standard.download;
        if (!fetch.headUpTo) fetch.headUpTo = standard.headUpTo;
        if (!fetch.goodsId) fetch.goodsId = standard.goodsId;
        DetailReader reader(fetch, options, [&](const std::string& id) { return goodsLibraryHolds(dm, id); });

        for (int retry = 0;; ++retry) {
            const std::string url = distribution ? webpages::supplierOrderDetailPageUrl(orderId)
                                                 : webpages::tradeDetailPageUrl(orderId);
            const std::string page = fetch.download(url);
            d = distribution ? reader.readSupplier(page) : reader.readTrade(page, orderId);
            if (!distribution) stage(d.changedAddress ? 1 : 0);
            stage(1);
            apportion(d);
            cleanTexts(d);
            stage(3);
            if (!d.address.empty()) break;
            cancelPending(dm);
            if (retry > 0)
                return Result{"下载失败(1)"_gbk, 0,
                              logText(d.notes, prefix + (page.empty() ? "详情页打不开"_gbk : "详情页上没有收货地址"_gbk))};
            webpages::pauseFor(s.sleep, 1000);
        }

        // Every page is read before anything is written.
        const std::optional<std::string> flag = orderFlag(orderId, flagColour, ini, fetch);

        orderdb::OrderWriter rules(dm, ini, s.ask ? s.ask : [](const std::string&) { return false; });
        DownloadRowWriter writer(dm, ini, rules, stage);
        writer.choose(d, orderId);

        // The order, its row and its items, is stored whole or not at all; so are the goods
        // it adds to the library.
        db::Connection::Transaction orderTx(dm.ADOConnection1);
        std::optional<db::Connection::Transaction> goodsTx; // the goods library is read only for items
        if (!d.items.empty()) goodsTx.emplace(dm.ADOConnection2);
        RowWriteInput in{&d, orderId, flag, s.runDate, s.runTime};
        const long long id = writer.write(in);
        if (goodsTx) goodsTx->commit();
        orderTx.commit();
        if (listedOrders_) listedOrders_->insert_or_assign(orderId, id);
        return Result{"id=" + std::to_string(id), id, logText(d.notes, {})};
    } catch (const db::DbBusy& e) {
        cancelPending(dm);
        return Result{failedRead(), 0, logText(d.notes, prefix + e.what()), true};
    } catch (const std::exception& e) {
        cancelPending(dm);
        return Result{failedRead(), 0, logText(d.notes, prefix + text::userText(e, e.what()))};
    }
}

} // namespace dovrel

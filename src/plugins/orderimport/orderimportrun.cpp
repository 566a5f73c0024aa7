#include "orderimportrun.h"

#include "exportfile/exportfile.h"

#include "orderdb/datamd3.h"
#include "orderdb/orderwriter.h"
#include "platform/db/batch.h"
#include "platform/settings/inifile.h"
#include "platform/settings/paths.h"
#include "platform/text/datetime.h"
#include "platform/text/text.h"
#include "platform/text/usererror.h"
#include "platform/win/launcher.h"
#include "platform/text/log.h"

#include <chrono>
#include <cmath>
#include <optional>

namespace tovani {

using orderdb::TDataModule3;

using orderdb::extractPostcode;
using orderdb::OrderWriter;
using orderdb::removePostcode;
using orderdb::textAfter;

namespace {

// Thrown to end the run after an open failure has been shown.
struct Abort {};

// The message of a run stopped because another program holds the order database.
bool skippedState(std::string_view state) {
    return text::contains(state, "交易关闭"_gbk) || text::contains(state, "取消"_gbk) ||
           text::contains(state, "退款"_gbk);
}

} // namespace

// Rounds to cents on the absolute value and puts the sign back, so -1.005 gives -1.01 just as
// 1.005 gives 1.01. The 1e-9 is needed for such halves: 1.005 * 100 is slightly below 100.5 in
// binary and would otherwise round down to 1.00.
double round2(double v) {
    double r = std::round(std::fabs(v) * 100.0 + 1e-9) / 100.0;
    return v < 0 ? -r : r;
}

// Spreads the order's discount and postage over its lines: the discount by line value, the postage
// evenly. Lines of 10 and 20 with 32 paid and 5 postage give s = 30 and d = 32 - 5 - 30 = -3, so
// the first line gets -1 and 2.50, the second -2 and 2.50, and the totals 11.50 and 20.50 add up
// to 32. A positive d is a surcharge. Lines not kept are left untouched but still count in n and
// s.
void computeShares(std::vector<ShareLine>& lines, double paid, double postage) {
    const std::size_t n = lines.size();
    if (n == 0) return;
    double s = 0;
    for (const auto& l : lines) s += l.price * l.quantity;
    const double d = paid - postage - s;
    double sumD = 0, sumP = 0;
    std::size_t j = 0; // lines given shares so far
    for (ShareLine& l : lines) {
        // The test comes before ++j, so j counts kept lines while n counts all of them. The
        // remainder branch is therefore reached only when no line was skipped.
        if (!l.kept) continue;
        if (++j < n) {
            // With all prices or quantities zero there is no value to weigh by, and d is split
            // evenly instead of dividing by zero.
            l.discount = s != 0 ? round2(d * l.price * l.quantity / s) : round2(d / double(n));
            l.postage = round2(postage / double(n));
            sumD += l.discount;
            sumP += l.postage;
        } else {
            // The last line takes what rounding left over. Postage of 10 over three lines gives
            // 3.33, 3.33 and then 10 - 6.66 = 3.34.
            l.discount = d - sumD;
            l.postage = postage - sumP;
        }
        l.total = l.price * l.quantity + l.postage + l.discount;
    }
}

struct OrderImportRun::Impl {
    TDataModule3& dm;
    ImportView& view;
    ImportInput in;
    std::optional<settings::IniFile> ini;
    std::optional<ExportFile> orders, items;
    std::vector<std::string> log;
    std::optional<OrderWriter> writer;
    text::DateTime importDate, importTime;
    long customers = 0, orderCount = 0, goods = 0;
    long goodsSteps = 0; // posted order lines whose goods lines were looked at

    Impl(TDataModule3& m, ImportView& v, ImportInput i) : dm(m), view(v), in(std::move(i)) {}

    // Lines are stored in batches of at most a tenth of a second, failed lines included:
    // rows posted before a failure stay, as they would one by one. A batch is stored
    // before a question, so that no lock is held while the user thinks, and at the end.
    std::optional<db::TimedBatch> batch;
    long batchCustomers = 0, batchOrders = 0, batchGoods = 0; // the counters when it began
    bool busy = false; // another program holds the database: the run stops
    void beginBatch() {
        if (!batch) batch.emplace(dm.ADOConnection1);
        if (batch->open()) return;
        batchCustomers = customers;
        batchOrders = orderCount;
        batchGoods = goods;
        batch->begin();
        if (batch->busy()) throw db::DbBusy("the order database is held by another program");
    }
    void storeBatch(bool now = true) {
        if (!batch) return;
        const std::string failure = batch->store(!now);
        if (failure.empty()) return;
        // The batch's rows are gone: the counters go back to where it began.
        text::writeLog("tovani", failure);
        customers = batchCustomers;
        orderCount = batchOrders;
        goods = batchGoods;
        if (batch->busy()) busy = true;
        else log.push_back("保存数据出错，最近导入的订单没有保存成功!"_gbk);
    }

    void open();
    void line(std::size_t row, bool& newRow, long& addedCustomers, long& addedOrders);
    // notPrinted: sfcz_dd is known to be false for the order (tested before the post, which
    // cannot have made it true).
    void importGoods(std::size_t row, const std::string& cleaned, bool notPrinted);
    // The steps of a line and of its goods lines.
    void fillNewRow(std::size_t row, const std::string& address, const std::string& cleaned, const std::string& nick,
                    bool cod);
    void addOrderToRow(std::size_t row, const std::string& orderNo, const std::string& listed);
    std::vector<ShareLine> lineShares(std::size_t row, const std::vector<std::size_t>& lines) const;
    // What one goods line of the order says, for the line's step.
    struct LineContext {
        long long rowId;
        std::string shop, memo;
        db::Value orderTime;
        bool library;
        bool messageOnFirst; // the buyer's message goes on the order's first line
    };
    void fillLine(db::Query& it, std::size_t row, std::size_t l, const ShareLine& share, const LineContext& c,
                  bool firstAppended);
    void fillFromLibrary(db::Query& it);
    void applyNameRules(db::Query& it, const std::string& memo);
    std::string col(std::size_t row, std::string_view name) const { return orders->value(row, name); }
};

// Only keeps the arguments; the files are not opened until execute().
OrderImportRun::OrderImportRun(TDataModule3& module, ImportView& view, ImportInput input)
    : d_(std::make_unique<Impl>(module, view, std::move(input))) {}
// Defined here because the unique_ptr needs the complete Impl to delete it.
OrderImportRun::~OrderImportRun() = default;
// The reference points into the run object and is valid only as long as that object lives.
const std::vector<std::string>& OrderImportRun::log() const { return d_->log; }

void OrderImportRun::Impl::open() {
    view.orderStatus("正在连接订单文件，请稍侯..."_gbk);
    view.showOrderCounter(false);
    view.showGoodsCounter(false);
    view.processMessages();
    // The status line of the file that could not be opened says so in place of
    // "connecting"; nothing was imported, so no counter shows.
    auto fail = [&](const std::string& msg, bool itemFile) {
        view.message(msg);
        view.failed();
        view.showOrderCounter(false);
        view.showGoodsCounter(false);
        const std::string status = "导入失败："_gbk + msg.substr(0, msg.find("\r\n"));
        if (itemFile) view.goodsStatus(status);
        else view.orderStatus(status);
        throw Abort{};
    };
    try {
        orders.emplace(ExportFile::openOrderFile(in.orderFile));
    } catch (const ExportFileError& e) {
        fail(e.message(), false);
    }
    ini.emplace(orderdb::hostSettingsFile(), settings::IniFile::Mode::Snapshot);
    view.orderStatus("导入成功 客户数/订单数："_gbk);
    view.showOrderCounter(true);
    view.processMessages();
    if (!in.itemFile.empty()) {
        view.goodsStatus("正在连接订单宝贝文件，请稍侯..."_gbk);
        try {
            items.emplace(ExportFile::openItemFile(in.itemFile));
        } catch (const ExportFileError& e) {
            fail(e.message(), true);
        }
        view.goodsStatus("导入成功 宝贝数："_gbk);
        view.showGoodsCounter(true);
        view.processMessages();
    }
    customers = orderCount = goods = 0;
    view.startProgress(long(orders->rows()), items.has_value());
    view.processMessages();
    // A batch is stored before the question, so that no lock is held while the user thinks.
    writer.emplace(dm, *ini, [this](const std::string& question) {
        storeBatch();
        return view.ask(question);
    });
    importTime = text::now();
    importDate = importTime.dateOnly();
}

ImportCounts OrderImportRun::execute() {
    Impl& d = *d_;
    ImportCounts counts;
    // While a statement waits for another program's lock, the window keeps answering.
    const db::BusyPump pump([&v = d.view] { v.processMessages(); });
    try {
        d.open();
    } catch (const Abort&) {
        return counts;
    }
    counts.opened = true;
    long position = 0;
    const long maximum = long(d.orders->rows());
    for (std::size_t row = 0; row < d.orders->rows() && !d.busy; ++row) {
        if (d.col(row, "收货地址 "_gbk).empty()) {
            d.view.processMessages();
            continue;
        }
        ++position;
        d.view.orderProgress(position, std::to_string(text::roundHalfEven(maximum ? double(position) / double(maximum) * 100.0 : 100.0)) + "%");
        bool newRow = false;
        long addedCustomers = 0, addedOrders = 0;
        try {
            d.line(row, newRow, addedCustomers, addedOrders);
            d.storeBatch(false);
        } catch (const std::exception& e) {
            d.customers -= addedCustomers;
            d.orderCount -= addedOrders;
            d.dm.ADOQuery1.cancel();
            d.dm.ADOQuery3.cancel();
            if (dynamic_cast<const db::DbBusy*>(&e)) {
                d.busy = true;
            } else {
                text::writeLog("tovani", "line " + std::to_string(d.orders->lineNumber(row)) + ": " + e.what());
                d.log.push_back("客户["_gbk + d.col(row, "买家会员名"_gbk) + "]数据异常,没有导入成功!"_gbk);
                // A value of the file that could not be read: the log says which.
                if (dynamic_cast<const text::UserError*>(&e)) d.log.push_back("    "_gbk + text::userText(e, {}));
            }
            d.storeBatch(false);
        }
        d.view.counters(d.customers, d.orderCount);
        d.view.processMessages();
    }
    d.storeBatch();
    d.view.counters(d.customers, d.orderCount);
    d.orders.reset();
    d.items.reset();
    d.writer.reset();
    if (!d.log.empty()) {
        std::string file = orderdb::hostFolder + "操作记录.txt"_gbk;
        std::string bytes;
        for (const auto& l : d.log) bytes += l + "\r\n";
        try {
            paths::writeFile(file, bytes);
            win::launch("notepad.exe", {file});
        } catch (const std::exception& e) {
            text::writeLog("tovani", e.what());
            d.view.message(text::userText(e, "无法保存操作记录："_gbk + file));
        }
    }
    if (d.busy) {
        // One message for the whole run, and the run shows as failed, not finished.
        counts.failed = true;
        d.view.message(orderdb::busyMessage("订单数据库"_gbk, "导入"_gbk, "订单"_gbk, d.orderCount));
        d.view.failed();
    } else {
        d.view.orderProgress(maximum, "100%");
        if (!d.in.itemFile.empty()) d.view.goodsProgress(maximum);
        d.view.finished();
    }
    counts.customers = d.customers;
    counts.orders = d.orderCount;
    counts.goods = d.goods;
    return counts;
}

void OrderImportRun::Impl::line(std::size_t row, bool& newRow, long& addedCustomers, long& addedOrders) {
    db::Query& q = dm.ADOQuery1;
    // Each line reads the settings as the file stands when the line starts (a change by
    // the host counts from the next line). The writer keeps referring to the new object.
    ini.emplace(orderdb::hostSettingsFile(), settings::IniFile::Mode::Snapshot);
    // The module's rules read the same: one reading of the file for the whole line.
    const TDataModule3::SettingsScope settingsScope(dm, *ini);
    const std::string address = col(row, "收货地址 "_gbk);
    const std::string cleaned = OrderWriter::cleanAddress(address);
    const std::string nick = col(row, "买家会员名"_gbk);
    const std::string orderNo = col(row, "订单编号"_gbk);
    const std::string state = col(row, "订单状态"_gbk);
    const bool cod = state == OrderWriter::cashOnDeliveryState();

    long long found = dm.sfcz(cleaned, nick, cod ? "货到付款的订单"_gbk : std::string());
    if (!q.active()) q.open();
    const OrderWriter::Row choice = writer->chooseRow(found, orderNo);

    beginBatch();
    if (choice == OrderWriter::Row::Append) {
        q.append();
        newRow = true;
        ++customers;
        ++addedCustomers;
        fillNewRow(row, address, cleaned, nick, cod);
    } else {
        q.edit();
        if (choice == OrderWriter::Row::Reopen) {
            ++customers;
            ++addedCustomers;
            writer->reopenRow(importDate, importTime);
            log.push_back("客户["_gbk + q.str("昵称"_gbk) + "]数据附加成功！已变更为未打印"_gbk);
        }
    }

    q.set("运送方式"_gbk, col(row, "运送方式"_gbk));
    if (auto mapped = OrderWriter::orderState(state)) writer->setOrderState(*mapped);

    const std::string listed = q.str("物流订单号"_gbk);
    // An order whose goods lines the row already holds is in the row, also where the
    // recomputation dropped its number (every line of it has quantity 0).
    const bool unlisted = (listed.empty() || !text::inCommaList(orderNo, listed)) &&
                          (newRow || dm.cfhp(q.integer("id"), orderNo) == 0);
    const bool notPrinted = unlisted && !dm.sfcz_dd(cleaned, q.str("昵称"_gbk), orderNo); // tested and false
    if (notPrinted) addOrderToRow(row, orderNo, listed);

    writer->pickStaff();
    writer->setKind(state);
    ++orderCount;
    ++addedOrders;
    q.post();

    if (items) {
        // The post leaves every row as sfcz_dd saw it, except a reopened row, which is no
        // longer printed: the test stands unless the row was reopened.
        importGoods(row, cleaned, notPrinted && choice != OrderWriter::Row::Reopen);
        view.goodsProgress(++goodsSteps);
    }
}

// A new row's own values: the date and time of the import, the consignee and the
// address parts, the settings' courier, sender and payment, the order's time.
void OrderImportRun::Impl::fillNewRow(std::size_t row, const std::string& address, const std::string& cleaned,
                                      const std::string& nick, bool cod) {
    db::Query& q = dm.ADOQuery1;
    q.set("日期"_gbk, importDate);
    q.set("时间"_gbk, importTime);
    q.set("姓名"_gbk, col(row, "收货人姓名"_gbk));
    q.set("邮编"_gbk, extractPostcode(address));
    // The parts are cut from the address without its postcode, so that the street of
    // a three-part address never becomes the district.
    const std::string parts = removePostcode(address);
    q.set("省"_gbk, orderdb::splitAddressByBlanks(parts, "sf"));
    q.set("城市"_gbk, orderdb::splitAddressByBlanks(parts, "cs"));
    q.set("区"_gbk, orderdb::splitAddressByBlanks(parts, "qy"));
    q.set("地址"_gbk, cleaned);
    q.set("原始地址"_gbk, cleaned);
    q.set("昵称"_gbk, nick);
    q.set("电话"_gbk, text::trim(text::replaceAll(col(row, "联系电话 "_gbk), "'", "")));
    q.set("手机"_gbk, text::trim(text::replaceAll(col(row, "联系手机"_gbk), "'", "")));
    q.set("快件号"_gbk, text::trim(text::replaceAll(col(row, "物流单号 "_gbk), "No:", "")));
    q.set("快件类型"_gbk, ini->readBool("system", "autotokdlx", false) ? std::string()
                                                                      : ini->readString("system", "kdlx", ""));
    q.set("仓库发货人"_gbk, ini->readString("system", "fhl", ""));
    q.set("卖家留言"_gbk, text::trim(in.importTag));
    q.set("店铺ID"_gbk, text::trim(in.shop));
    std::string paid = col(row, "订单付款时间 "_gbk);
    if (paid.empty() && cod) paid = col(row, "订单创建时间"_gbk);
    // An empty time leaves the row without one rather than at a made-up date.
    if (!text::trim(paid).empty()) {
        const text::DateTime t =
            orders->dateTime(row, paid == col(row, "订单付款时间 "_gbk) ? "订单付款时间 "_gbk : "订单创建时间"_gbk);
        q.set("订单时间"_gbk, t);
        q.set("订单日期"_gbk, t.dateOnly());
    }
    static const char* const kinds[] = {"现付", "月结", "到付", "其它"};
    long long zffs = ini->readInteger("system", "zffs", 0);
    if (zffs >= 0 && zffs <= 3) q.set("付款方式"_gbk, text::fromUtf8(kinds[zffs]));
}

// An order that the row does not list yet joins it: its number, postage, amount, tag,
// message, titles and memo.
void OrderImportRun::Impl::addOrderToRow(std::size_t row, const std::string& orderNo, const std::string& listed) {
    db::Query& q = dm.ADOQuery1;
    q.set("物流订单号"_gbk, listed.empty() ? orderNo : listed + "," + orderNo);
    q.set("客户支付邮费"_gbk, q.number("客户支付邮费"_gbk) + orders->number(row, "买家应付邮费"_gbk));
    q.set("总金额"_gbk, q.number("总金额"_gbk) + orders->number(row, "买家实际支付金额"_gbk));
    q.set("卖家留言"_gbk, text::trim(in.importTag));
    const std::string message = col(row, "买家留言"_gbk);
    q.set("备注"_gbk, OrderWriter::mergeText(q.str("备注"_gbk), message, message));
    const std::string titles = col(row, "宝贝标题 "_gbk);
    q.set("货品名称"_gbk, OrderWriter::mergeText(q.str("货品名称"_gbk), titles,
                                                text::trim(text::replaceAll(titles, "'", "＇"_gbk))));
    try {
        const std::string memo = col(row, "订单备注"_gbk);
        q.set("订单备注"_gbk, OrderWriter::mergeText(q.str("订单备注"_gbk), memo,
                                                    text::trim(text::replaceAll(memo, "'", ""))));
    } catch (const std::exception&) {
    }
}

// A goods line takes what the goods library holds for the first goods of its title.
void OrderImportRun::Impl::fillFromLibrary(db::Query& it) {
    db::Query lib(&dm.ADOConnection2);
    lib.setSql("select top 1 * from houwu where instr(','&货品名称&',', ?)>0"_gbk,
               {"," + text::trim(it.str("货品名称"_gbk)) + ","});
    lib.open();
    if (!lib.eof()) {
        if (ini->readBool("system", "auto_jc", true)) it.set("货品简称"_gbk, lib.str("货品简称"_gbk));
        if (!it.str("货号"_gbk).empty() && ini->readBool("system", "auto_hh", true))
            it.set("货号"_gbk, lib.str("货号"_gbk));
        it.set("规格"_gbk, lib.str("规格"_gbk));
        it.set("条形码"_gbk, lib.str("条形码"_gbk));
        it.set("成本价"_gbk, lib.number("成本价"_gbk));
        it.set("重量"_gbk, lib.number("重量"_gbk));
        it.set("佣金率"_gbk, lib.number("佣金率"_gbk));
        for (const char* c : {"供应商", "数量单位", "套餐组", "原料组"})
            it.set(text::fromUtf8(c), lib.str(text::fromUtf8(c)));
        try {
            it.set("图片"_gbk, lib.str("图片"_gbk));
        } catch (const std::exception&) {
        }
    }
}

// The short name and the article number cut from the title or the memo, as the settings ask.
void OrderImportRun::Impl::applyNameRules(db::Query& it, const std::string& memo) {
    const std::string title = it.str("货品名称"_gbk);
    auto extract = [&](const std::string& src, const char* prefix) {
        std::string p(prefix);
        return TDataModule3::get_str(src, ini->readString("system", p + "_qbj", ""),
                                     ini->readString("system", p + "_hbj", ""),
                                     ini->readInteger("system", p + "_size", 0));
    };
    if (ini->readBool("system", "frombt_jc", false)) it.set("货品简称"_gbk, extract(title, "jc"));
    if (ini->readBool("system", "frombz_jc", false)) it.set("货品简称"_gbk, extract(textAfter(memo, title), "jc"));
    if (!it.str("货号"_gbk).empty()) {
        if (ini->readBool("system", "frombt_hh", false)) it.set("货号"_gbk, extract(title, "hh"));
        if (ini->readBool("system", "frombz_hh", false)) it.set("货号"_gbk, extract(textAfter(memo, title), "hh"));
    }
}

// The order's discount and postage shared over the lines that are kept, so that they add
// up to the order's. n and S count every line of the order, skipped ones included, so that
// a refunded line's price never comes back as a discount on the kept lines.
std::vector<ShareLine> OrderImportRun::Impl::lineShares(std::size_t row, const std::vector<std::size_t>& lines) const {
    std::vector<ShareLine> shares;
    for (std::size_t l : lines) {
        ShareLine s{items->number(l, "价格"_gbk), items->number(l, "购买数量"_gbk)};
        s.kept = !text::trim(items->value(l, "标题"_gbk)).empty() && !skippedState(items->value(l, "订单状态"_gbk));
        shares.push_back(s);
    }
    computeShares(shares, orders->number(row, "买家实际支付金额"_gbk), orders->number(row, "买家应付邮费"_gbk));
    return shares;
}

// The columns of one new goods line, from its line of the goods file and its share.
void OrderImportRun::Impl::fillLine(db::Query& it, std::size_t row, std::size_t l, const ShareLine& share,
                                    const LineContext& c, bool firstAppended) {
    it.set("conno", c.rowId);
    it.set("物流订单号"_gbk, items->value(l, "订单编号"_gbk));
    it.set("货品名称"_gbk, OrderWriter::cleanTitle(items->value(l, "标题"_gbk)));
    it.set("货品价格"_gbk, share.price);
    const std::string code = items->value(l, "商家编码"_gbk);
    it.set("规格"_gbk, code);
    it.set("数量"_gbk, share.quantity);
    it.set("订单时间"_gbk, c.orderTime);
    it.set("店铺ID"_gbk, c.shop);
    it.set("货号"_gbk, code);
    if (!c.orderTime.isNull()) it.set("订单日期"_gbk, c.orderTime.asDateTime().dateOnly());
    const std::string package = items->hasColumn("套餐信息"_gbk) ? items->value(l, "套餐信息"_gbk) : std::string();
    const std::string attrs = items->value(l, "商品属性"_gbk);
    it.set("货品描述"_gbk, package.empty() ? attrs : text::trim(attrs + " 套餐："_gbk + package));
    it.set("备注"_gbk, c.messageOnFirst && firstAppended ? col(row, "买家留言"_gbk) : items->value(l, "备注"_gbk));
    it.set("优惠金额"_gbk, share.discount);
    it.set("客户支付邮费"_gbk, share.postage);
    it.set("总金额"_gbk, it.number("货品价格"_gbk) * it.number("数量"_gbk) + it.number("客户支付邮费"_gbk) +
                             it.number("优惠金额"_gbk));
    if (c.library) fillFromLibrary(it);
    applyNameRules(it, c.memo);
}

void OrderImportRun::Impl::importGoods(std::size_t row, const std::string& cleaned, bool notPrinted) {
    db::Query& order = dm.ADOQuery1;
    db::Query& it = dm.ADOQuery3;
    const long long rowId = order.integer("id");
    const std::string orderNo = col(row, "订单编号"_gbk);
    if (!notPrinted && dm.sfcz_dd(cleaned, order.str("昵称"_gbk), orderNo)) return;
    if (dm.cfhp(rowId, orderNo) != 0) return;
    if (skippedState(col(row, "订单状态"_gbk))) return;

    dm.ADOConnection1.execute("delete from item where 物流订单号=? and conno<>?"_gbk, {orderNo, rowId});

    const std::vector<std::size_t>& lines = items->orderLines(orderNo);
    const std::vector<ShareLine> shares = lineShares(row, lines);

    it.close();
    it.setSql("select * from item where conno=?", {rowId});
    it.open();

    const LineContext context{rowId, text::trim(in.shop), order.str("订单备注"_gbk), order.value("订单时间"_gbk),
                              ini->readBool("system", "kddhpjc", false), lines.size() > 1};
    // The order row is rebuilt once, after its last line.
    TDataModule3::OrderLines run(dm);
    bool first = true; // the first line appended for the order
    for (std::size_t k = 0; k < lines.size(); ++k) {
        if (shares[k].kept) {
            const bool firstAppended = first;
            first = false;
            try {
                it.append();
                fillLine(it, row, lines[k], shares[k], context, firstAppended);
                it.post();
                ++goods;
            } catch (const std::exception&) {
                it.cancel();
            }
        }
        view.goodsCounter(goods);
        view.processMessages();
    }
    try {
        run.finish();
    } catch (const db::DbBusy&) {
        throw;
    } catch (const std::exception& e) {
        // The lines are stored; the order row keeps the values it had before them.
        text::writeLog("tovani", "order " + orderNo + ": " + e.what());
    }
}

} // namespace tovani

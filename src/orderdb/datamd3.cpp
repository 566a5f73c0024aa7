/*
 * Fills new order rows with defaults and a provisional serial, then derives their remaining
 * columns when they are posted. The item dataset shares the order connection, and its handlers
 * rebuild the order row from the lines. All rules read the host settings through one member, which
 * prefers the reading of the innermost settings scope over the file. A new row's serial is checked
 * again under the settings file's lock at the post, so appending and posting work as a pair
 * through issuedSerial_. The free functions at the end are text helpers without shared state.
 */
#include "datamd3.h"

#include "courier.h"
#include "itemrules.h"
#include "orderwriter.h"
#include "rules/markers.h"
#include "rules/scramble.h"

#include "platform/settings/inifile.h"
#include "platform/settings/paths.h"
#include "platform/text/datetime.h"
#include "platform/text/text.h"

namespace orderdb {

std::string hostFolder;
std::string hostName;
std::string identity;
// The constructor does not set this pointer; whoever creates the instance assigns it, and the
// destructor clears it only if it still points to the dying instance.
TDataModule3* DataModule3 = nullptr;

std::string hostSettingsFile() { return hostFolder + hostName + ".ini"; }
settings::IniFile hostSettings(settings::IniFile::Mode mode) { return settings::IniFile(hostSettingsFile(), mode); }

// The handlers capture this, which is one reason the module cannot be copied. They work on the
// query they are given rather than on ADOQuery1, because recomputeOrder lends the order handlers
// to a query of its own.
TDataModule3::TDataModule3(Variant v) : variant_(v) {
    ADOQuery1.setConnection(&ADOConnection1);
    ADOQuery1.setSql("select * from shou");
    ADOQuery1.onNewRecord = [this](db::Query& q) { ADOQuery1NewRecord(q); };
    ADOQuery1.beforePost = [this](db::Query& q) { ADOQuery1BeforePost(q); };
    ADOQuery1.afterPost = [this](db::Query& q) { ADOQuery1AfterPost(q); };
    ADOQuery3.setConnection(&ADOConnection1);
    ADOQuery3.setSql("select * from item where id=0");
    ADOQuery3.onNewRecord = [this](db::Query& q) { ADOQuery3NewRecord(q); };
    ADOQuery3.beforePost = [this](db::Query& q) { ADOQuery3BeforePost(q); };
    ADOQuery3.afterPost = [this](db::Query& q) { ADOQuery3AfterPost(q); };
    DataModuleCreate();
}

// Datasets close before the connections they run on.
TDataModule3::~TDataModule3() {
    ADOQuery1.close();
    ADOQuery3.close();
    ADOConnection3.close();
    ADOConnection2.close();
    ADOConnection1.close();
    if (DataModule3 == this) DataModule3 = nullptr;
}

// Only the address of settings is kept, so the reading must outlive the scope. Scopes have to end
// in reverse order of their creation, since each one puts back the reading it found.
TDataModule3::SettingsScope::SettingsScope(TDataModule3& module, const settings::IniFile& settings)
    : m_(module), outer_(module.scoped_) {
    m_.scoped_ = &settings;
    (void)settings.sectionExists("system"); // the reading is taken as the step begins
}

TDataModule3::SettingsScope::~SettingsScope() { m_.scoped_ = outer_; }

// The result refers either to the scope's reading or to the object placed in own, so own must live
// as long as the reference is used.
const settings::IniFile& TDataModule3::hostSettings(std::optional<settings::IniFile>& own) const {
    if (scoped_) return *scoped_;
    return own.emplace(hostSettingsFile(), settings::IniFile::Mode::Snapshot);
}

// The returned reference holds until a call with a different reading replaces the object.
const ContentsSettings& TDataModule3::contentsSettings(std::optional<settings::IniFile>& own) {
    const settings::IniFile& ini = hostSettings(own);
    std::shared_ptr<const void> reading = ini.reading();
    // Readings are compared by identity, not by content. Keeping contentsFrom_ holds the old
    // reading alive, so a new one cannot turn up at the same address and be mistaken for it.
    if (!contents_ || reading != contentsFrom_) {
        contents_ = std::make_unique<ContentsSettings>(ContentsSettings::read(ini));
        contentsFrom_ = std::move(reading);
    }
    return *contents_;
}

// Each construction resets the three host texts, so other values must be assigned after the module
// exists.
void TDataModule3::DataModuleCreate() {
    hostFolder = paths::programFolder();
    hostName = "Ardessa";
    identity.clear();
}

std::string TDataModule3::getsoftname() { return "Dorrit"; }

std::string TDataModule3::lsh() {
    std::optional<settings::IniFile> own;
    return lsh(hostSettings(own));
}

// Only computes a number and records nothing: two calls without a write of plsh in between give
// the same serial. If plsh holds today's prefix followed by 00041, the result ends in 00042; after
// 99999 the counter simply grows to 100000.
std::string TDataModule3::lsh(const settings::IniFile& ini) {
    const std::string prefix = "L" + text::today().compactDate();
    std::string last = ini.readString("system", "plsh", "");
    if (last.empty()) {
        // No serial recorded: continue from the day's highest one in the table. Longer
        // serials come first, so that a six-digit counter beats "99999".
        db::Query q(&ADOConnection1);
        q.setSql("select top 1 流水号 from shou where 流水号 like ? order by len(流水号) desc, 流水号 desc"_gbk,
                 {"%" + prefix + "%"});
        q.open();
        if (q.eof()) return prefix + "00001";
        last = q.str("流水号"_gbk);
    } else if (!text::contains(last, prefix)) {
        // The recorded serial belongs to another day, so counting starts again at 1.
        return prefix + "00001";
    }
    // A recorded serial with nothing, or no number, behind the prefix counts as 1, so the next one
    // is 00002.
    long long counter = text::toInt(last.size() > prefix.size() ? last.substr(prefix.size()) : "").value_or(1);
    return prefix + text::padInt(counter + 1, 5);
}

std::string TDataModule3::get_str(std::string_view text, std::string_view startMarker, std::string_view endMarker,
                                  long long size) {
    return orderdb::get_str(text, startMarker, endMarker, size);
}

std::string TDataModule3::EncrypKey(std::string_view src, std::string_view key) { return orderdb::EncrypKey(src, key); }
std::string TDataModule3::UncrypKey(std::string_view src, std::string_view key) { return orderdb::UncrypKey(src, key); }

void TDataModule3::ADOQuery1NewRecord(db::Query& q) {
    const std::string empty;
    q.set("原始地址"_gbk, empty);
    q.set("昵称"_gbk, empty);
    q.set("客户情况说明"_gbk, empty);
    // Remembered so that the before-post rule can tell a serial issued here from one the writer
    // put in afterwards.
    issuedSerial_ = lsh();
    q.set("流水号"_gbk, issuedSerial_);
    q.set("卖家昵称"_gbk, identity);
    for (const auto* f : {&"成本价"_gbk, &"货品价格"_gbk, &"客户支付邮费"_gbk, &"邮费"_gbk, &"数量"_gbk,
                          &"优惠金额"_gbk, &"总金额"_gbk, &"净利润"_gbk})
        q.set(*f, 0);
    q.set("是否结算"_gbk, false);
    q.set("是否打印"_gbk, false);
    q.set("清单是否打印"_gbk, false);
    for (const auto* f : {&"备注"_gbk, &"货品名称"_gbk, &"物流订单号"_gbk, &"店铺ID"_gbk, &"运送方式"_gbk})
        q.set(*f, empty);
    const text::DateTime now = text::now();
    q.set("日期"_gbk, now.dateOnly());
    q.set("时间"_gbk, now);
    q.set("出入库日期"_gbk, now.dateOnly());
    q.set("打印序号"_gbk, 0);
    q.set("旗标"_gbk, empty);
    try {
        q.set("订单备注"_gbk, empty);
    } catch (const db::DbError&) {
        // an older database without the column
    }
}

// With a total of 100, a cost of 30, a quantity of 2 and postage of 8 the result is 100 - 60 - 8 =
// 32. Order rows and item rows both use it, as they share these column names.
db::Value netProfit(const db::Query& q) {
    db::Value total = q.value("总金额"_gbk), cost = q.value("成本价"_gbk), qty = q.value("数量"_gbk),
              post = q.value("邮费"_gbk);
    if (total.isNull() || cost.isNull() || qty.isNull() || post.isNull()) return {};
    return total.asFloat() - cost.asFloat() * qty.asFloat() - post.asFloat();
}

void TDataModule3::ADOQuery1BeforePost(db::Query& q) {
    if (variant_.deliveryAddress) {
        try {
            q.set("收货地址"_gbk, splitAddressByBlanks(q.str("地址"_gbk), "dc"));
        } catch (const db::DbError&) {
            // A failure while deriving the street part must not stop the post, so the column
            // becomes empty instead.
            q.set("收货地址"_gbk, std::string());
        }
    }
    // The rebuild of an order row posts through this handler too, so the profit follows the new
    // totals without being set there.
    q.set("净利润"_gbk, netProfit(q));
    std::optional<settings::IniFile> own;
    const bool isNew = q.isNull("id");
    if (isNew) {
        // The serial is issued again under the settings file's lock: another process may
        // have issued the one this row got when it was appended. The file is read afresh
        // under the lock, whatever reading a scope holds.
        settings::IniFile serials = orderdb::hostSettings(settings::IniFile::Mode::Snapshot);
        settings::IniFile::Lock lock(serials);
        // A serial that the writer replaced is kept as it is, yet it is still recorded below as
        // the last one issued. Otherwise, if another process has meanwhile recorded the same
        // number ending in 00042, this row moves on to 00043.
        if (q.str("流水号"_gbk) == issuedSerial_) {
            std::string fresh = lsh(serials); // read first here, under the lock
            if (fresh != issuedSerial_) q.set("流水号"_gbk, fresh);
        }
        serials.writeString("system", "plsh", q.str("流水号"_gbk));
        // Without a scope, the rest of the rules read the file as the lock found it.
        if (!scoped_) own.emplace(std::move(serials));
    }
    // Inside a scope the rules keep the scope's reading even for a new row; only the serial came
    // from the file.
    const settings::IniFile& ini = own ? *own : hostSettings(own);
    q.set("货品名称"_gbk, stripVoicedKatakana(q.str("货品名称"_gbk)));
    q.set("备注"_gbk, stripVoicedKatakana(q.str("备注"_gbk)));
    if (isNew && q.str("状态"_gbk) != "已注销"_gbk) {
        q.set("出入库日期"_gbk, text::today());
        // No value from stockState leaves the row's state as the writer set it.
        if (auto state = OrderWriter::stockState(q.str("类别"_gbk), ini.readInteger("system", "auto_crk", 0)))
            q.set("状态"_gbk, *state);
    }
    // A courier already on the row is never replaced, and this applies to edited rows as well as
    // new ones.
    if (variant_.courierRules && ini.readBool("system", "autotokdlx", false) && q.str("快件类型"_gbk).empty())
        q.set("快件类型"_gbk, assignCourierType(q, ADOConnection3, ini));
}

void TDataModule3::ADOQuery1AfterPost(db::Query& q) {
    const std::string shop = q.str("店铺ID"_gbk);
    // A scope's reading that holds the shop already: the step began with it recorded (a
    // missing key reads as a text no shop can be).
    if (scoped_ && scoped_->readString("system", "shopid", "\x01") == shop) return;
    // The qualifier is needed: inside the class the member hostSettings would hide the free
    // function, whose default mode is Live.
    orderdb::hostSettings().writeString("system", "shopid", shop);
}

// With the verb 导入, the unit 订单 and 3 stored, the middle sentence reads 已导入 3 个订单，其余订单没有导入。
std::string busyMessage(std::string_view database, std::string_view verb, std::string_view unit, long stored) {
    const std::string v(verb), u(unit);
    std::string m = std::string(database) + "正被其他程序使用，"_gbk + v + "已停止。"_gbk;
    m += stored == 0 ? "没有"_gbk + v + "任何"_gbk + u + "。"_gbk
                     : "已"_gbk + v + " " + std::to_string(stored) + " 个"_gbk + u + "，其余"_gbk + u + "没有"_gbk + v + "。"_gbk;
    return m + "\r\n请关闭正在使用数据库的程序后再"_gbk + v + "。"_gbk;
}

// "A B C D E" gives sf "A", cs "B", qy "C" and dc "D E". "A B C" has only two blanks, so qy is
// empty and dc is "C". Blanks in a row count one by one: in "A  B" the cs part is empty.
std::string splitAddressByBlanks(std::string_view address, std::string_view part) {
    // The first three blanks, the last one and how many there are.
    std::size_t blanks[3] = {0, 0, 0}, count = 0, last = 0;
    for (std::size_t i = 0; i < address.size(); i += text::charLen(address, i))
        if (address[i] == ' ') {
            if (count < 3) blanks[count] = i;
            ++count;
            last = i;
        }
    auto between = [&](std::size_t from, std::size_t to) { return text::trim(address.substr(from, to - from)); };
    if (part == "sf" && count >= 1) return between(0, blanks[0]);
    if (part == "cs" && count >= 2) return between(blanks[0] + 1, blanks[1]);
    if (part == "qy" && count >= 3) return between(blanks[1] + 1, blanks[2]);
    if (part == "dc" && count > 0) {
        // With fewer than three blanks the street is what follows the last one; with more, later
        // blanks belong to the street and stay in it.
        std::size_t after = count >= 3 ? blanks[2] : last;
        return text::trim(address.substr(after + 1));
    }
    return {};
}

std::string textAfter(std::string_view s, std::string_view marker) {
    if (marker.empty()) return {};
    std::size_t p = s.find(marker);
    return p == std::string_view::npos ? std::string() : std::string(s.substr(p + marker.size()));
}

std::string stripVoicedKatakana(std::string_view s) {
    static const std::string chars = "ゴガギグゲザジズヅデドポベプビパヴボペブピバヂダゾゼ"_gbk;
    // The first bytes of those characters: a text with none of them keeps every character.
    static const std::string leads = [] {
        std::string l;
        // The step of two relies on every character of chars taking two bytes in GBK.
        for (std::size_t k = 0; k < chars.size(); k += 2)
            if (l.find(chars[k]) == std::string::npos) l += chars[k];
        return l;
    }();
    if (s.find_first_of(leads) == std::string_view::npos) return std::string(s);
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size();) {
        std::size_t n = text::charLen(s, i);
        bool drop = false;
        // Both bytes are compared at a character boundary, so the second byte of one character and
        // the first of the next can never pass for a listed one.
        if (n == 2)
            for (std::size_t k = 0; k + 1 < chars.size(); k += 2)
                if (chars[k] == s[i] && chars[k + 1] == s[i + 1]) drop = true;
        if (!drop) out.append(s.substr(i, n));
        i += n;
    }
    return out;
}

} // namespace orderdb

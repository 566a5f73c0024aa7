// The order data module: the three connections to the host's databases, the order
// dataset (shou) and the item dataset (item) with the rules every writer passes, and
// the library-wide host texts.
#pragma once

#include "platform/db/db.h"
#include "platform/settings/inifile.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace settings {
class IniFile;
}

namespace orderdb {

struct ContentsSettings;

// The three texts of the host's export call; they outlive a module instance.
extern std::string hostFolder; // ends in a separator
extern std::string hostName;
extern std::string identity;

class TDataModule3;
// The library's one module instance (null while none exists).
extern TDataModule3* DataModule3;

// hostFolder + hostName + ".ini".
std::string hostSettingsFile();
// The host's settings file: read as it stands on every call (Live), or as it stood when
// opened (Snapshot).
settings::IniFile hostSettings(settings::IniFile::Mode mode = settings::IniFile::Mode::Live);

class TDataModule3 {
public:
    // Which parts a library builds in: the goods download has no area database.
    struct Variant {
        bool areaConnection = true;
        bool courierRules = true;
        bool deliveryAddress = true; // shou.收货地址: ensured by the upgrade, derived on post
    };

    explicit TDataModule3(Variant v = Variant{true, true, true});
    ~TDataModule3();
    TDataModule3(const TDataModule3&) = delete;
    TDataModule3& operator=(const TDataModule3&) = delete;

    db::Connection ADOConnection1; // order database
    db::Connection ADOConnection2; // system database
    db::Connection ADOConnection3; // area database, opened only when present
    db::Query ADOQuery1;           // order rows
    db::Query ADOQuery3;           // item rows

    // While a writer holds one reading of the host settings for a step (an import line),
    // the rules and handlers read that one instead of the file (a snapshot is taken when
    // the scope begins): a change made meanwhile counts from the next step. The serial
    // number is still issued from the file under its lock. Scopes nest; the innermost counts.
    class SettingsScope {
    public:
        SettingsScope(TDataModule3& module, const settings::IniFile& settings);
        ~SettingsScope();
        SettingsScope(const SettingsScope&) = delete;
        SettingsScope& operator=(const SettingsScope&) = delete;

    private:
        TDataModule3& m_;
        const settings::IniFile* outer_;
    };
    // While the lines of one order are stored one after another, the order row is rebuilt
    // once, after the last of them (finish(), or the scope's end), rather than after each:
    // each rebuild reads every line, so the last one alone decides the row.
    class OrderLines {
    public:
        explicit OrderLines(TDataModule3& module);
        ~OrderLines();
        OrderLines(const OrderLines&) = delete;
        OrderLines& operator=(const OrderLines&) = delete;
        // Rebuilds the order row if a line was stored; its failure reaches the caller.
        void finish();

    private:
        TDataModule3& m_;
        OrderLines* outer_;
    };

    // The host settings as a rule reads them now: the scope's reading, else the file read
    // into own.
    const settings::IniFile& hostSettings(std::optional<settings::IniFile>& own) const;

    bool hasAreaConnection() const { return variant_.areaConnection; }
    const Variant& variant() const { return variant_; }

    void DataModuleCreate();
    void ADOQuery1NewRecord(db::Query& q);
    void ADOQuery1BeforePost(db::Query& q);
    void ADOQuery1AfterPost(db::Query& q);
    // The item rows' rules; the after-post rule recomputes the order row (itemrules.cpp).
    void ADOQuery3NewRecord(db::Query& q);
    void ADOQuery3BeforePost(db::Query& q);
    void ADOQuery3AfterPost(db::Query& q);
    // The order row orderId rebuilt from its item rows, as after an item is posted (for a
    // row whose item was taken away by another order); its order list is its lines' alone.
    void recomputeOrder(long long orderId);

    // Duplicate tests (duplicates.cpp): the row a new order joins (0: a new row), whether
    // the order sits in a recently printed row, an item row of the order under a row.
    long long sfcz(std::string_view address, std::string_view nick, std::string_view orderState);
    bool sfcz_dd(std::string_view address, std::string_view nick, std::string_view orderNumber);
    long long cfhp(long long orderRowId, std::string_view orderNumber);

    // The part of text between two markers, cut to size bytes.
    static std::string get_str(std::string_view text, std::string_view startMarker, std::string_view endMarker,
                               long long size);
    // Reversible scrambling to hex text with the suite key (an empty key: the default key).
    static std::string EncrypKey(std::string_view src, std::string_view key);
    static std::string UncrypKey(std::string_view src, std::string_view key);

    // The next serial number "L" + YYYYMMDD + counter (five digits at least).
    std::string lsh(); // from the settings scope's reading, or the file as it is now
    // The same, with [system] plsh read from settings (the host settings file).
    std::string lsh(const settings::IniFile& settings);
    // The product name that window titles and captions begin with.
    static std::string getsoftname();

private:
    // The row orderId of the dataset orders rebuilt from its lines (款数: lineRows); the
    // dataset is re-opened, and a row it does not hold gets nothing written (false).
    // keepListed: orders the row lists without goods lines stay listed (after a line was
    // posted); otherwise the list is the lines' alone (after lines were moved away).
    // inPlace: nothing but the lines was written since the dataset reached the row (a run
    // of one order's lines), so a dataset still standing on it is not re-opened.
    bool rebuildOrderRow(db::Query& orders, const db::Value& orderId, int lineRows, bool keepListed,
                         bool inPlace = false);

    // How the contents text is assembled, read again only when the settings changed.
    const ContentsSettings& contentsSettings(std::optional<settings::IniFile>& own);

    Variant variant_;
    OrderLines* lines_ = nullptr;       // the innermost run of one order's lines
    db::Value pendingOrder_;            // the order row that run has still to rebuild
    int pendingLines_ = 0;              // and the item dataset's rows after its last line
    const settings::IniFile* scoped_ = nullptr;  // the innermost settings scope's reading
    std::unique_ptr<ContentsSettings> contents_; // as last read
    std::shared_ptr<const void> contentsFrom_;    // from this reading of the settings
    std::string issuedSerial_; // the serial the last new row received
};

// The one message of a run that stopped because another program held its database
// (GBK): database ("订单数据库"), the run's verb ("导入", "下载"), what it stores ("订单",
// "宝贝") and how many it stored before it stopped.
std::string busyMessage(std::string_view database, std::string_view verb, std::string_view unit, long stored);

// One part of a blank-separated address: "sf" province, "cs" city, "qy" district,
// "dc" street; empty when the address has too few blanks or the part is unknown.
std::string splitAddressByBlanks(std::string_view address, std::string_view part);

// The text after the first occurrence of marker; empty when it does not occur or is empty
// (the part of a seller memo behind a goods title).
std::string textAfter(std::string_view text, std::string_view marker);

// The text without the 26 voiced and semi-voiced katakana of GB2312.
std::string stripVoicedKatakana(std::string_view s);

// What "printed" means by the host setting wdydy: SQL fragments and the test on a row.
std::string printedFilter(long long wdydy, bool printed);
std::string printedOrder(long long wdydy);
bool isPrinted(long long wdydy, bool waybillPrinted, bool listPrinted);

// 总金额 - 成本价 × 数量 - 邮费 on a record; null when any of the four is null.
db::Value netProfit(const db::Query& q);

} // namespace orderdb

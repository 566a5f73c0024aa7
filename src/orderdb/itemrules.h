// The item rows' rules beside the data module: the texts the order row is rebuilt from
// (contents text, remarks, marketplace order numbers, sums), the reading of colour,
// size and package name out of a goods description, the expansion of a package or
// raw-material group into component rows, and the picture cache.
#pragma once

#include "platform/text/text.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace db {
class Connection;
class Query;
} // namespace db

namespace settings {
class IniFile;
}

namespace orderdb {

// How the contents text is assembled, from the [system] keys of the host settings.
struct ContentsSettings {
    std::string separator = "，"_gbk; // between the goods
    bool shortName = true;          // jc: the label starts with 货品简称
    bool articleNumber = true;      // hh: the label adds 货号
    bool model = true;              // gg: the label adds 规格
    std::string articleBefore = " ", articleAfter = " ";
    std::string modelBefore = " ", modelAfter = " ";
    bool showLabel = true;       // nj_hpmc
    bool showQuantity = true;    // nj_hpsl
    bool showDescription = true; // nj_hpbz
    std::string removed = "颜色:,颜色：,尺码:,尺码："_gbk; // nj_delstr, a comma list

    static ContentsSettings read(const settings::IniFile& ini);
};

// What the recomputation reads of one goods line.
struct ItemLine {
    std::string name;        // 货品名称
    std::string shortName;   // 货品简称
    std::string articleNo;   // 货号
    std::string model;       // 规格
    std::string description; // 货品描述
    std::string unit;        // 数量单位
    std::string remark;      // 备注
    std::string orderNo;     // 物流订单号
    double quantity = 0, weight = 0, total = 0, buyerPostage = 0, discount = 0, postage = 0;
};

// The order row's values rebuilt from its lines.
struct OrderSummary {
    std::string contents;     // 货品名称: one line per CR or LF, each ended by CR LF
    std::string remarks;      // 备注, in the same form
    std::string orderNumbers; // each entry followed by ","
    double quantity = 0, weight = 0, total = 0, buyerPostage = 0, discount = 0, postage = 0;
};

// A text held as a list of lines: a CR, an LF or a CR LF ends a line (a break at the end
// opens no further line); read back, every line is ended by CR LF.
std::string linesText(std::string_view s);

// The label of a line in the contents text.
std::string goodsLabel(const ItemLine& line, const ContentsSettings& s);

// The order row's texts and sums from its lines, in the order given.
OrderSummary summariseLines(const std::vector<ItemLine>& lines, const ContentsSettings& s);

// Adds a marketplace order number to a list of entries each followed by ","; further
// lines of one order ("123-1", "123-2") enter as the order's own number.
void addOrderNumber(std::string& list, std::string_view orderNo);

// The order row's 物流订单号 after a recomputation: the numbers the row listed (stored,
// comma-separated) that no item row under it carries (rowNumbers: the 物流订单号 of every
// item row under it) and that its lines do not list, in their stored order, then the
// numbers of its lines (fromLines, each entry followed by ","). So an order without goods
// lines (a closed one) stays listed and is never added again by a later import. Unset
// when there is nothing to write (no line numbers).
std::optional<std::string> recomputedOrderList(std::string_view stored, std::string_view fromLines,
                                               const std::vector<std::string>& rowNumbers);

// A goods description with its quantity-discount notes blanked out, and the colour,
// size and package name it names (unset where it names none).
struct DescriptionParts {
    std::string description;
    std::optional<std::string> colour, size, package;
};
DescriptionParts readGoodsDescription(std::string_view description);

// Appends the component rows of a package ("套餐") or raw-material ("原料") group under
// the line mainId of order row conno, once per line and group: an existing expansion
// of the same group is kept, one of another group is replaced. The new rows take the
// stamps, kind, shop, seller, sign and stock state of the order row that orderDataset
// shows; quantity <= 0 appends nothing.
void expandCombination(db::Connection& systemConnection, db::Query& orderDataset, long long conno,
                       long long mainId, long long quantity, std::string_view kind, std::string_view group,
                       std::string_view package);

// The file name of a picture address: the part after its last "/" or "\", without a query.
std::string pictureFileName(std::string_view address);

// "images\" + the picture's file name. When baseFolder + that path holds no file yet,
// the picture is fetched into it in the background; the call never waits for it.
std::string cachePicture(std::string_view baseFolder, std::string_view address);

} // namespace orderdb

// One import run: the marketplace's order export file (and optionally its order-item
// export file) into the order database, through the order data module's datasets.
// The run talks to its window only through ImportView, so tests drive it directly.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace orderdb {
class TDataModule3;
}

namespace tovani {

// What the run shows and asks while it goes.
class ImportView {
public:
    virtual ~ImportView() = default;
    virtual void orderStatus(const std::string& text) = 0; // status line of the orders
    virtual void showOrderCounter(bool shown) = 0;
    virtual void goodsStatus(const std::string& text) = 0; // status line of the goods
    virtual void showGoodsCounter(bool shown) = 0;
    virtual void counters(long customers, long orders) = 0;
    virtual void goodsCounter(long goods) = 0;
    virtual void startProgress(long maximum, bool withGoods) = 0; // also shows the run's page
    virtual void orderProgress(long position, const std::string& percent) = 0;
    virtual void goodsProgress(long position) = 0;
    virtual void finished() = 0;                           // the finish state
    virtual void failed() = 0;                             // the run stopped short: no finish state
    virtual void message(const std::string& text) = 0;     // a plain message box
    virtual bool ask(const std::string& question) = 0;     // a Yes/No confirmation
    virtual void processMessages() = 0;
};

// A view that shows nothing and answers No, for runs without a window (the benchmark,
// the tests); a caller overrides what it wants to see.
class SilentImportView : public ImportView {
public:
    void orderStatus(const std::string&) override {}
    void showOrderCounter(bool) override {}
    void goodsStatus(const std::string&) override {}
    void showGoodsCounter(bool) override {}
    void counters(long, long) override {}
    void goodsCounter(long) override {}
    void startProgress(long, bool) override {}
    void orderProgress(long, const std::string&) override {}
    void goodsProgress(long) override {}
    void finished() override {}
    void failed() override {}
    void message(const std::string&) override {}
    bool ask(const std::string&) override { return false; }
    void processMessages() override {}
};

struct ImportInput {
    std::string orderFile; // path (GBK)
    std::string itemFile;  // empty: no goods lines
    std::string importTag; // the wizard's import tag (stored in 卖家留言)
    std::string shop;      // the wizard's shop
};

struct ImportCounts {
    long customers = 0, orders = 0, goods = 0;
    bool opened = false; // false: the files could not be opened, nothing was imported
    bool failed = false; // the run stopped: another program holds the order database
};

class OrderImportRun {
public:
    OrderImportRun(orderdb::TDataModule3& module, ImportView& view, ImportInput input);
    ~OrderImportRun();

    // Runs to the end of the order file; an open failure shows its message and returns.
    ImportCounts execute();
    const std::vector<std::string>& log() const;

private:
    struct Impl;
    std::unique_ptr<Impl> d_;
};

// The discount and postage shares of the goods lines of one order. n and S (the sum of
// price × quantity) count every line of the order, kept or not; D = paid − postage − S.
// Each kept line j (counted over the kept lines) below n gets D × its value ÷ S (D ÷ n
// when S is 0) and postage ÷ n, at two decimals; the n-th, when every line is kept,
// takes what the rounded shares before it left. Lines not kept get nothing.
struct ShareLine {
    double price = 0, quantity = 0;
    bool kept = true;
    double discount = 0, postage = 0, total = 0;
};
void computeShares(std::vector<ShareLine>& lines, double paid, double postage);

// A number written with two decimals (halves away from zero) and read back.
double round2(double v);

} // namespace tovani

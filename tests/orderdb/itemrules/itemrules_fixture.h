// A host folder in the suite's current schema with a data module open on it, and the
// writers' steps: post an order row, then post lines under it through the item dataset.
#pragma once

#include "hostfolder.h"
#include "orderdb/datamd3.h"
#include "orderdb/schema.h"
#include "platform/settings/inifile.h"
#include "platform/settings/paths.h"
#include "platform/text/datetime.h"
#include "platform/text/text.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

// The folder and SQL on its files.
class TempHost {
public:
    TempHost() {
        static int counter = 0;
        root_ = std::filesystem::temp_directory_path() /
                ("dorrit_items_" + std::to_string(::getpid()) + "_" + std::to_string(counter++));
        std::filesystem::remove_all(root_);
        std::filesystem::create_directories(root_);
        ::setenv("DORRIT_DRIVE_C", (root_ / "drive_c").c_str(), 1);
        ::setenv("DORRIT_SUITE_SETTINGS", (root_ / "suite.ini").c_str(), 1);
        dir_ = root_ / "host";
        hostsim::FolderOptions o;
        o.currentSchema = true;
        hostsim::createHostFolder(dir_, o);
    }
    ~TempHost() {
        std::error_code ec;
        std::filesystem::remove_all(root_, ec);
    }
    const std::filesystem::path& dir() const { return dir_; }
    std::string folderText() const { return paths::fromNative(dir_) + "/"; }
    void sql(const std::string& file, const std::string& utf8) const { hostsim::runSql(dir_ / file, utf8); }

    // The rows of a query (UTF-8) as texts joined by '|', NULL as "NULL".
    std::vector<std::string> rows(const std::string& file, const std::string& utf8) const {
        sqlite3* h = nullptr;
        if (sqlite3_open_v2((dir_ / file).c_str(), &h, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
            sqlite3_close(h);
            throw std::runtime_error("cannot open " + file);
        }
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(h, utf8.c_str(), -1, &st, nullptr) != SQLITE_OK) {
            std::string msg = sqlite3_errmsg(h);
            sqlite3_close(h);
            throw std::runtime_error(msg + " in " + utf8);
        }
        std::vector<std::string> out;
        while (sqlite3_step(st) == SQLITE_ROW) {
            std::string row;
            for (int i = 0; i < sqlite3_column_count(st); ++i) {
                if (i) row += "|";
                const unsigned char* t = sqlite3_column_text(st, i);
                row += t ? reinterpret_cast<const char*>(t) : "NULL";
            }
            out.push_back(row);
        }
        sqlite3_finalize(st);
        sqlite3_close(h);
        return out;
    }

private:
    std::filesystem::path root_, dir_;
};

class ItemFixture : public ::testing::Test {
protected:
    using Change = std::function<void(db::Query&)>;

    void SetUp() override {
        text::setClock(&clock);
        m = std::make_unique<orderdb::TDataModule3>();
        orderdb::hostFolder = h.folderText();
        orderdb::hostName = "Ardessa";
        orderdb::identity = "seller";
        orderdb::openDatabases(*m, orderdb::hostFolder);
    }
    void TearDown() override {
        m.reset();
        text::setClock(nullptr);
    }
    settings::IniFile ini() const { return settings::IniFile(orderdb::hostSettingsFile()); }

    // An order row stamped a day before its lines, as a writer posts it.
    long long postOrder(const std::string& kind = "销售"_gbk, const Change& change = {}) {
        clock.set(orderTime);
        auto& q = m->ADOQuery1;
        q.open();
        q.append();
        q.set("地址"_gbk, "a b c d");
        q.set("类别"_gbk, kind);
        if (change) change(q);
        q.post();
        clock.set(lineTime);
        return q.integer("id");
    }

    // A line of the order row through the item dataset, opened on the row's lines.
    long long postLine(long long orderId, const std::string& name, double quantity, const Change& change = {}) {
        auto& q = m->ADOQuery3;
        const std::string sql = "select * from item where conno=" + std::to_string(orderId);
        if (q.sql() != sql || !q.active()) {
            q.setSql(sql);
            q.open();
        }
        q.append();
        q.set("conno", orderId);
        q.set("货品名称"_gbk, name);
        q.set("数量"_gbk, quantity);
        if (change) change(q);
        q.post();
        return q.integer("id");
    }

    const text::DateTime orderTime{2010, 1, 4, 8, 0, 0}, lineTime{2010, 1, 5, 9, 30, 15};
    text::FixedClock clock{lineTime};
    TempHost h;
    std::unique_ptr<orderdb::TDataModule3> m;
};

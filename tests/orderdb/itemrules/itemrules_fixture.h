// A host folder in the suite's current schema with a data module open on it, and the
// writers' steps: post an order row, then post lines under it through the item dataset.
#pragma once

#include "hostfixture.h"
#include "orderdb/datamd3.h"
#include "orderdb/schema.h"
#include "platform/settings/inifile.h"
#include "platform/settings/paths.h"
#include "platform/text/datetime.h"
#include "platform/text/text.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

// The folder in the current schema, with SQL on its files.
struct TempHost : HostFixture {
    TempHost() : HostFixture(hostsim::FolderOptions{true}) {}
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

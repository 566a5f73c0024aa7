// Every database the suite creates (the host stand-in's folders as the suite upgrades
// them, the SMS client's history) keeps a text as text: a value that looks like a number
// ("000123", "0099.50") reads back as it was written, in every column that holds texts.
#include "apps/sms/history/history.h"
#include "hostfixture.h"
#include "orderdb/schema.h"
#include "platform/db/db.h"
#include "platform/settings/paths.h"
#include "platform/text/text.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

// Writes the two texts into every text column of every table of the file and reads them
// back; returns the columns that changed them, and those of a kind the dataset cannot tell.
std::vector<std::string> textColumnsThatChangeTexts(db::Connection& c) {
    std::vector<std::string> wrong;
    for (const std::string& table : c.tableNames()) {
        db::Query q(&c);
        q.setSql("select * from " + table + " where 1=0");
        q.open();
        if (q.fieldNames().empty() || table == "crk") continue; // a saved query
        for (const char* value : {"000123", "0099.50"}) {
            std::vector<std::string> texts;
            q.append();
            for (const std::string& f : q.fieldNames()) {
                if (q.fieldKind(f) == db::FieldKind::Unknown) wrong.push_back(text::toUtf8(table + "." + f) + " (unknown kind)");
                if (q.fieldKind(f) != db::FieldKind::Text) continue;
                q.set(f, value);
                texts.push_back(f);
            }
            q.post();
            db::Query back(&c);
            back.setSql("select * from " + table + " where id=?", {q.value("id")});
            back.open();
            for (const std::string& f : texts)
                if (back.str(f) != value) wrong.push_back(text::toUtf8(table + "." + f + ": " + back.str(f)));
        }
    }
    return wrong;
}

TEST(SuiteDatabases, TextColumnsKeepTextsThatLookLikeNumbers) {
    struct Case {
        const char* name;
        hostsim::FolderOptions options;
    } cases[] = {{"old host folder", {}}, {"current host folder", {true}}, {"one-file host folder", oneFileFolder()}};
    for (const Case& k : cases) {
        HostFixture h(k.options);
        auto m = h.module(); // upgraded by the suite
        for (db::Connection* c : {&m->ADOConnection1, &m->ADOConnection2, &m->ADOConnection3}) {
            if (!c->connected()) continue;
            EXPECT_EQ(textColumnsThatChangeTexts(*c), std::vector<std::string>{}) << k.name << " " << c->fileName();
        }
    }

    HostFixture h;
    const std::filesystem::path file = h.dir() / "parlen.mdb";
    db::createDatabase(file, sms::historyTemplate());
    db::Connection history;
    history.setConnectionString(sms::historyConnectionString(paths::fromNative(h.dir()) + "/"));
    EXPECT_EQ(textColumnsThatChangeTexts(history), std::vector<std::string>{});
    // The history search finds a subject by a part of it that looks like a number.
    sms::History log(history);
    sms::History::Conditions all{text::today(), text::today(), "0099", "acc"};
    sms::SmsItem sent;
    sent.numbers = "13800000000";
    sent.subject = "0099.50";
    sent.content = "000123";
    log.logSent(sent, "acc");
    EXPECT_EQ(log.search(all).size(), 1u);
}

} // namespace

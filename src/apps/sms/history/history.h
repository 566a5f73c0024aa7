// The history database of sent messages (parlen.mdb in the program's folder, table msg):
// its layout, the row each sent message appends, and the search and delete of the
// history window. Every value reaches SQL as a parameter. Texts are GBK.
#pragma once

#include "apps/sms/queue/sendloop.h"

#include "platform/db/db.h"
#include "platform/text/datetime.h"

#include <string>
#include <vector>

namespace sms {

// The statements that make an empty history database.
const std::vector<std::string>& historyTemplate();

// A history database made by an earlier version, whose table stores texts that look like
// numbers as numbers, gets its table made anew with the same rows (true); a current one is
// left as it is. Errors propagate; a failure leaves the table as it was.
bool upgradeHistory(db::Connection& c);

// The connection text of the history database in folder (a suite path ending in the
// separator), with the database password setting.
std::string historyConnectionString(const std::string& folder);

class History : public SentLog {
public:
    explicit History(db::Connection& connection);

    // Appends the row of one sent message: today, now and the account, then its texts.
    void logSent(const SmsItem& message, const std::string& account) override;

    struct Row {
        long long id = 0;
        std::string numbers, subject, content;
        text::DateTime sentAt;
    };
    struct Conditions {
        text::DateTime from, to; // days, both included
        std::string keyword;     // plain text, found anywhere in the three texts; blank: any
        std::string account;
    };
    // The rows that match, in the database's order. The result is remembered.
    const std::vector<Row>& search(const Conditions& c);
    const std::vector<Row>& lastResult() const { return last_; }

    // Deletes exactly the rows the last search showed (rows logged since are kept) and
    // returns how many went.
    int deleteShown();

private:
    db::Connection& c_;
    db::Query append_;
    std::vector<Row> last_;
};

} // namespace sms

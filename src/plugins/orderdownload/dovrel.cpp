#include "dovrel.h"

#include "cmain.h"

#include "orderdb/datamd3.h"
#include "platform/text/text.h"
#include "platform/win/app.h"
#include "platform/win/qtext.h"

#include <QPlainTextEdit>

namespace dovrel {

std::string hostProgram;

namespace {
TcmainForm* form = nullptr;
}

TcmainForm* window() { return form; }

void ensureDataModule() {
    if (!orderdb::DataModule3) orderdb::DataModule3 = new orderdb::TDataModule3();
}

TcmainForm* ensureWindow() {
    win::ensureApplication();
    // Comes before the window, because creating the window opens the databases through this
    // module.
    ensureDataModule();
    if (!form) {
        form = new TcmainForm();
        OrderCrawler* c = form->crawler();
        c->downloaddd = [](const std::string& n, const std::string& f, const std::string& k) {
            // form is looked up at each call, so with no window the order is reported as failed
            // instead of dereferencing null.
            return form ? downloadOrder(*form, n, f, k) : DownloadOutcome{"下载失败(0)"_gbk, {}};
        };
        c->disconnectDatabase = disconnectOrderDatabase;
        c->hostProgram = [] { return hostProgram; };
    }
    return form;
}

void freeAll() {
    delete form;
    form = nullptr;
    delete orderdb::DataModule3;
    orderdb::DataModule3 = nullptr;
}

void disconnectOrderDatabase() {
    if (!orderdb::DataModule3) return;
    orderdb::DataModule3->ADOQuery1.close();
    orderdb::DataModule3->ADOQuery3.close();
    orderdb::DataModule3->ADOConnection1.close();
}

void startListedRun(std::vector<ListEntry> entries, int launchMode) {
    TcmainForm* w = ensureWindow();
    OrderCrawler* c = w->crawler();
    c->resetRun();
    c->setEntries(std::move(entries));
    CrawlModel& m = c->model();
    m.launchMode = launchMode;
    m.total = int(m.entries.size());
    m.progressMax = 10 * m.total;
    m.buttonCaption = caption::pause();
    c->setPage(CrawlModel::p2);
    c->changed();
}

void startAllPagesRun(const std::string& pageHtml, const std::string& listUrl) {
    TcmainForm* w = ensureWindow();
    w->Memo1->setPlainText(win::toQt(pageHtml));
    w->crawler()->startAllPagesRun(pageHtml, listUrl);
}

void runModal() { ensureWindow()->exec(); }

} // namespace dovrel

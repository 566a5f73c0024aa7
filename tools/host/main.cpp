// The host stand-in: creates a host folder and calls plug-in exports by name with the
// host's text form, optionally driving the plug-in's windows from a script.
#include "driver.h"
#include "hostfolder.h"
#include "popmenu.h"
#include "services.h"
#include "ship.h"

#include "platform/db/db.h"
#include "platform/hostabi/hostabi.h"
#include "platform/hostabi/library.h"
#include "platform/text/text.h"
#include "platform/win/app.h"
#include "platform/win/launcher.h"
#include "platform/win/copydata.h"

#include <QApplication>
#include <QDateTime>
#include <QFile>
#include <QTextStream>
#include <QTimer>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

namespace {

// Goes to stderr, so stdout carries results only. The 2 is the exit code for a bad command line; 1
// stands for an error, 3 for a script that failed or did not finish, and send adds 4 and 5.
int usage() {
    std::cerr << "usage:\n"
                 "  host create <folder> [--current] [--no-sysdb] [--no-codedb] [--host-name NAME]\n"
                 "              [--register LIBRARY]...\n"
                 "  host call <library> <export> [hostFolder hostName identity] [--script FILE|-]\n"
                 "  host report <folder>\n"
                 "  host send <caption> <text> [--timeout MS]\n"
                 "  host popmenu <folder> <address> [--login NICK PASSWORD] [--identity ID] [--host-name NAME]\n"
                 "               [--tick ORDER]... [--cname TEXT] [--script FILE|-]\n"
                 "  host ship <folder> <caption> [--courier NAME] [--waybill PREFIX] [--limit ROWS] [--timeout MS]\n"
                 "  host market <127.0.0.1:port>    point every page host at the fake marketplace\n"
                 "  host gateways <127.0.0.1:port>  point the SMS gateway clients at the fake service\n";
    return 2;
}

int create(const std::vector<std::string>& args) {
    // The folder has to be the first argument. All options are parsed before anything is written,
    // so a mistake among them leaves the disk untouched.
    if (args.empty()) return usage();
    hostsim::FolderOptions o;
    std::vector<std::string> servers;
    std::filesystem::path folder = args[0];
    for (std::size_t i = 1; i < args.size(); ++i) {
        // The last of --current and --old wins. An option that lacks its value, such as a trailing
        // --host-name, fails the size test and falls through to usage.
        if (args[i] == "--current") o.currentSchema = true;
        else if (args[i] == "--old") o.currentSchema = false;
        else if (args[i] == "--no-sysdb") o.systemDatabase = false;
        else if (args[i] == "--no-codedb") o.areaDatabase = false;
        else if (args[i] == "--host-name" && i + 1 < args.size()) o.hostName = text::fromUtf8(args[++i]);
        else if (args[i] == "--register" && i + 1 < args.size()) servers.push_back(args[++i]);
        else return usage();
    }
    hostsim::createHostFolder(folder, o);
    // The host runs from its own folder: a copy of this program lives there.
    char self[4096];
    // readlink does not terminate its result, so one byte is held back for the NUL set below. When
    // the link cannot be read, the copy is skipped and the folder still counts as created.
    ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n > 0) {
        self[n] = 0;
        std::filesystem::path target = folder / "host";
        std::error_code ec;
        // When this program already runs as the folder's own copy, removing the target would
        // delete the very file to be copied. A target that does not exist yet compares as
        // different.
        if (!std::filesystem::equivalent(self, target, ec)) {
            // Linux refuses to write into a program that is running. Removing the name first lets
            // a copy still in use carry on while a new file takes its place.
            std::filesystem::remove(target, ec);
            std::filesystem::copy_file(self, target, std::filesystem::copy_options::overwrite_existing);
        }
    }
    // As an installer does: the automation servers among the plug-ins are registered.
    for (const auto& lib : servers) {
        // The comma expression prints the message and then yields 1 as the exit code. Libraries
        // earlier in the list are registered by then, and the folder stays.
        if (!std::filesystem::exists(lib)) return (std::cerr << "no library " << lib << "\n", 1);
        // The path is made absolute so that it does not depend on the launched program's working
        // directory.
        win::launch("regsvr32", {"/s", text::fromUtf8(std::filesystem::absolute(lib).string())});
    }
    std::cout << "created " << std::filesystem::absolute(folder).string() << "\n";
    return 0;
}

// What the suite wrote into the folder's order database.
int report(const std::vector<std::string>& args) {
    if (args.empty()) return usage();
    db::Connection c;
    c.setConnectionString("Data Source=" + text::fromUtf8(args[0]) + "/mydatabase.mdb");
    c.open();
    db::Query q(&c);
    q.setSql("select count(*) as n from shou");
    q.open();
    // The count is read before close, because the same query object is used again for the next
    // statement.
    long long customers = q.integer("n");
    long long orders = 0;
    q.close();
    q.setSql("select 物流订单号 from shou"_gbk);
    q.open();
    for (q.first(); !q.eof(); q.next())
        if (!q.str("物流订单号"_gbk).empty()) orders += long(text::split(q.str("物流订单号"_gbk), ',').size());
    q.close();
    q.setSql("select count(*) as n from item");
    q.open();
    std::cout << "customers (order rows): " << customers << "\norders: " << orders << "\ngoods lines: " << q.integer("n")
              << "\n";
    q.close();
    const std::string system = text::fromUtf8(args[0]) + "/sysdatabase.mdb";
    // The system database is optional, so its line is left out when the file is absent. The path
    // was built in the suite's encoding and goes back to UTF-8 for the file system.
    if (std::filesystem::exists(text::toUtf8(system))) {
        db::Connection s;
        s.setConnectionString("Data Source=" + system);
        s.open();
        db::Query g(&s);
        g.setSql("select count(*) as n from houwu");
        g.open();
        std::cout << "goods library entries: " << g.integer("n") << "\n";
    }
    return 0;
}

int call(const std::vector<std::string>& args, int& argc, char** argv) {
    std::vector<std::string> pos;
    std::string script;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--script" && i + 1 < args.size()) script = args[++i];
        else pos.push_back(args[i]);
    }
    if (pos.size() < 2) return usage();
    hostabi::Library lib(pos[0]);
    if (!lib.loaded()) {
        std::cerr << "cannot load " << pos[0] << ": " << lib.error() << "\n";
        return 1;
    }
    // Plug-ins stay loaded until the process ends, as in the host.
    lib.keep();
    void* sym = lib.symbol(pos[1]);
    if (!sym) {
        std::cerr << lib.error() << "\n";
        return 1;
    }
    QApplication app(argc, argv);
    win::installTranslations();
    hostsim::ScriptDriver* driver = nullptr;
    if (!script.empty()) {
        QFile f(QString::fromStdString(script));
        bool ok = script == "-" ? f.open(stdin, QIODevice::ReadOnly) : f.open(QIODevice::ReadOnly);
        if (!ok) {
            std::cerr << "cannot read script " << script << "\n";
            return 1;
        }
        QStringList lines = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'));
        driver = new hostsim::ScriptDriver(lines, stdout);
        driver->start();
    }
    int result;
    if (pos[1] == "closeform") {
        result = reinterpret_cast<hostabi::CloseExport>(sym)() ? 1 : 0;
    } else {
        auto text = [&](std::size_t i) { return text::fromUtf8(i < pos.size() ? pos[i] : ""); };
        hostabi::HostString folder(text(2)), name(text(3)), identity(text(4));
        result = reinterpret_cast<hostabi::TextExport>(sym)(folder.get(), name.get(), identity.get());
    }
    std::printf("result %d\n", result);
    std::fflush(stdout);
    bool failed = driver && driver->failed();
    if (driver && !driver->finished()) {
        std::printf("error: the export returned before the script ended\n");
        failed = true;
    }
    delete driver;
    return failed ? 3 : 0;
}

// Sends a text to the window with that caption, as the host hands an order to the
// shipping program: the text with its NUL, tag 0, waiting for the answer.
int send(const std::vector<std::string>& args, int& argc, char** argv) {
    std::vector<std::string> pos;
    int timeout = 5000;
    for (std::size_t i = 0; i < args.size(); ++i) {
        // atoi turns text that is not a number into 0.
        if (args[i] == "--timeout" && i + 1 < args.size()) timeout = std::atoi(args[++i].c_str());
        else pos.push_back(args[i]);
    }
    if (pos.size() != 2) return usage();
    QCoreApplication app(argc, argv);
    auto r = win::sendText(text::fromUtf8(pos[0]), text::fromUtf8(pos[1]), timeout);
    // The exit code tells how delivery went, not what the window replied: an answer of 0 and one
    // of 1 both exit with 0.
    switch (r.status) {
    case win::SendStatus::answered: std::printf("answer %ld\n", r.answer); return 0;
    case win::SendStatus::noWindow: std::printf("no window\n"); return 4;
    case win::SendStatus::timedOut: std::printf("timed out\n"); return 5;
    case win::SendStatus::failed: break;
    }
    std::printf("failed\n");
    return 1;
}

// Prints the waybills of the newest rows not printed yet and hands their orders to the
// shipping program's window.
int ship(const std::vector<std::string>& args, int& argc, char** argv) {
    std::vector<std::string> pos;
    hostsim::ShipOptions o;
    o.courier = "申通快递"_gbk;
    o.waybillPrefix = "ST";
    for (std::size_t i = 0; i < args.size(); ++i) {
        // An option without its value ends up among the positional arguments: "ship F C --limit"
        // has three of them and prints the usage.
        const bool more = i + 1 < args.size();
        if (args[i] == "--courier" && more) o.courier = text::fromUtf8(args[++i]);
        else if (args[i] == "--waybill" && more) o.waybillPrefix = text::fromUtf8(args[++i]);
        else if (args[i] == "--limit" && more) o.limit = std::atoi(args[++i].c_str());
        else if (args[i] == "--timeout" && more) o.timeoutMs = std::atoi(args[++i].c_str());
        else pos.push_back(args[i]);
    }
    if (pos.size() != 2) return usage();
    o.caption = text::fromUtf8(pos[1]);
    QCoreApplication app(argc, argv);
    // shipOrders returns before the first line is printed, so if it throws, nothing is listed
    // here.
    for (const hostsim::Handed& h : hostsim::shipOrders(pos[0], o))
        std::cout << "handed " << text::toUtf8(h.orderNumber) << " waybill " << text::toUtf8(h.waybill) << "\n";
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) return usage();
    std::vector<std::string> args(argv + 2, argv + argc);
    std::string cmd = argv[1];
    // Commands may report trouble by throwing: a std::exception from any of them ends as one line
    // on stderr and exit code 1.
    try {
        if (cmd == "create") return create(args);
        if (cmd == "call") return call(args, argc, argv);
        if (cmd == "report") return report(args);
        if (cmd == "send") return send(args, argc, argv);
        if (cmd == "popmenu") return hostsim::popmenu(args, argc, argv);
        if (cmd == "ship") return ship(args, argc, argv);
        // With any other number of arguments, both commands fall through to usage.
        if ((cmd == "market" || cmd == "gateways") && args.size() == 1) {
            // Comes first so that the file gets its secrets. If one were written without them,
            // ensureSuiteSettings would later find it present and add no more than the scheme.
            hostsim::ensureSuiteSettings();
            if (cmd == "market") hostsim::pointAtMarket(args[0]);
            else hostsim::pointAtGateways(args[0]);
            return 0;
        }
    } catch (const std::exception& e) {
        std::cerr << "error: " << text::toUtf8(e.what()) << "\n";
        return 1;
    }
    return usage();
}

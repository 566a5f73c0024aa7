#include "platform/win/app.h"
#include "platform/win/filedialog.h"
#include "platform/win/msgbox.h"
#include "platform/text/text.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// Acts on the file dialog once it is shown.
void whenDialogShown(std::function<void(QFileDialog*)> act) {
    auto* t = new QTimer;
    t->setInterval(10);
    QObject::connect(t, &QTimer::timeout, [t, act] {
        auto* dlg = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!dlg || !dlg->isVisible()) return;
        t->stop();
        t->deleteLater();
        act(dlg);
    });
    t->start();
}

// As a click on the file and on the Open button.
void chooseAndOpen(QFileDialog* dlg, const QString& path) {
    dlg->selectFile(path);
    QMetaObject::invokeMethod(dlg, "accept", Qt::DirectConnection);
}

class FileDialogTest : public ::testing::Test {
protected:
    fs::path dir = fs::temp_directory_path() / ("fd" + std::to_string(::getpid()));
    void SetUp() override {
        win::ensureApplication();
        fs::remove_all(dir);
        fs::create_directories(dir);
        win::scriptAnswers({win::IDOK});
        win::clearShownMessages();
    }
    void TearDown() override {
        win::endScript();
        fs::remove_all(dir);
    }
    fs::path touch(const std::string& utf8Name) {
        const fs::path p = dir / fs::u8path(utf8Name);
        std::ofstream(p) << "x";
        return p;
    }
};

// A name that GBK cannot hold would come back with "?" in it: the dialog says so while
// the name is whole and stays open; a name GBK holds is returned as its GBK path.
TEST_F(FileDialogTest, ANameOutsideGbkIsRefusedAndTheDialogStaysOpen) {
    const fs::path bad = touch("订单한글.csv");
    const fs::path good = touch("订单.csv");
    bool stayedOpen = false;
    whenDialogShown([&](QFileDialog* dlg) {
        chooseAndOpen(dlg, QString::fromStdString(bad.string()));
        stayedOpen = dlg->isVisible();
        chooseAndOpen(dlg, QString::fromStdString(good.string()));
    });
    const std::string chosen = win::openFileDialog(nullptr, {"*.csv"});
    EXPECT_TRUE(stayedOpen);
    EXPECT_EQ(text::toUtf8(chosen), good.string());
    ASSERT_EQ(win::shownMessages().size(), 1u);
    EXPECT_EQ(win::shownMessages()[0].text, win::notGbkPathMessage());
}

// Qt's own texts (the dialogs' buttons and labels) are Chinese in every program.
TEST_F(FileDialogTest, QtsOwnTextsAreChinese) {
    EXPECT_TRUE(win::installTranslations());
    QString cancel;
    whenDialogShown([&](QFileDialog* dlg) {
        if (auto* box = dlg->findChild<QDialogButtonBox*>())
            if (QPushButton* b = box->button(QDialogButtonBox::Cancel)) cancel = b->text();
        dlg->reject();
    });
    EXPECT_EQ(win::saveFileDialog(nullptr, {"*.xls"}, dir.string()), "");
    EXPECT_EQ(cancel.toStdString(), "取消");
}

} // namespace

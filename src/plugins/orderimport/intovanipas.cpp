#include "intovanipas.h"

#include "orderimportrun.h"

#include "orderdb/datamd3.h"
#include "orderdb/schema.h"
#include "platform/settings/inifile.h"
#include "platform/settings/paths.h"
#include "platform/settings/registry.h"
#include "platform/settings/suitesettings.h"
#include "platform/text/text.h"
#include "platform/text/usererror.h"
#include "platform/win/app.h"
#include "platform/win/filedialog.h"
#include "platform/win/msgbox.h"
#include "platform/win/qtext.h"
#include "platform/text/log.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>


namespace tovani {

using win::fromQt;
using win::toQt;

// These captions are compared as well as shown: BitBtn1Click() moves on only while the button
// carries nextCaption, and FormCloseQuery() asks nothing once it carries finishCaption. A changed
// text must therefore come from these constants.
const QString TintovaniForm::nextCaption = QStringLiteral(" 下一步(&N) > ");
const QString TintovaniForm::finishCaption = QStringLiteral(" 完成(&F) ");

std::string importTag(const std::string& path) {
    std::string name = paths::fileName(path);
    std::string ext = paths::extractFileExt(name);
    if (ext.empty()) return {};
    // The tag is the file name cut at the first place where its extension occurs; a name without
    // an extension gives an empty tag.
    return name.substr(0, name.find(ext));
}

namespace {

std::string caption() { return orderdb::TDataModule3::getsoftname() + "软件提示"_gbk; }

// An error that reached a handler: the user sees a Chinese text (the error's own, else
// fallback); the detail goes to the log.
void showError(const std::exception& e, const std::string& fallback) {
    text::writeLog("tovani", e.what());
    win::messageBox(text::userText(e, fallback), caption(), win::MB_OK | win::MB_ICONERROR);
}

// A control under the name the window gives it (which is also how a driver finds it).
template <typename W>
W* named(W* w, const char* name) {
    w->setObjectName(QString::fromLatin1(name));
    return w;
}

QLabel* title(const QString& text, QWidget* parent) {
    auto* l = new QLabel(text, parent);
    QFont f = l->font();
    f.setBold(true);
    f.setPointSize(f.pointSize() + 2);
    l->setFont(f);
    return l;
}

// Changes the text colour only and leaves the widget enabled, so edit2Change() disables the check
// boxes separately.
void setGrey(QWidget* w, bool grey) {
    QPalette p = w->palette();
    p.setColor(QPalette::WindowText, grey ? Qt::gray : Qt::black);
    w->setPalette(p);
}

} // namespace

TintovaniForm::TintovaniForm(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("intovaniForm"));
    setWindowTitle(QStringLiteral("淘宝订单数据批量导入向导"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);

    QFrame* left = buildPictureColumn();
    Notebook1 = named(new QStackedWidget(this), "Notebook1");
    buildFilesPage();
    buildOptionsPage();
    buildRunPage();
    QFrame* panel = buildButtonPanel();

    auto* body = new QHBoxLayout;
    body->addWidget(left);
    body->addWidget(Notebook1, 1);
    auto* main = new QVBoxLayout(this);
    main->addLayout(body);
    main->addWidget(panel);
    setFixedSize(560, 400);

    connectHandlers();

    // The start page: Back hidden, Next disabled until an order file is chosen.
    BitBtn2->hide();
    BitBtn1->setEnabled(false);
    edit2Change();

    // An error here is shown like any uncaught error of a window event; the wizard opens.
    try {
        FormCreate();
    } catch (const std::exception& e) {
        showError(e, "打开数据库出错！请检查软件目录中的数据库文件。"_gbk);
    }
}

// The picture column with the version label.
QFrame* TintovaniForm::buildPictureColumn() {
    auto* left = new QFrame(this);
    left->setFixedWidth(130);
    left->setAutoFillBackground(true);
    QPalette lp = left->palette();
    lp.setColor(QPalette::Window, QColor(0x2f, 0x6f, 0xb5));
    left->setPalette(lp);
    auto* leftLayout = new QVBoxLayout(left);
    leftLayout->addStretch();
    Label15 = named(new QLabel(QStringLiteral("P11.8"), left), "Label15");
    QPalette vp = Label15->palette();
    vp.setColor(QPalette::WindowText, Qt::white);
    Label15->setPalette(vp);
    leftLayout->addWidget(Label15);
    return left;
}

// Page p1: the export files.
void TintovaniForm::buildFilesPage() {
    auto* p1 = named(new QWidget, "p1");
    auto* l1 = new QVBoxLayout(p1);
    l1->addWidget(title(QStringLiteral("选择淘宝订单文件"), p1));
    l1->addWidget(new QLabel(QStringLiteral("载入－从淘宝“已卖出的宝贝”中按条件搜索后分别"), p1));
    l1->addWidget(new QLabel(QStringLiteral("点击“批量导出”、“导出订单”、“导出宝贝”后"), p1));
    l1->addWidget(new QLabel(QStringLiteral("导出的Excel订单文件，然后点击[下一步]。"), p1));
    Label18 = named(new TLinkLabel(QStringLiteral("不能正常导入了，我要升级导入模块！"), p1), "Label18");
    l1->addWidget(Label18);
    auto pathBox = [&](const QString& label, QLineEdit*& edit, QToolButton*& button, const char* name,
                       const char* buttonName) {
        l1->addWidget(new QLabel(label, p1));
        auto* row = new QHBoxLayout;
        edit = named(new QLineEdit(p1), name);
        edit->setReadOnly(true);
        button = named(new QToolButton(p1), buttonName);
        button->setText(QStringLiteral("..."));
        row->addWidget(edit);
        row->addWidget(button);
        l1->addLayout(row);
    };
    pathBox(QStringLiteral("选择淘宝订单文件："), edit1, edit1Button, "edit1", "edit1Button");
    pathBox(QStringLiteral("选择淘宝订单宝贝文件："), edit2, edit2Button, "edit2", "edit2Button");
    l1->addStretch();
    Notebook1->addWidget(p1);
}

// Page p2: the options.
void TintovaniForm::buildOptionsPage() {
    auto* p2 = named(new QWidget, "p2");
    auto* l2 = new QVBoxLayout(p2);
    l2->addWidget(title(QStringLiteral("设置数据导入相关参数"), p2));
    l2->addWidget(new QLabel(QStringLiteral("请先了解各参数的作用，设置完后，点击[下一步]。"), p2));
    GroupBox1 = named(new QGroupBox(QStringLiteral("订单相关参数"), p2), "GroupBox1");
    auto* g1 = new QGridLayout(GroupBox1);
    ComboBox2 = named(new QComboBox(GroupBox1), "ComboBox2");
    ComboBox1 = named(new QComboBox(GroupBox1), "ComboBox1");
    ComboBox1->addItems({QStringLiteral("现付"), QStringLiteral("月结"), QStringLiteral("到付"), QStringLiteral("其它")});
    Edit4 = named(new QLineEdit(GroupBox1), "Edit4");
    Edit3 = named(new QLineEdit(GroupBox1), "Edit3");
    ComboBox3 = named(new QComboBox(GroupBox1), "ComboBox3");
    ComboBox3->setEditable(true);
    g1->addWidget(new QLabel(QStringLiteral("快递类型："), GroupBox1), 0, 0);
    g1->addWidget(ComboBox2, 0, 1);
    g1->addWidget(new QLabel(QStringLiteral("付款方式："), GroupBox1), 1, 0);
    g1->addWidget(ComboBox1, 1, 1);
    g1->addWidget(new QLabel(QStringLiteral("发 货 人："), GroupBox1), 2, 0);
    g1->addWidget(Edit4, 2, 1);
    g1->addWidget(new QLabel(QStringLiteral("导入标识："), GroupBox1), 3, 0);
    g1->addWidget(Edit3, 3, 1);
    g1->addWidget(new QLabel(QStringLiteral("店 铺 ID："), GroupBox1), 4, 0);
    g1->addWidget(ComboBox3, 4, 1);
    g1->addWidget(new QLabel(QStringLiteral("(用于店铺订单分类)"), GroupBox1), 4, 2);
    l2->addWidget(GroupBox1);
    GroupBox2 = named(new QGroupBox(QStringLiteral("订单宝贝相关参数"), p2), "GroupBox2");
    auto* g2 = new QGridLayout(GroupBox2);
    CheckBox8 = named(new QCheckBox(QStringLiteral("根据商品标题自动从软件商品库调用简称和货号"), GroupBox2), "CheckBox8");
    Label16 = named(new QLabel(QStringLiteral("内件说明："), GroupBox2), "Label16");
    CheckBox1 = named(new QCheckBox(QStringLiteral("货品名称"), GroupBox2), "CheckBox1");
    CheckBox2 = named(new QCheckBox(QStringLiteral("货品数量"), GroupBox2), "CheckBox2");
    CheckBox3 = named(new QCheckBox(QStringLiteral("货品描述"), GroupBox2), "CheckBox3");
    g2->addWidget(CheckBox8, 0, 0, 1, 4);
    g2->addWidget(Label16, 1, 0);
    g2->addWidget(CheckBox1, 1, 1);
    g2->addWidget(CheckBox2, 1, 2);
    g2->addWidget(CheckBox3, 1, 3);
    l2->addWidget(GroupBox2);
    l2->addStretch();
    Notebook1->addWidget(p2);
}

// Page p3: the run.
void TintovaniForm::buildRunPage() {
    auto* p3 = named(new QWidget, "p3");
    auto* l3 = new QVBoxLayout(p3);
    l3->addWidget(title(QStringLiteral("导入淘宝 EXCEL 订单"), p3));
    l3->addWidget(new QLabel(QStringLiteral("在此过程中请不要关闭，如导出过程中遇到问题请及"), p3));
    auto* notice = new QHBoxLayout;
    notice->addWidget(new QLabel(QStringLiteral("时与软件开发商联系，或自行"), p3));
    Label10 = named(new TLinkLabel(QStringLiteral("升级导入模块"), p3), "Label10");
    notice->addWidget(Label10);
    notice->addWidget(new QLabel(QStringLiteral("后再试。"), p3));
    notice->addStretch();
    l3->addLayout(notice);
    auto* row3 = new QHBoxLayout;
    Label3 = named(new QLabel(QStringLiteral("导入成功 客户数/订单数："), p3), "Label3");
    Label8 = named(new QLabel(QStringLiteral("0/0"), p3), "Label8");
    row3->addWidget(Label3);
    row3->addWidget(Label8);
    row3->addStretch();
    l3->addLayout(row3);
    auto* bar1 = new QHBoxLayout;
    ProgressBar1 = named(new QProgressBar(p3), "ProgressBar1");
    ProgressBar1->setRange(0, 100);
    ProgressBar1->setValue(0);
    ProgressBar1->setTextVisible(false);
    Label4 = named(new QLabel(QStringLiteral("0%"), p3), "Label4");
    bar1->addWidget(ProgressBar1);
    bar1->addWidget(Label4);
    l3->addLayout(bar1);
    auto* row4 = new QHBoxLayout;
    Label7 = named(new QLabel(QStringLiteral("导入成功 宝贝数："), p3), "Label7");
    Label9 = named(new QLabel(QStringLiteral("0"), p3), "Label9");
    row4->addWidget(Label7);
    row4->addWidget(Label9);
    row4->addStretch();
    l3->addLayout(row4);
    ProgressBar2 = named(new QProgressBar(p3), "ProgressBar2");
    ProgressBar2->setRange(0, 100);
    ProgressBar2->setValue(0);
    ProgressBar2->setTextVisible(false);
    l3->addWidget(ProgressBar2);
    l3->addStretch();
    Notebook1->addWidget(p3);
}

// The bottom panel: Back, Next, Cancel.
QFrame* TintovaniForm::buildButtonPanel() {
    auto* panel = new QFrame(this);
    panel->setFrameShape(QFrame::StyledPanel);
    auto* buttons = new QHBoxLayout(panel);
    buttons->addStretch();
    BitBtn2 = named(new QPushButton(QStringLiteral(" < 上一步(&B) "), panel), "BitBtn2");
    BitBtn1 = named(new QPushButton(panel), "BitBtn1");
    setState(state_);
    BitBtn3 = named(new QPushButton(QStringLiteral("取消(&C)"), panel), "BitBtn3");
    for (auto* b : {BitBtn2, BitBtn1, BitBtn3}) {
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    return panel;
}

void TintovaniForm::connectHandlers() {
    connect(edit1Button, &QToolButton::clicked, this, [this] { edit1CustomDlg(); });
    connect(edit2Button, &QToolButton::clicked, this, [this] { edit2CustomDlg(); });
    connect(edit1, &QLineEdit::textChanged, this, [this] { edit1Change(); });
    connect(edit2, &QLineEdit::textChanged, this, [this] { edit2Change(); });
    connect(Notebook1, &QStackedWidget::currentChanged, this, [this] { Notebook1PageChanged(); });
    connect(BitBtn1, &QPushButton::clicked, this, [this] { BitBtn1Click(); });
    connect(BitBtn2, &QPushButton::clicked, this, [this] { BitBtn2Click(); });
    connect(BitBtn3, &QPushButton::clicked, this, [this] { BitBtn3Click(); });
    connect(Label18, &TLinkLabel::clicked, this, [this] { Label18Click(); });
    connect(Label10, &TLinkLabel::clicked, this, [this] { Label18Click(); });
}

TintovaniForm::~TintovaniForm() = default;

void TintovaniForm::FormCreate() {
    sysdatetimes();
    // Dereferences the shared data module, which must exist before the wizard is constructed;
    // runIntovani() creates it first.
    orderdb::openDatabases(*orderdb::DataModule3, paths::programFolder());
}

// Sets the user's regional date and time formats in the registry. A short date that is already
// yyyy-MM-dd ends the method early, so the time format is then left as it is too; a key that
// cannot be opened is not created.
void TintovaniForm::sysdatetimes() {
    settings::Registry reg(settings::Registry::Root::CurrentUser);
    if (!reg.openKey("Control Panel\\International", false)) return;
    if (reg.readString("sShortDate") == "yyyy-MM-dd") return;
    reg.writeString("sShortDate", "yyyy-MM-dd");
    reg.writeString("sDate", "-");
    reg.writeString("sTimeFormat", "H:mm:ss");
    reg.writeString("sTime", ":");
}

void TintovaniForm::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    // Qt sends a show event again when a minimised window is restored. Reading the settings a
    // second time would overwrite what the user has chosen since, and as the flag is set before
    // FormShow(), a failed read is not repeated either.
    if (shown_) return;
    shown_ = true;
    try {
        FormShow();
    } catch (const std::exception& ex) {
        showError(ex, "读取导入参数出错！"_gbk);
    }
}

void TintovaniForm::FormShow() {
    // Version from the host's version file, shown in its shortest form.
    Label15->setText(QStringLiteral("P") +
                     toQt(text::formatNumber(settings::folderVersion(orderdb::hostFolder, "pverson", 11.8))));

    settings::IniFile ini = orderdb::hostSettings();
    CheckBox8->setChecked(ini.readBool("system", "kddhpjc", false));
    ComboBox1->setCurrentIndex(int(ini.readInteger("system", "zffs", 0)));
    Edit4->setText(toQt(ini.readString("system", "fhl", "")));
    CheckBox1->setChecked(ini.readBool("system", "nj_hpmc", true));
    CheckBox2->setChecked(ini.readBool("system", "nj_hpsl", true));
    CheckBox3->setChecked(ini.readBool("system", "nj_hpbz", false));

    ComboBox2->clear();
    std::string report = ini.readString("system", "report", "");
    if (!text::contains(report, ",")) {
        ComboBox2->addItem(toQt(report));
        ComboBox2->setEnabled(false);
    } else {
        ComboBox2->setEnabled(true);
        for (const auto& name : text::takenEntries(report)) ComboBox2->addItem(toQt(name));
    }
    ComboBox2->setCurrentIndex(-1);
    QString kdlx = toQt(ini.readString("system", "kdlx", ""));
    for (int i = 0; i < ComboBox2->count(); ++i)
        if (ComboBox2->itemText(i) == kdlx) ComboBox2->setCurrentIndex(i);

    ComboBox3->clear();
    std::string shops = ini.readString("system", "shopname", "");
    if (!shops.empty())
        for (const auto& shop : text::takenEntries(shops + ",")) ComboBox3->addItem(toQt(shop));
    std::string shopid = ini.readString("system", "shopid", "");
    if (!shopid.empty()) ComboBox3->setEditText(toQt(shopid));
    else if (ComboBox3->count() > 0) ComboBox3->setCurrentIndex(0);
}

void TintovaniForm::edit1CustomDlg() {
    std::string f = win::openFileDialog(this, {"*.csv", "*.xls", "*.txt"});
    // A cancelled dialog gives an empty name, and the path chosen before stays.
    if (!f.empty()) edit1->setText(toQt(f));
}

void TintovaniForm::edit2CustomDlg() {
    std::string f = win::openFileDialog(this, {"*.csv", "*.xls", "*.txt"});
    if (!f.empty()) edit2->setText(toQt(f));
}

// Next depends on an order file being chosen. Each change of file also replaces the import tag,
// including one typed on p2; choosing the same path again raises no signal and keeps the typed
// tag.
void TintovaniForm::edit1Change() {
    if (edit1->text().isEmpty()) {
        BitBtn1->setEnabled(false);
        return;
    }
    BitBtn1->setEnabled(true);
    Edit3->setText(toQt(importTag(fromQt(edit1->text()))));
}

// The items file is optional: the run can start without it, and the goods options can be used only
// while one is chosen.
void TintovaniForm::edit2Change() {
    const bool on = !edit2->text().isEmpty();
    for (QWidget* w : {static_cast<QWidget*>(CheckBox8), static_cast<QWidget*>(CheckBox1),
                       static_cast<QWidget*>(CheckBox2), static_cast<QWidget*>(CheckBox3)})
        w->setEnabled(on);
    setGrey(GroupBox2, !on);
    setGrey(Label16, !on);
}

void TintovaniForm::setState(WizardState state) {
    state_ = state;
    BitBtn1->setText(state == WizardState::finished ? finishCaption : nextCaption);
}

void TintovaniForm::Notebook1PageChanged() {
    QString page = Notebook1->currentWidget()->objectName();
    setState(WizardState::next);
    if (page == QLatin1String("p1")) {
        BitBtn2->hide();
        BitBtn1->setEnabled(true);
    } else if (page == QLatin1String("p2")) {
        BitBtn2->show();
        BitBtn1->setEnabled(true);
    } else {
        BitBtn2->show();
        BitBtn1->setEnabled(false);
    }
}

void TintovaniForm::showPage(int index) {
    // An index outside the pages, or the current one, is ignored.
    if (index >= 0 && index < Notebook1->count() && index != Notebook1->currentIndex()) Notebook1->setCurrentIndex(index);
}

void TintovaniForm::BitBtn1Click() {
    if (state_ == WizardState::finished) {
        close();
        return;
    }
    showPage(Notebook1->currentIndex() + 1);
    ProgressBar1->setValue(0);
    win::processMessages();
    if (Notebook1->currentWidget()->objectName() != QLatin1String("p3")) return;
    BitBtn2->setEnabled(false);
    try {
        settings::IniFile ini = orderdb::hostSettings();
        ini.writeBool("system", "kddhpjc", CheckBox8->isChecked());
        ini.writeInteger("system", "zffs", ComboBox1->currentIndex());
        ini.writeString("system", "fhl", fromQt(Edit4->text()));
        ini.writeBool("system", "nj_hpmc", CheckBox1->isChecked());
        ini.writeBool("system", "nj_hpsl", CheckBox2->isChecked());
        ini.writeBool("system", "nj_hpbz", CheckBox3->isChecked());
        // With no courier chosen the stored choice is kept as it was.
        if (ComboBox2->currentIndex() >= 0) ini.writeString("system", "kdlx", fromQt(ComboBox2->currentText()));
        intovani();
    } catch (const std::exception& e) {
        showError(e, "导入没有完成，请稍后再试。"_gbk);
    }
    BitBtn2->setEnabled(true);
}

// Takes back what a run left behind: the goods label gets its first text and Cancel, which
// finished() disables, works again. The page change then resets BitBtn1.
void TintovaniForm::BitBtn2Click() {
    Label7->setText(QStringLiteral("导入成功 宝贝数："));
    BitBtn3->setEnabled(true);
    showPage(Notebook1->currentIndex() - 1);
}

void TintovaniForm::BitBtn3Click() { close(); }

bool TintovaniForm::FormCloseQuery() {
    if (state_ == WizardState::finished) {
        Tag = 1;
        return true;
    }
    if (Tag < 2) {
        Tag = 0;
        return win::messageBox("此次操作没有完成，确定要退出吗?"_gbk, caption(), win::MB_YESNO | win::MB_ICONQUESTION) ==
               win::IDYES;
    }
    return true;
}

void TintovaniForm::closeEvent(QCloseEvent* e) {
    // A close asked for while the run goes on waits until the run has returned.
    if (running_) {
        // intovani() reads this flag after the run and then asks for the close again.
        closePending_ = true;
        e->ignore();
        return;
    }
    if (FormCloseQuery()) {
        e->accept();
        // Ends the exec() in runIntovani(), which then reads Tag.
        done(Tag);
    } else {
        e->ignore();
    }
}

// QDialog calls this on Escape and would hide the window at once; going through close() brings in
// closeEvent() with its question and its wait for a running import.
void TintovaniForm::reject() { close(); }

void TintovaniForm::Label18Click() {
    if (win::messageBox("升级将自动退出该模块，确定要退出吗?"_gbk, caption(), win::MB_YESNO | win::MB_ICONQUESTION) !=
        win::IDYES)
        return;
    // Set before close(), because FormCloseQuery() looks at it. During a run the close is only
    // noted, and Tag keeps the value until the close is made.
    Tag = 2;
    close();
}

namespace {
// The run's progress and questions on the wizard's third page.
class FormView : public ImportView {
public:
    explicit FormView(TintovaniForm& f) : f_(f) {}
    void orderStatus(const std::string& t) override { f_.Label3->setText(toQt(t)); }
    void showOrderCounter(bool shown) override { f_.Label8->setVisible(shown); }
    void goodsStatus(const std::string& t) override { f_.Label7->setText(toQt(t)); }
    void showGoodsCounter(bool shown) override { f_.Label9->setVisible(shown); }
    void counters(long customers, long orders) override {
        f_.Label8->setText(QString::number(customers) + QLatin1Char('/') + QString::number(orders));
    }
    void goodsCounter(long goods) override { f_.Label9->setText(QString::number(goods)); }
    void startProgress(long maximum, bool) override {
        f_.Notebook1->setCurrentIndex(2);
        for (QProgressBar* b : {f_.ProgressBar1, f_.ProgressBar2}) {
            b->setMaximum(int(std::max(1L, maximum)));
            b->setValue(0);
        }
    }
    void orderProgress(long position, const std::string& percent) override {
        f_.ProgressBar1->setValue(int(std::min<long>(position, f_.ProgressBar1->maximum())));
        f_.Label4->setText(toQt(percent));
    }
    void goodsProgress(long position) override {
        f_.ProgressBar2->setValue(int(std::min<long>(position, f_.ProgressBar2->maximum())));
    }
    void finished() override {
        f_.setState(WizardState::finished);
        f_.BitBtn1->setEnabled(true);
        f_.BitBtn3->setEnabled(false);
    }
    // As after an open failure: the wizard stays on its third page, Next disabled, Back
    // and Cancel usable; the status line says the import failed.
    void failed() override {
        f_.Label3->setText(QStringLiteral("导入失败！"));
        f_.BitBtn1->setEnabled(false);
        f_.BitBtn3->setEnabled(true);
    }
    void message(const std::string& t) override { win::messageBox(t, caption(), win::MB_OK); }
    bool ask(const std::string& q) override {
        return win::messageBox(q, caption(), win::MB_YESNO | win::MB_ICONQUESTION) == win::IDYES;
    }
    void processMessages() override { win::processMessages(); }

private:
    TintovaniForm& f_;
};
} // namespace

void TintovaniForm::intovani() {
    FormView view(*this);
    // A name with characters outside GBK would reach the file system changed: say so
    // rather than that the file could not be read.
    for (const auto& [box, kind] : {std::pair{edit1, "订单文件"}, std::pair{edit2, "订单宝贝文件"}}) {
        if (win::fitsGbk(box->text())) continue;
        view.message(text::fromUtf8(kind) + "的路径中有无法使用的字符（不在中文 GBK 字符集内），不能导入。"_gbk +
                     "\r\n请把该文件或它所在的文件夹改用中文、字母或数字命名后，再重新选择文件。"_gbk);
        view.failed();
        return;
    }
    running_ = true;
    OrderImportRun run(*orderdb::DataModule3, view,
                       {fromQt(edit1->text()), fromQt(edit2->text()), fromQt(Edit3->text()), fromQt(ComboBox3->currentText())});
    try {
        run.execute();
    } catch (...) {
        running_ = false;
        throw;
    }
    running_ = false;
    if (closePending_) {
        closePending_ = false;
        QMetaObject::invokeMethod(this, "close", Qt::QueuedConnection);
    }
}

} // namespace tovani

#include "dialogs.h"
#include "formkit.h"

#include "apps/sms/startup/startup.h"

#include "platform/settings/paths.h"
#include "platform/text/text.h"
#include "platform/win/msgbox.h"
#include "platform/win/qtext.h"

#include <QAction>
#include <QCoreApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace sms {

std::string quitQuestion(std::size_t waiting) {
    const std::string question = "确定要退出Vexlo手机短信通吗?"_gbk;
    if (waiting == 0) return question;
    return "发送队列中还有"_gbk + std::to_string(waiting) + "条短信等待发送,下次启动后将继续发送。"_gbk + question;
}


using win::fromQt;
using win::toQt;

// ---- TloginForm ----

TloginForm::TloginForm(SmsClient& client, const std::string& folder, QWidget* parent)
    : QDialog(parent), client_(client) {
    setObjectName("loginForm");
    setAttribute(Qt::WA_DeleteOnClose, false);
    setWindowTitle(toQt("Vexlo手机短信通(M"_gbk + text::formatNumber(moduleVersion(folder)) + ")-帐号登录"_gbk));
    buildForm();
    connectHandlers();
    FormShow();
}

// The fields, the remember boxes, the links and the buttons.
void TloginForm::buildForm() {
    auto* form = new QFormLayout;
    ComboBox1 = new QComboBox(this);
    ComboBox2 = new QComboBox(this);
    ComboBox2->setEditable(true);
    Edit1 = new QLineEdit(this);
    Edit1->setEchoMode(QLineEdit::Password);
    CheckBox1 = new QCheckBox(q("记住密码"), this);
    CheckBox2 = new QCheckBox(q("自动登陆"), this);
    deleteIcon = new QToolButton(this);
    deleteIcon->setText(q("×"));
    deleteIcon->setVisible(false);
    auto* accountRow = new QHBoxLayout;
    accountRow->addWidget(ComboBox2, 1);
    accountRow->addWidget(deleteIcon);
    form->addRow(q("网关："), ComboBox1);
    form->addRow(q("帐号："), accountRow);
    form->addRow(q("密码："), Edit1);
    auto* boxes = new QHBoxLayout;
    boxes->addWidget(CheckBox1);
    boxes->addWidget(CheckBox2);
    auto* links = new QHBoxLayout;
    registerLink_ = new QPushButton(q("用户注册"), this);
    forgotLink_ = new QPushButton(q("忘记密码"), this);
    registerLink_->setFlat(true);
    forgotLink_->setFlat(true);
    links->addWidget(registerLink_);
    links->addWidget(forgotLink_);
    BitBtn1 = new QPushButton(q("登录"), this);
    BitBtn2 = new QPushButton(q("取消"), this);
    auto* v = new QVBoxLayout(this);
    v->addLayout(form);
    v->addLayout(boxes);
    v->addLayout(links);
    v->addLayout(buttonRow({BitBtn1, BitBtn2}));
    // Named as the form names them, for scripts that play the person.
    ComboBox1->setObjectName("ComboBox1");
    ComboBox2->setObjectName("ComboBox2");
    Edit1->setObjectName("Edit1");
    CheckBox1->setObjectName("CheckBox1");
    CheckBox2->setObjectName("CheckBox2");
    BitBtn1->setObjectName("BitBtn1");
    BitBtn2->setObjectName("BitBtn2");
}

void TloginForm::connectHandlers() {
    connect(ComboBox1, &QComboBox::currentIndexChanged, this, [this] { gatewayChanged(); });
    connect(ComboBox2, &QComboBox::editTextChanged, this, [this] { accountChanged(); });
    connect(CheckBox1, &QCheckBox::clicked, this, [this] { rememberClicked(); });
    connect(Edit1, &QLineEdit::returnPressed, this, [this] { loginClick(); });
    connect(BitBtn1, &QPushButton::clicked, this, [this] { loginClick(); });
    connect(BitBtn2, &QPushButton::clicked, this, [this] { reject(); });
    connect(deleteIcon, &QToolButton::clicked, this, [this] { deleteClick(); });
    connect(registerLink_, &QPushButton::clicked, this, [this] { win::messageBox(contactText(), {}, win::MB_OK, this); });
    connect(forgotLink_, &QPushButton::clicked, this, [this] { win::messageBox(contactText(), {}, win::MB_OK, this); });
}

// No selection becomes an empty string, which the handlers and LoginRules take as no gateway.
std::string TloginForm::gateway() const { return ComboBox1->currentIndex() < 0 ? std::string() : fromQt(ComboBox1->currentText()); }

void TloginForm::FormShow() {
    const LoginRules::Gateways g = rules_.offeredGateways();
    // Clearing, adding and selecting can each emit currentIndexChanged; the flag makes
    // gatewayChanged ignore those, and it runs once below when the selection is final. With no
    // gateway offered, selected is -1 and that call returns at once.
    filling_ = true;
    ComboBox1->clear();
    for (const std::string& name : g.names) ComboBox1->addItem(toQt(name));
    ComboBox1->setCurrentIndex(g.selected);
    filling_ = false;
    gatewayChanged();
}

void TloginForm::gatewayChanged() {
    if (filling_ || gateway().empty()) return;
    const LoginRules::GatewayView v = rules_.gatewayChanged(gateway());
    // The same flag now holds back accountChanged, which would otherwise look up each intermediate
    // text of ComboBox2.
    filling_ = true;
    ComboBox2->clear();
    for (const std::string& a : v.accounts) ComboBox2->addItem(toQt(a));
    ComboBox2->setEditText(toQt(v.account));
    filling_ = false;
    if (!v.account.empty()) accountChanged();
}

void TloginForm::accountChanged() {
    if (filling_ || gateway().empty()) return;
    // Cleared before the lookup, so the password of the previous account cannot stay beside a new
    // name. As the handler runs for each keystroke, typing 138 looks up 1, 13 and 138 in turn.
    Edit1->clear();
    const std::string account = fromQt(ComboBox2->currentText());
    deleteIcon->setVisible(!account.empty());
    if (account.empty()) return;
    const LoginRules::AccountView v = rules_.accountChanged(gateway(), account);
    Edit1->setText(toQt(v.password));
    CheckBox1->setChecked(v.remember);
    CheckBox2->setChecked(v.autoLogin);
}

void TloginForm::rememberClicked() {
    // A typed password stays, but the placeholder goes: LoginRules::login replaces it only while
    // the box is ticked and would otherwise send the word itself to the gateway.
    if (!CheckBox1->isChecked() && fromQt(Edit1->text()) == rememberedPlaceholder()) Edit1->clear();
}

void TloginForm::loginClick() {
    win::guarded([&] {
        const LoginRules::Outcome o = rules_.login(
            {gateway(), fromQt(ComboBox2->currentText()), fromQt(Edit1->text()), CheckBox1->isChecked(), CheckBox2->isChecked()},
            client_.gateway());
        if (!o.ok) {
            warn(o.warning, this);
            return;
        }
        // The client gets the login and balance before accept() ends the dialog, so they are in
        // place when the caller goes on.
        client_.setLogin(o.login, o.balance);
        loggedIn_ = true;
        accept();
    });
}

void TloginForm::deleteClick() {
    const std::string account = fromQt(ComboBox2->currentText());
    if (gateway().empty() || account.empty()) return;
    // Only a yes goes on; every other answer leaves the account and the boxes as they are.
    if (win::messageBox("确定删除帐号\""_gbk + account + "\"的登录信息吗?"_gbk, {}, win::MB_YESNOCANCEL | win::MB_ICONQUESTION,
                        this) != win::IDYES)
        return;
    win::guarded([&] { rules_.forget(gateway(), account); });
    // Emptying the text makes accountChanged clear the password box and hide the icon. It returns
    // there before it sets the check boxes, so the remember box is unticked here.
    ComboBox2->setEditText(QString());
    CheckBox1->setChecked(false);
}

// ---- TsendForm ----

TsendForm::TsendForm(SmsLists& lists, QWidget* parent) : QDialog(parent), lists_(lists) {
    setObjectName("sendForm");
    setWindowTitle(q("发送短信"));
    buildForm();
    connectHandlers();
    contentChanged();
}

// The numbers, subject, state and content, the counters and the buttons.
void TsendForm::buildForm() {
    Edit1 = new QLineEdit(this);
    Edit2 = new QLineEdit(this);
    Edit3 = new QLineEdit(this);
    Edit3->setReadOnly(true);
    Memo1 = new QPlainTextEdit(this);
    Edit4 = new QLineEdit(this);
    Edit5 = new QLineEdit(this);
    Edit4->setReadOnly(true);
    Edit5->setReadOnly(true);
    auto* form = new QFormLayout;
    auto noted = [this](QWidget* w, const char* note) {
        auto* row = new QHBoxLayout;
        row->addWidget(w, 1);
        row->addWidget(new QLabel(q(note), this));
        return row;
    };
    form->addRow(q("接收手机号码"), noted(Edit1, "(多个号码用英文逗号隔开，最多100个)"));
    form->addRow(q("主题关键字"), noted(Edit2, "(可不填,主要用于以后查询记录)"));
    form->addRow(q("短信状态"), Edit3);
    form->addRow(q("短信内容"), noted(Memo1, "(每条限70个字)"));
    auto* counters = new QHBoxLayout;
    counters->addWidget(new QLabel(q("将分成"), this));
    counters->addWidget(Edit4);
    counters->addWidget(new QLabel(q("条发送"), this));
    counters->addWidget(new QLabel(q("总字数"), this));
    counters->addWidget(Edit5);
    BitBtn1 = new QPushButton(q("发送短信"), this);
    BitBtn2 = new QPushButton(q("取消"), this);
    auto* v = new QVBoxLayout(this);
    v->addLayout(form);
    v->addLayout(counters);
    v->addLayout(buttonRow({BitBtn1, BitBtn2}));
}

void TsendForm::connectHandlers() {
    connect(Memo1, &QPlainTextEdit::textChanged, this, [this] { contentChanged(); });
    connect(BitBtn1, &QPushButton::clicked, this, [this] { actionClick(); });
    connect(BitBtn2, &QPushButton::clicked, this, [this] { reject(); });
}

void TsendForm::fill(const std::string& numbers, const std::string& subject, const std::string& state,
                     const std::string& content, const std::string& action, std::uint64_t editId) {
    Edit1->setText(toQt(numbers));
    Edit2->setText(toQt(subject));
    Edit3->setText(toQt(state));
    Memo1->setPlainText(toQt(content));
    BitBtn1->setText(toQt(action));
    editing_ = action == "修改"_gbk; // a queued message is changed in place; any other action queues anew
    editId_ = editId;
}

void TsendForm::contentChanged() {
    const ComposeCounters c = composeCounters(fromQt(Memo1->toPlainText()));
    Edit4->setText(QString::number(c.parts));
    Edit5->setText(QString::number(c.total));
}

void TsendForm::actionClick() {
    const std::string numbers = fromQt(Edit1->text());
    const std::string content = fromQt(Memo1->toPlainText());
    if (const std::string why = composeRefusal(numbers, content); !why.empty()) {
        win::messageBox(why, {}, win::MB_OK, this);
        return;
    }
    const std::string subject = text::trim(fromQt(Edit2->text()));
    if (editing_) {
        lists_.edit(ListKind::Queue, editId_, text::trim(numbers), subject, text::trim(content));
    } else {
        lists_.enqueue(text::trim(numbers), subject, text::trim(content));
        win::messageBox("已加入短信发送队列,等待发送!"_gbk, {}, win::MB_OK, this);
    }
    accept();
}

// ---- TxgmmForm ----

TxgmmForm::TxgmmForm(SmsClient& client, QWidget* parent) : QDialog(parent), client_(client) {
    setObjectName("xgmmForm");
    setWindowTitle(q("修改密码"));
    buildForm();
    connectHandlers();
    oldChanged();
}

// The old, new and confirmed password and the buttons.
void TxgmmForm::buildForm() {
    Edit1 = new QLineEdit(this);
    Edit2 = new QLineEdit(this);
    Edit3 = new QLineEdit(this);
    for (QLineEdit* e : {Edit1, Edit2, Edit3}) e->setEchoMode(QLineEdit::Password);
    BitBtn1 = new QPushButton(q("修改密码"), this);
    BitBtn2 = new QPushButton(q("取消"), this);
    auto* form = new QFormLayout;
    form->addRow(q("原始密码："), Edit1);
    form->addRow(q("新密码："), Edit2);
    form->addRow(q("确认密码："), Edit3);
    auto* v = new QVBoxLayout(this);
    v->addLayout(form);
    v->addLayout(buttonRow({BitBtn1, BitBtn2}));
}

void TxgmmForm::connectHandlers() {
    connect(Edit1, &QLineEdit::textChanged, this, [this] { oldChanged(); });
    connect(BitBtn1, &QPushButton::clicked, this, [this] { changeClick(); });
    connect(BitBtn2, &QPushButton::clicked, this, [this] { reject(); });
}

void TxgmmForm::oldChanged() {
    // Compares with the password held in memory and asks no gateway. Without a login nothing can
    // match, so the button stays disabled.
    const bool right = client_.loggedIn() && fromQt(Edit1->text()) == client_.login.password;
    // The casts give the braced list one element type, which it needs to hold both line edits and
    // a button.
    for (QWidget* w : {static_cast<QWidget*>(Edit2), static_cast<QWidget*>(Edit3), static_cast<QWidget*>(BitBtn1)})
        w->setEnabled(right);
}

void TxgmmForm::changeClick() {
    win::guarded([&] {
        // client_.login goes in by reference, so a success also renews the password that
        // oldChanged compares with.
        const PasswordChange r = changePassword(client_.gateway(), client_.login, fromQt(Edit1->text()),
                                                fromQt(Edit2->text()), fromQt(Edit3->text()));
        win::messageBox(r.message, {}, win::MB_OK, this);
        // Set for a new password that is empty or differs from its confirmation, such as abc and
        // abd. The old password stays, so the boxes remain enabled; after a refusal by the gateway
        // all the texts stay for another try.
        if (r.clearBoxes) {
            Edit2->clear();
            Edit3->clear();
            Edit2->setFocus();
        }
        if (r.ok) accept();
    });
}

// ---- TszForm ----

TszForm::TszForm(SmsClient& client, const std::string& folder, QWidget* parent)
    : QDialog(parent), client_(client), folder_(folder) {
    setObjectName("szForm");
    setWindowTitle(q("短信相关设置"));
    buildForm();
    connectHandlers();
    FormShow();
}

// The start-up boxes, the send interval and the buttons.
void TszForm::buildForm() {
    CheckBox1 = new QCheckBox(q("启动电脑时自动启动Vexlo"), this);
    CheckBox2 = new QCheckBox(q("启动后自动最小化"), this);
    CheckBox3 = new QCheckBox(q("启动后自动进入伺服状态"), this);
    CheckBox4 = new QCheckBox(q("当短信任务大时70字符时不发送,否则自动分断发送"), this);
    SpinEdit1 = new QSpinBox(this);
    SpinEdit1->setRange(1, 1000000);
    SpinEdit1->setSingleStep(1);
    auto* group = new QGroupBox(q("短信任务发送频率"), this);
    auto* g = new QHBoxLayout(group);
    g->addWidget(SpinEdit1);
    g->addWidget(new QLabel(q("毫秒"), this));
    BitBtn1 = new QPushButton(q("确定"), this);
    BitBtn2 = new QPushButton(q("取消"), this);
    auto* v = new QVBoxLayout(this);
    for (QCheckBox* c : {CheckBox1, CheckBox2, CheckBox3, CheckBox4}) v->addWidget(c);
    v->addWidget(group);
    v->addLayout(buttonRow({BitBtn1, BitBtn2}));
}

void TszForm::connectHandlers() {
    connect(BitBtn1, &QPushButton::clicked, this, [this] { okClick(); });
    connect(BitBtn2, &QPushButton::clicked, this, [this] { reject(); });
}

void TszForm::FormShow() {
    const ParlenSettings s = ParlenSettings::load(folder_);
    CheckBox1->setChecked(s.autosysopen);
    CheckBox2->setChecked(s.automin);
    CheckBox3->setChecked(s.autoplay);
    CheckBox4->setChecked(s.autosize);
    SpinEdit1->setValue(s.fspl);
}

void TszForm::okClick() {
    win::guarded([&] {
        ParlenSettings s;
        s.autosysopen = CheckBox1->isChecked();
        s.automin = CheckBox2->isChecked();
        s.autoplay = CheckBox3->isChecked();
        s.autosize = CheckBox4->isChecked();
        s.fspl = SpinEdit1->value();
        s.save(folder_);
        // Runs on every OK, so the autostart entry follows the box even when the setting did not
        // change.
        if (s.autosysopen) addAutostart(paths::fromNative(QCoreApplication::applicationFilePath().toStdString()));
        else removeAutostart();
        client_.setInterval(s.fspl);
        accept();
    });
}

// ---- TjrForm ----

TjrForm::TjrForm(SmsClient& client, History& history, QWidget* owner, QWidget* parent)
    : QDialog(parent), client_(client), history_(history), owner_(owner) {
    setObjectName("jrForm");
    setWindowTitle(q("历史短信记录查询"));
    setModal(false);
    buildForm();
    connectHandlers();
}

// The date range, the keyword, the search buttons, the grid and the count.
void TjrForm::buildForm() {
    DateTimePicker1 = new QDateEdit(this);
    DateTimePicker2 = new QDateEdit(this);
    for (QDateEdit* d : {DateTimePicker1, DateTimePicker2}) {
        d->setDisplayFormat("yyyy-MM-dd");
        d->setCalendarPopup(true);
    }
    const text::DateTime today = text::today();
    const QDate t(today.year, today.month, today.day);
    DateTimePicker1->setDate(t.addDays(-30));
    DateTimePicker2->setDate(t);
    Edit1 = new QLineEdit(this);
    BitBtn1 = new QPushButton(q("开始搜索(&S)"), this);
    BitBtn2 = new QPushButton(q("清空所有记录(&C)"), this);
    BitBtn1->setToolTip(q("查询产品资料"));
    BitBtn2->setToolTip(q("查询产品资料"));
    auto* top = new QHBoxLayout;
    top->addWidget(new QLabel(q("日期范围："), this));
    top->addWidget(DateTimePicker1);
    top->addWidget(new QLabel(q("至"), this));
    top->addWidget(DateTimePicker2);
    top->addWidget(new QLabel(q("关键字："), this));
    top->addWidget(Edit1, 1);
    top->addWidget(BitBtn1);
    top->addWidget(BitBtn2);
    grid = new QTableWidget(0, 4, this);
    grid->setHorizontalHeaderLabels({q("手机号"), q("主题"), q("短信内容"), q("发送时间")});
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    const int widths[] = {12, 20, 70, 21};
    const int charWidth = fontMetrics().averageCharWidth();
    for (int c = 0; c < 4; ++c) grid->setColumnWidth(c, widths[c] * charWidth);
    StatusBar1 = new QLabel(this);
    auto* v = new QVBoxLayout(this);
    v->addLayout(top);
    v->addWidget(grid, 1);
    v->addWidget(StatusBar1);
    resize(900, 500);
}

void TjrForm::connectHandlers() {
    connect(BitBtn1, &QPushButton::clicked, this, [this] { search(); });
    connect(BitBtn2, &QPushButton::clicked, this, [this] { clearClick(); });
    connect(Edit1, &QLineEdit::returnPressed, this, [this] { search(); });
}

void TjrForm::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    // Searching at each showing, not in the constructor, keeps the list current when the window is
    // opened again.
    search();
}

void TjrForm::search() {
    win::guarded([&] {
        const QDate a = DateTimePicker1->date(), b = DateTimePicker2->date();
        const auto& rows = history_.search({text::DateTime{a.year(), a.month(), a.day()},
                                            text::DateTime{b.year(), b.month(), b.day()}, fromQt(Edit1->text()),
                                            client_.login.account});
        // setItem ignores a cell outside the table, so the rows must exist first; the table owns
        // the items and deletes those replaced or cut off.
        grid->setRowCount(int(rows.size()));
        for (int r = 0; r < int(rows.size()); ++r) {
            const History::Row& row = rows[std::size_t(r)];
            const std::string cells[] = {row.numbers, row.subject, row.content, row.sentAt.text()};
            for (int c = 0; c < 4; ++c) grid->setItem(r, c, new QTableWidgetItem(toQt(cells[c])));
        }
        StatusBar1->setText(q("总条数：") + QString::number(rows.size()));
    });
}

void TjrForm::clearClick() {
    // Goes by the result of the last search, whatever the pickers and the keyword box say now. An
    // empty one ends it before the question.
    if (history_.lastResult().empty()) return;
    if (win::messageBox("确定要要删除所查询出的所有数据吗?"_gbk, {}, win::MB_YESNO | win::MB_ICONQUESTION, owner_) != win::IDYES)
        return;
    win::guarded([&] { history_.deleteShown(); });
    // Reads the history again with the current range and keyword, so the grid shows what is left.
    search();
}

} // namespace sms

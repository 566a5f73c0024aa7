// The SMS client's dialogs: the gateway login TloginForm, the compose dialog TsendForm,
// the password dialog TxgmmForm, the settings dialog TszForm and the history window
// TjrForm. Each is thin: its handlers call the rules in accounts/, queue/, startup/ and
// history/.
#pragma once

#include "apps/sms/accounts/loginrules.h"
#include "apps/sms/history/history.h"
#include "apps/sms/queue/smsclient.h"

#include <QDialog>

#include <cstdint>
#include <string>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;
class QTableWidget;
class QToolButton;

namespace sms {

// The question before the program ends: with messages in the send queue it says how
// many wait and that they go out after the next start.
std::string quitQuestion(std::size_t waiting);

class TloginForm : public QDialog {
    Q_OBJECT
public:
    TloginForm(SmsClient& client, const std::string& folder, QWidget* parent = nullptr);

    void FormShow();        // opening: fills the gateway box with the offered gateways
    void gatewayChanged();  // gateway box: that gateway's remembered accounts, the last one chosen
    void accountChanged();  // account box: its remembered password and boxes, the delete icon shown
    void rememberClicked(); // "记住密码" box: unticked, the remembered password's placeholder goes
    void loginClick();      // "登录" button and Enter in the password: logs in, the dialog closes on success
    void deleteClick();     // delete icon: forgets the account's login data (after its question)
    bool loggedIn() const { return loggedIn_; }

    QComboBox* ComboBox1 = nullptr; // gateway
    QComboBox* ComboBox2 = nullptr; // account
    QLineEdit* Edit1 = nullptr;     // password
    QCheckBox* CheckBox1 = nullptr; // 记住密码
    QCheckBox* CheckBox2 = nullptr; // 自动登陆
    QToolButton* deleteIcon = nullptr;
    QPushButton* BitBtn1 = nullptr; // 登录
    QPushButton* BitBtn2 = nullptr; // 取消

private:
    void buildForm();
    void connectHandlers();
    std::string gateway() const;
    SmsClient& client_;
    LoginRules rules_;
    bool loggedIn_ = false;
    bool filling_ = false;
    QPushButton* registerLink_ = nullptr; // 用户注册
    QPushButton* forgotLink_ = nullptr;   // 忘记密码
};

class TsendForm : public QDialog {
    Q_OBJECT
public:
    // action: "发送短信" (a new message), "修改" (edit queue item id) or "重新发送".
    TsendForm(SmsLists& lists, QWidget* parent = nullptr);
    void fill(const std::string& numbers, const std::string& subject, const std::string& state,
              const std::string& content, const std::string& action, std::uint64_t editId = 0);
    void contentChanged(); // content box: the parts and characters counters
    void actionClick();    // action button: the message checked, then queued or the queued one changed

    QLineEdit* Edit1 = nullptr;     // numbers
    QLineEdit* Edit2 = nullptr;     // subject
    QLineEdit* Edit3 = nullptr;     // state (read-only)
    QPlainTextEdit* Memo1 = nullptr; // content
    QLineEdit* Edit4 = nullptr;     // parts
    QLineEdit* Edit5 = nullptr;     // total characters
    QPushButton* BitBtn1 = nullptr; // the action
    QPushButton* BitBtn2 = nullptr; // 取消

private:
    void buildForm();
    void connectHandlers();
    SmsLists& lists_;
    bool editing_ = false;
    std::uint64_t editId_ = 0;
};

class TxgmmForm : public QDialog {
    Q_OBJECT
public:
    TxgmmForm(SmsClient& client, QWidget* parent = nullptr);
    void oldChanged();  // old password box: the new boxes and the button enabled once it is right
    void changeClick(); // "修改密码" button: changes the password at the gateway, closes on success

    QLineEdit* Edit1 = nullptr; // old
    QLineEdit* Edit2 = nullptr; // new
    QLineEdit* Edit3 = nullptr; // confirmation
    QPushButton* BitBtn1 = nullptr;
    QPushButton* BitBtn2 = nullptr;

private:
    void buildForm();
    void connectHandlers();
    SmsClient& client_;
};

class TszForm : public QDialog {
    Q_OBJECT
public:
    TszForm(SmsClient& client, const std::string& folder, QWidget* parent = nullptr);
    void FormShow(); // opening: the boxes and the interval from the saved settings
    void okClick();  // "确定" button: saves the settings, sets the autostart and the interval, closes

    QCheckBox* CheckBox1 = nullptr; // autosysopen
    QCheckBox* CheckBox2 = nullptr; // automin
    QCheckBox* CheckBox3 = nullptr; // autoplay
    QCheckBox* CheckBox4 = nullptr; // autosize
    QSpinBox* SpinEdit1 = nullptr;  // fspl
    QPushButton* BitBtn1 = nullptr;
    QPushButton* BitBtn2 = nullptr;

private:
    void buildForm();
    void connectHandlers();
    SmsClient& client_;
    std::string folder_;
};

class TjrForm : public QDialog {
    Q_OBJECT
public:
    TjrForm(SmsClient& client, History& history, QWidget* owner, QWidget* parent = nullptr);
    void search();     // "开始搜索" button, Enter in the keyword, opening: the account's records in the range
    void clearClick(); // "清空所有记录" button: deletes the records shown (after its question)

    QDateEdit* DateTimePicker1 = nullptr;
    QDateEdit* DateTimePicker2 = nullptr;
    QLineEdit* Edit1 = nullptr;
    QPushButton* BitBtn1 = nullptr; // 开始搜索(&S)
    QPushButton* BitBtn2 = nullptr; // 清空所有记录(&C)
    QTableWidget* grid = nullptr;
    QLabel* StatusBar1 = nullptr;

protected:
    void showEvent(QShowEvent* e) override;

private:
    void buildForm();
    void connectHandlers();
    SmsClient& client_;
    History& history_;
    QWidget* owner_;
};

} // namespace sms

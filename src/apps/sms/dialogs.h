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

    void FormShow();
    void gatewayChanged();
    void accountChanged();
    void rememberClicked();
    void loginClick(); // "登录"
    void deleteClick(); // the delete icon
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
    std::string gateway() const;
    SmsClient& client_;
    LoginRules rules_;
    bool loggedIn_ = false;
    bool filling_ = false;
};

class TsendForm : public QDialog {
    Q_OBJECT
public:
    // action: "发送短信" (a new message), "修改" (edit queue item id) or "重新发送".
    TsendForm(SmsLists& lists, QWidget* parent = nullptr);
    void fill(const std::string& numbers, const std::string& subject, const std::string& state,
              const std::string& content, const std::string& action, std::uint64_t editId = 0);
    void contentChanged();
    void actionClick();

    QLineEdit* Edit1 = nullptr;     // numbers
    QLineEdit* Edit2 = nullptr;     // subject
    QLineEdit* Edit3 = nullptr;     // state (read-only)
    QPlainTextEdit* Memo1 = nullptr; // content
    QLineEdit* Edit4 = nullptr;     // parts
    QLineEdit* Edit5 = nullptr;     // total characters
    QPushButton* BitBtn1 = nullptr; // the action
    QPushButton* BitBtn2 = nullptr; // 取消

private:
    SmsLists& lists_;
    std::uint64_t editId_ = 0;
};

class TxgmmForm : public QDialog {
    Q_OBJECT
public:
    TxgmmForm(SmsClient& client, QWidget* parent = nullptr);
    void oldChanged();
    void changeClick();

    QLineEdit* Edit1 = nullptr; // old
    QLineEdit* Edit2 = nullptr; // new
    QLineEdit* Edit3 = nullptr; // confirmation
    QPushButton* BitBtn1 = nullptr;
    QPushButton* BitBtn2 = nullptr;

private:
    SmsClient& client_;
};

class TszForm : public QDialog {
    Q_OBJECT
public:
    TszForm(SmsClient& client, const std::string& folder, QWidget* parent = nullptr);
    void FormShow();
    void okClick();

    QCheckBox* CheckBox1 = nullptr; // autosysopen
    QCheckBox* CheckBox2 = nullptr; // automin
    QCheckBox* CheckBox3 = nullptr; // autoplay
    QCheckBox* CheckBox4 = nullptr; // autosize
    QSpinBox* SpinEdit1 = nullptr;  // fspl
    QPushButton* BitBtn1 = nullptr;
    QPushButton* BitBtn2 = nullptr;

private:
    SmsClient& client_;
    std::string folder_;
};

class TjrForm : public QDialog {
    Q_OBJECT
public:
    TjrForm(SmsClient& client, History& history, QWidget* owner, QWidget* parent = nullptr);
    void search();
    void clearClick();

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
    SmsClient& client_;
    History& history_;
    QWidget* owner_;
};

} // namespace sms

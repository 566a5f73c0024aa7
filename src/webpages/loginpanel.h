// The login panel of the download windows: the account box, the password box, the
// remember box and the link to the web login, under the names the windows give them.
#pragma once

class QCheckBox;
class QComboBox;
class QFrame;
class QLineEdit;
class QWidget;
class TLinkLabel;

namespace webpages {

struct LoginPanel {
    QFrame* Panel7;
    QComboBox* wwh;       // account, editable
    QLineEdit* wwmm;      // password, shown as "*"
    QCheckBox* CheckBox3; // "记住登录密码"
    TLinkLabel* Label19;  // "从淘宝网页登录"
};

// A new panel; parent may be null when a layout takes it over.
LoginPanel makeLoginPanel(QWidget* parent = nullptr);

} // namespace webpages

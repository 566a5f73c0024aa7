// The ordinary login dialog: the seller types or picks an account and a password, and
// the dialog logs in through a hidden browser, remembering accounts and passwords in
// the account store. Modal results: 1 logged in, 4 a verification code was asked,
// 6 switch to the web login; anything else ends the program.
#pragma once

#include "modal.h"

#include <string>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

namespace web {
class Document;
class WebBrowser;
} // namespace web

namespace shipping {

class Tcmainform;

// "Pelmora(F" + version + ")": version from Tverson.ini [system] Fverson in the folder.
std::string loginTitlePrefix(const std::string& folder);

class TloginForm : public ModalDialog {
    Q_OBJECT
public:
    explicit TloginForm(Tcmainform& main);
    ~TloginForm() override;

    void FormShow();
    void wwhChange();       // account box: its remembered password shown as the placeholder
    void wwhEnter();        // account box entered: the delete picture shows
    void wwhExit();         // account box left: the delete picture hides
    void CheckBox2Click();  // remember box: unticked, the placeholder password goes
    void Image1Click();     // delete picture: the account's login data deleted (after its question)
    void suiButton1Click(); // login button: logs in with the boxes' account and password
    void suiButton2Click(); // cancel button: the window closes without a login
    void Label3Click();     // switch link: the web-login window from now on (dlms)
    void WebBrowser1DocumentComplete(web::Document* doc, const std::string& url);
    void FormClose();

    QComboBox* wwh;
    QLineEdit* wwmm;
    QCheckBox* CheckBox2;
    QLabel* Label3;
    QToolButton* Image1;
    QPushButton *suiButton1, *suiButton2;
    web::WebBrowser* WebBrowser1;

protected:
    void showEvent(QShowEvent* e) override;
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    std::string account() const;
    Tcmainform& main_;
    bool shownOnce_ = false;
};

} // namespace shipping

/*
 * Builds the login panel's widgets, lays them out in a grid of two rows (account and link,
 * password and remember box) and returns plain pointers to them.
 */
#include "webpages/loginpanel.h"

#include "platform/win/linklabel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>

namespace webpages {

LoginPanel makeLoginPanel(QWidget* parent) {
    LoginPanel p;
    // Owns the other widgets as their Qt parent, so deleting it deletes them and leaves the
    // struct's pointers dangling. With a null parent the caller has to place or delete it.
    p.Panel7 = new QFrame(parent);
    p.Panel7->setObjectName("Panel7");
    auto* grid = new QGridLayout(p.Panel7);
    p.wwh = new QComboBox(p.Panel7);
    p.wwh->setObjectName("wwh");
    // Lets the user type an account that is not in the list.
    p.wwh->setEditable(true);
    p.wwmm = new QLineEdit(p.Panel7);
    p.wwmm->setObjectName("wwmm");
    p.wwmm->setEchoMode(QLineEdit::Password);
    p.CheckBox3 = new QCheckBox(QStringLiteral("记住登录密码"), p.Panel7);
    p.CheckBox3->setObjectName("CheckBox3");
    p.Label19 = new TLinkLabel(QStringLiteral("从淘宝网页登录"), p.Panel7);
    p.Label19->setObjectName("Label19");
    grid->addWidget(new QLabel(QStringLiteral("旺旺帐号："), p.Panel7), 0, 0);
    grid->addWidget(p.wwh, 0, 1);
    grid->addWidget(p.Label19, 0, 2);
    grid->addWidget(new QLabel(QStringLiteral("登录密码："), p.Panel7), 1, 0);
    grid->addWidget(p.wwmm, 1, 1);
    grid->addWidget(p.CheckBox3, 1, 2);
    return p;
}

} // namespace webpages

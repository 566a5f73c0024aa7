#include "fhshow.h"

#include "cmain.h"

#include <QCloseEvent>
#include <QLabel>
#include <QLayout>
#include <QToolButton>
#include <QVBoxLayout>

namespace shipping {

TfhshowForm::TfhshowForm(Tcmainform& main) : QWidget(&main, Qt::Window), main_(main) {
    setObjectName("TfhshowForm");
    setWindowTitle(QString::fromUtf8("发货进程"));
    resize(623, 494);
    setStyleSheet("background: white;");
    layout_ = new QVBoxLayout(this);
    Label1 = new QLabel(QString::fromUtf8("正在加载发货进度..."), this);
    Label1->setStyleSheet("color: darkred; font-weight: bold;");
    Label1->setAlignment(Qt::AlignCenter);
    layout_->addWidget(Label1);
}

// Shipping that is started takes up its head order anew, so the view shows it from its
// start; an order already in flight is left to finish, so it is never opened twice.
void TfhshowForm::restartShipping() {
    if (!main_.engine().started() || main_.engine().busyWithOrder()) return;
    main_.BitBtn1Click();
    main_.processMessages();
    main_.BitBtn1Click();
}

void TfhshowForm::FormShow() {
    if (main_.Panel3->parentWidget() != this) {
        Label1->hide();
        layout_->addWidget(main_.Panel3);
        main_.Panel3->show();
    }
    restartShipping();
    main_.TBItem1->setText(QString::fromUtf8("隐藏进程"));
}

void TfhshowForm::closeEvent(QCloseEvent* e) {
    if (main_.Panel3->parentWidget() != main_.Panel2) {
        main_.Panel2->layout()->addWidget(main_.Panel3);
        Label1->show();
    }
    restartShipping();
    main_.TBItem1->setText(QString::fromUtf8("显示进程"));
    e->accept();
    hide();
}

} // namespace shipping

// The progress view: a large window that takes the main window's browser panel while
// it is open, so the seller can watch the engine work.
#pragma once

#include <QWidget>

class QLabel;
class QVBoxLayout;

namespace shipping {

class Tcmainform;

class TfhshowForm : public QWidget {
    Q_OBJECT
public:
    explicit TfhshowForm(Tcmainform& main);
    void FormShow();

    QLabel* Label1;

protected:
    void closeEvent(QCloseEvent* e) override;

private:
    void restartShipping();
    Tcmainform& main_;
    QVBoxLayout* layout_;
};

} // namespace shipping

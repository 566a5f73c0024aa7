// A dialog that runs modally until it sets its result, and may hide itself meanwhile
// (a login dialog hides while its browser logs in and comes back after a refusal).
#pragma once

#include "platform/win/msgbox.h"

#include <QDialog>
#include <QEventLoop>

#include <exception>

namespace shipping {

// A window event's handler runs guarded: an error it does not catch is shown and the
// window stays usable.
using win::guarded;

class ModalDialog : public QDialog {
public:
    using QDialog::QDialog;
    // Shows the dialog and runs until finish(); returns the result.
    int runModal() {
        setModal(true);
        finished_ = false;
        show();
        if (!finished_) loop_.exec();
        return result_;
    }
    void finish(int result) {
        if (finished_) return;
        finished_ = true;
        result_ = result;
        hide();
        loop_.quit();
    }
    bool isFinished() const { return finished_; }
    int modalResult() const { return result_; }

protected:
    void closeEvent(QCloseEvent* e) override {
        QDialog::closeEvent(e);
        finish(result_ ? result_ : 2);
    }
    void reject() override { finish(2); }
    void done(int r) override { finish(r); }

private:
    QEventLoop loop_;
    bool finished_ = false;
    int result_ = 0;
};

} // namespace shipping

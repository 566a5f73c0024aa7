// The import wizard: three pages that choose the marketplace's export files, set the
// import options kept in the host settings, and run the import with its progress.
#pragma once

#include <QDialog>
#include "platform/db/db.h"
#include "platform/win/app.h"
#include "platform/win/linklabel.h"

#include <QLabel>

#include <string>

class QCheckBox;
class QComboBox;
class QFrame;
class QGroupBox;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QStackedWidget;
class QToolButton;

namespace tovani {

// The wizard's state that the Next button shows: on to the next page, or the import has
// finished (the button closes the wizard).
enum class WizardState { next, finished };

class TintovaniForm : public QDialog {
    Q_OBJECT
public:
    explicit TintovaniForm(QWidget* parent = nullptr);
    ~TintovaniForm() override;

    // The wizard's result: 1 the import ran to its end, 2 an upgrade was asked, else 0.
    int Tag = 0;

    // Page p1
    QLineEdit* edit1;
    QLineEdit* edit2;
    QToolButton* edit1Button;
    QToolButton* edit2Button;
    TLinkLabel* Label18;
    // Page p2
    QComboBox* ComboBox2; // courier type
    QComboBox* ComboBox1; // payment kind
    QLineEdit* Edit4;     // sender
    QLineEdit* Edit3;     // import tag
    QComboBox* ComboBox3; // shop
    QGroupBox* GroupBox1; // order options
    QGroupBox* GroupBox2; // goods options
    QLabel* Label16;      // "内件说明："
    QCheckBox* CheckBox8;
    QCheckBox* CheckBox1;
    QCheckBox* CheckBox2;
    QCheckBox* CheckBox3;
    // Page p3
    QLabel* Label3;
    QLabel* Label8;
    QLabel* Label4;
    QLabel* Label7;
    QLabel* Label9;
    QProgressBar* ProgressBar1;
    QProgressBar* ProgressBar2;
    TLinkLabel* Label10;
    // Frame
    QStackedWidget* Notebook1;
    QLabel* Label15; // version
    QPushButton* BitBtn1; // Next / Finish
    QPushButton* BitBtn2; // Back
    QPushButton* BitBtn3; // Cancel

    void FormCreate();
    void FormShow();
    void edit1CustomDlg();
    void edit2CustomDlg();
    void edit1Change();
    void edit2Change();
    void Notebook1PageChanged(); // pages: the buttons each page shows
    void BitBtn1Click();         // next/finish button: the next page, or closes the finished wizard
    void BitBtn2Click();         // back button: the page before
    void BitBtn3Click();         // cancel button: closes the wizard (after its question)
    bool FormCloseQuery();       // true: the wizard may close
    void Label18Click();         // upgrade link: closes the wizard for the upgrade (after its question)
    void sysdatetimes();

    // The import run, started when the third page is entered.
    void intovani();

    static const QString nextCaption;   // the button in state next
    static const QString finishCaption; // the button in state finished

    // Sets the state and the button's caption that shows it (the caption is never read back).
    void setState(WizardState state);

protected:
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void reject() override;

private:
    // The constructor's parts, page by page.
    QFrame* buildPictureColumn();
    void buildFilesPage();
    void buildOptionsPage();
    void buildRunPage();
    QFrame* buildButtonPanel();
    void connectHandlers();

    void showPage(int index);
    // While the wizard lives, a statement waiting for another program's lock keeps it answering.
    db::BusyPump busyPump_{[] { win::processMessages(); }};
    WizardState state_ = WizardState::next;
    bool shown_ = false;
    bool running_ = false;      // the import run is going
    bool closePending_ = false; // a close asked for during the run
};

// The import tag of an order file: its name without folder, cut before the first
// occurrence of its extension (empty for a name without extension).
std::string importTag(const std::string& path);

} // namespace tovani

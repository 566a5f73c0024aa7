#include "msgbox.h"

#include "app.h"
#include "qtext.h"
#include "platform/text/text.h"
#include "platform/text/usererror.h"

#include <QMessageBox>
#include <QPushButton>

#include <deque>

namespace win {
namespace {
std::string& captionStore() {
    static std::string c = "软件提示"_gbk;
    return c;
}
bool scripted = false;
std::deque<int>& answers() {
    static std::deque<int> a;
    return a;
}
std::vector<ShownMessage>& shown() {
    static std::vector<ShownMessage> s;
    return s;
}

int show(std::string_view text, std::string_view caption, unsigned flags, QWidget* owner) {
    ensureApplication();
    QMessageBox box(owner);
    box.setWindowTitle(toQt(caption));
    box.setText(toQt(text));
    // Bits 4 to 7 choose the icon and bits 0 to 3 the buttons: 0x34 is a warning icon (0x30) with
    // yes and no (0x4). The icon values overlap as bits (0x30 = 0x10 | 0x20), so the group is
    // compared whole.
    switch (flags & 0xF0) {
    case MB_ICONERROR: box.setIcon(QMessageBox::Critical); break;
    case MB_ICONQUESTION: box.setIcon(QMessageBox::Question); break;
    case MB_ICONWARNING: box.setIcon(QMessageBox::Warning); break;
    case MB_ICONINFORMATION: box.setIcon(QMessageBox::Information); break;
    default: break;
    }
    // Buttons carry the suite's own words; object names let a driver find them.
    struct B { const char* label; int id; const char* name; };
    std::vector<B> buttons;
    switch (flags & 0xF) {
    case MB_OKCANCEL: buttons = {{"确定", IDOK, "ok"}, {"取消", IDCANCEL, "cancel"}}; break;
    case MB_YESNOCANCEL:
        buttons = {{"是(&Y)", IDYES, "yes"}, {"否(&N)", IDNO, "no"}, {"取消", IDCANCEL, "cancel"}};
        break;
    case MB_YESNO: buttons = {{"是(&Y)", IDYES, "yes"}, {"否(&N)", IDNO, "no"}}; break;
    default: buttons = {{"确定", IDOK, "ok"}}; break;
    }
    std::vector<std::pair<QAbstractButton*, int>> ids;
    for (const auto& b : buttons) {
        QPushButton* pb = box.addButton(QString::fromUtf8(b.label), QMessageBox::ActionRole);
        pb->setObjectName(QString::fromLatin1(b.name));
        ids.emplace_back(pb, b.id);
    }
    // The first button listed is the one Enter presses: OK or yes.
    box.setDefaultButton(static_cast<QPushButton*>(ids.front().first));
    box.setObjectName(QStringLiteral("messageBox"));
    box.exec();
    for (const auto& [button, id] : ids)
        if (box.clickedButton() == button) return id;
    // Reached when the box ended without one of its buttons. A yes/no box has no cancel to report,
    // so it gives IDNO.
    return (flags & 0xF) == MB_OK ? IDOK : ((flags & 0xF) == MB_YESNO ? IDNO : IDCANCEL);
}
} // namespace

void setDefaultCaption(std::string_view gbkCaption) { captionStore() = std::string(gbkCaption); }
const std::string& defaultCaption() { return captionStore(); }

int messageBox(std::string_view text, std::string_view caption, unsigned flags, QWidget* owner) {
    // An own copy, so a default caption changed while the box is open does not alter what is
    // recorded.
    std::string cap = caption.empty() ? captionStore() : std::string(caption);
    int answer;
    if (scripted) {
        if (!answers().empty()) {
            answer = answers().front();
            answers().pop_front();
        } else {
            // The script has run out: the answer follows the same rule as a real box ended without
            // a button.
            unsigned b = flags & 0xF;
            answer = b == MB_OK ? IDOK : b == MB_YESNO ? IDNO : IDCANCEL;
        }
    } else {
        answer = show(text, cap, flags, owner);
    }
    // Recorded once the answer is known, so a box opened while another is still up comes before it
    // in the list.
    shown().push_back({std::string(text), cap, flags, answer});
    return answer;
}

void showError(std::string_view text) { messageBox(text, {}, MB_OK | MB_ICONERROR); }
void showError(const std::exception& e) { showError(text::userText(e)); }

// Replaces answers left from an earlier script. An empty list still turns scripting on, so no box
// is shown.
void scriptAnswers(std::vector<int> a) {
    scripted = true;
    answers().assign(a.begin(), a.end());
}
// Drops unused answers but keeps the recorded boxes, which have their own clear call.
void endScript() {
    scripted = false;
    answers().clear();
}
const std::vector<ShownMessage>& shownMessages() { return shown(); }
void clearShownMessages() { shown().clear(); }

} // namespace win

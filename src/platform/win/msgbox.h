// Every message box of the suite goes through here: buttons and answers as the
// original constants, the caption rule of the calling program, and answers that tests
// can give in advance (each shown box is recorded).
#pragma once

#include <exception>
#include <string>
#include <string_view>
#include <vector>

class QWidget;

namespace win {

enum : unsigned {
    MB_OK = 0x0,
    MB_OKCANCEL = 0x1,
    MB_YESNOCANCEL = 0x3,
    MB_YESNO = 0x4,
    MB_ICONERROR = 0x10,
    MB_ICONQUESTION = 0x20,
    MB_ICONWARNING = 0x30,
    MB_ICONINFORMATION = 0x40,
};
enum : int { IDOK = 1, IDCANCEL = 2, IDYES = 6, IDNO = 7 };

// The caption used when a caller passes none (each program sets its own rule once).
void setDefaultCaption(std::string_view gbkCaption);
const std::string& defaultCaption();

// Shows a modal box and returns the answer (IDOK, IDYES, ...). Texts are GBK.
int messageBox(std::string_view text, std::string_view caption = {}, unsigned flags = MB_OK,
               QWidget* owner = nullptr);

// A box shown with an error's text and the default caption.
void showError(std::string_view text);
// The same for an error: what text::userText gives of it.
void showError(const std::exception& e);

// Runs a window's handler; an error it does not catch is shown with showError and the
// window stays usable.
template <typename F>
void guarded(F&& handler) {
    try {
        handler();
    } catch (const std::exception& e) {
        showError(e);
    }
}

struct ShownMessage {
    std::string text, caption;
    unsigned flags = 0;
    int answer = 0;
};

// Tests: the answers to give, in order, instead of showing boxes. While a script is
// active an unscripted box answers IDOK for MB_OK and IDCANCEL/IDNO otherwise.
void scriptAnswers(std::vector<int> answers);
void endScript();
const std::vector<ShownMessage>& shownMessages();
void clearShownMessages();

} // namespace win

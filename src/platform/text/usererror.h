// Errors that carry a text for the user apart from their detail for the log. The user's
// text is Chinese GBK; what() is the detail (any language, for logs only), so that no
// English or UTF-8 text ever reaches a message box.
#pragma once

#include <stdexcept>
#include <string>

namespace text {

class UserError : public std::runtime_error {
public:
    UserError(std::string userText, const std::string& detail)
        : std::runtime_error(detail), userText_(std::move(userText)) {}
    const std::string& userText() const { return userText_; }

private:
    std::string userText_;
};

// The text to show for an error: a UserError's own text, else fallback (GBK).
inline std::string userText(const std::exception& e, const std::string& fallback) {
    if (const auto* u = dynamic_cast<const UserError*>(&e)) return u->userText();
    return fallback;
}

// What a message box shows of an error: a UserError's own text, else the error's text
// (the suite's own errors are GBK texts for the user).
inline std::string userText(const std::exception& e) { return userText(e, e.what()); }

} // namespace text

/*
 * Keeps registry-like string values in a profile file, one section for a key. openKey stores the
 * section name in key_ and the value methods work on that section; while key_ is empty, reads give
 * empty or false and changes do nothing.
 */
#include "registry.h"

#include "paths.h"

#include "platform/text/text.h"

#include <filesystem>

namespace settings {

namespace {
// Marks a key that exists but holds no value yet.
constexpr std::string_view keyMarker = "@";
} // namespace

std::string Registry::storeFile(Root root) {
    return root == Root::CurrentUser ? "c:\\registry\\hkey_current_user.ini"
                                     : "c:\\registry\\hkey_local_machine.ini";
}

Registry::Registry(Root root) : file_(storeFile(root)) {}

bool Registry::openKey(std::string_view key, bool create) {
    if (!file_.sectionExists(key)) {
        // A failed call leaves key_ alone, so a key opened earlier stays open.
        if (!create) return false;
        std::error_code ec;
        std::filesystem::create_directories(paths::toNative(file_.fileName()).parent_path(), ec);
        file_.writeString(key, keyMarker, "");
    }
    key_ = std::string(key);
    return true;
}

void Registry::deleteKey(std::string_view key) {
    if (file_.sectionExists(key)) file_.eraseSection(key);
    // Compared in lower case: deleting "Control Panel" also closes a key opened as "control
    // panel", so later writes cannot bring the section back.
    if (text::lower(key) == text::lower(key_)) key_.clear();
}

bool Registry::valueExists(std::string_view name) const {
    return !key_.empty() && file_.valueExists(key_, name);
}

std::string Registry::readString(std::string_view name) const {
    return key_.empty() ? std::string() : file_.readString(key_, name, "");
}

void Registry::writeString(std::string_view name, std::string_view value) {
    if (!key_.empty()) file_.writeString(key_, name, value);
}

void Registry::deleteValue(std::string_view name) {
    if (!key_.empty()) file_.deleteKey(key_, name);
}

} // namespace settings

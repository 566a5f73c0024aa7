#include "platform/settings/inifile.h"

#include "platform/settings/inifile_content.h"
#include "platform/settings/paths.h"
#include "platform/text/text.h"

#include <mutex>
#include <unordered_map>

namespace settings {

namespace {

std::string fold(std::string_view s) { return text::upper(text::trim(s)); }

// Blanks and control bytes cut from both ends (as text::trim), without a copy.
std::string_view trimmedView(std::string_view v) {
    while (!v.empty() && static_cast<unsigned char>(v.front()) <= 32) v.remove_prefix(1);
    while (!v.empty() && static_cast<unsigned char>(v.back()) <= 32) v.remove_suffix(1);
    return v;
}

// Whether fold(s) equals folded, without building it.
bool foldsTo(std::string_view s, std::string_view folded) {
    s = trimmedView(s);
    if (s.size() != folded.size()) return false;
    for (std::size_t i = 0; i < s.size();) {
        const std::size_t n = text::charLen(s, i);
        for (std::size_t k = i; k < i + n && k < s.size(); ++k) {
            char c = s[k];
            if (n == 1 && c >= 'a' && c <= 'z') c = char(c - 32);
            if (c != folded[k]) return false;
        }
        i += n;
    }
    return true;
}

// The lines are scanned character by character: the trail byte of a double-byte
// character can equal "]" or "[" (乚 is 81 5D), and only a whole character ends a name.

// A section header "[name]" gives name, else nothing.
bool sectionOf(const std::string& line, std::string& name) {
    const std::string_view t = trimmedView(line);
    if (t.size() < 2 || t.front() != '[') return false;
    std::size_t close = text::findChar(t, "]");
    if (close == std::string::npos) return false;
    name.assign(t.substr(1, close - 1));
    return true;
}

bool keyOf(const std::string& line, std::string& key, std::string& value) {
    std::string_view t = line;
    while (!t.empty() && static_cast<unsigned char>(t.front()) <= 32) t.remove_prefix(1);
    if (t.empty() || t[0] == ';' || t[0] == '[') return false;
    std::size_t eq = text::findChar(t, "=");
    if (eq == std::string::npos) return false;
    key.assign(trimmedView(t.substr(0, eq)));
    value.assign(trimmedView(t.substr(eq + 1)));
    if (value.size() >= 2 && ((value.front() == '"' && value.back() == '"') ||
                              (value.front() == '\'' && value.back() == '\'')))
        value = value.substr(1, value.size() - 2);
    return true;
}

// The folded section, '\x01' and the folded key: how a value is looked up. Built without
// an allocation where it fits in buf (else in spill); the view is good while both live.
std::string_view lookupKey(std::string_view section, std::string_view key, char (&buf)[64], std::string& spill) {
    section = trimmedView(section);
    key = trimmedView(key);
    const std::size_t n = section.size() + 1 + key.size();
    char* out = buf;
    if (n > sizeof buf) {
        spill.resize(n);
        out = spill.data();
    }
    std::copy(section.begin(), section.end(), out);
    out[section.size()] = '\x01';
    std::copy(key.begin(), key.end(), out + section.size() + 1);
    const std::string_view built(out, n);
    if (!text::isAsciiOnly(built)) {
        spill = text::upper(built);
        return spill;
    }
    for (std::size_t i = 0; i < n; ++i)
        if (out[i] >= 'a' && out[i] <= 'z') out[i] = char(out[i] - 32);
    return built;
}

// The value content holds for section and key, or null.
const std::string* valueIn(const IniFile::Content& content, std::string_view section, std::string_view key) {
    char buf[64];
    std::string spill;
    auto it = content.values.find(lookupKey(section, key, buf, spill));
    return it == content.values.end() ? nullptr : &it->second;
}

} // namespace

namespace ini {

std::shared_ptr<IniFile::Content> parse(const std::string& bytes) {
    auto c = std::make_shared<IniFile::Content>();
    std::size_t start = 0;
    bool sawCr = false, sawAny = false;
    // The loop runs one step past the last byte to close a line that has no line break. "a\nb"
    // gives two lines, while "a\n" gives one, as nothing follows the break.
    for (std::size_t i = 0; i <= bytes.size(); ++i) {
        if (i == bytes.size() || bytes[i] == '\n') {
            std::size_t end = i;
            if (end > start && bytes[end - 1] == '\r') {
                --end;
                sawCr = true;
            }
            if (i < bytes.size()) sawAny = true;
            if (i < bytes.size() || end > start) c->lines.emplace_back(bytes.substr(start, end - start));
            start = i + 1;
        }
    }
    // A single CR is enough to keep the ending that Content starts with, and serialise then gives
    // it to every line, in a mixed file too.
    if (sawAny && !sawCr) c->eol = "\n";
    indexContent(*c);
    return c;
}

void indexContent(IniFile::Content& content) {
    IniFile::Content* c = &content;
    c->values.clear();
    c->sections.clear();
    std::string section, name, key, value;
    bool skip = false;
    for (const auto& line : c->lines) {
        if (sectionOf(line, name)) {
            section = fold(name);
            skip = c->sections.count(section) > 0; // a repeated section is not read
            c->sections.emplace(section, true);
            continue;
        }
        // emplace leaves an existing entry alone, so the first of two equal keys wins. Keys above
        // the first header are filed under an empty section name.
        if (!skip && keyOf(line, key, value)) c->values.emplace(section + '\x01' + text::upper(key), value);
    }
}

std::string serialise(const IniFile::Content& content) {
    std::string out;
    for (const auto& l : content.lines) {
        out += l;
        // Each line gets an ending, so a last line that had none gains one.
        out += content.eol;
    }
    return out;
}

} // namespace ini

// The native path of a settings file; the few files a process uses are looked up once
// (paths below drive C follow the drive's setting each time).
static std::string nativePath(const std::string& path) {
    if (path.size() >= 2 && path[1] == ':') return paths::toNative(path).string();
    static std::mutex m;
    static std::unordered_map<std::string, std::string> known;
    std::lock_guard<std::mutex> g(m);
    auto it = known.find(path);
    if (it != known.end()) return it->second;
    // Bounds the table: with 257 paths known, the next new one empties it first. Callers hold
    // copies, so clearing takes nothing from them.
    if (known.size() > 256) known.clear();
    return known.emplace(path, paths::toNative(path).string()).first->second;
}

// native_ is built from path_ because the argument has been moved from by then; this needs path_
// to be declared before native_.
IniFile::IniFile(std::string path, Mode mode, Access access)
    : path_(std::move(path)), native_(nativePath(path_)), mode_(mode), access_(access) {}

std::shared_ptr<const IniFile::Content> IniFile::content() const {
    if (mode_ == Mode::Live) return load();
    if (!snapshot_) snapshot_ = load();
    return snapshot_;
}

std::string IniFile::readString(std::string_view section, std::string_view key, std::string_view def) const {
    const auto c = content();
    const std::string* v = valueIn(*c, section, key);
    return v ? *v : std::string(def);
}

long long IniFile::readInteger(std::string_view section, std::string_view key, long long def) const {
    const auto c = content();
    const std::string* v = valueIn(*c, section, key);
    return text::toIntDef(v ? std::string_view(*v) : std::string_view(), def);
}

bool IniFile::readBool(std::string_view section, std::string_view key, bool def) const {
    // Any integer but 0 is true, so 2 and -1 count as well.
    return readInteger(section, key, def ? 1 : 0) != 0;
}

double IniFile::readFloat(std::string_view section, std::string_view key, double def) const {
    const auto c = content();
    const std::string* v = valueIn(*c, section, key);
    return text::toFloatDef(v ? std::string_view(*v) : std::string_view(), def);
}

void IniFile::writeString(std::string_view section, std::string_view key, std::string_view value) {
    // A value that the file already holds needs no write.
    {
        auto c = load();
        const std::string* held = valueIn(*c, section, key);
        if (held && *held == value) {
            if (mode_ == Mode::Snapshot) snapshot_ = c;
            return;
        }
    }
    std::string want = fold(section), wantKey = fold(key);
    std::string sec(section), k0(key), val(value);
    modify([&](Content& c) {
        std::string name, k, v, sectionKey;
        int sectionLine = -1, lastInSection = -1;
        for (int i = 0; i < int(c.lines.size()); ++i) {
            if (sectionOf(c.lines[i], name)) {
                if (sectionLine >= 0) break;
                if (foldsTo(name, want)) {
                    sectionLine = lastInSection = i;
                    sectionKey = want;
                }
                continue;
            }
            if (sectionLine >= 0) {
                if (!trimmedView(c.lines[i]).empty()) lastInSection = i;
                if (keyOf(c.lines[i], k, v) && foldsTo(k, wantKey)) {
                    std::string line = k + "=" + val;
                    if (c.lines[i] == line) return false;
                    c.lines[i] = line;
                    // The first key of the first section of the name: the one the lookup holds.
                    if (keyOf(line, k, v)) {
                        c.values[sectionKey + '\x01' + text::upper(k)] = v;
                        c.indexed = true;
                    }
                    return true;
                }
            }
        }
        if (sectionLine < 0) {
            if (!c.lines.empty() && !text::trim(c.lines.back()).empty()) c.lines.emplace_back();
            c.lines.push_back("[" + sec + "]");
            c.lines.push_back(k0 + "=" + val);
        } else {
            c.lines.insert(c.lines.begin() + lastInSection + 1, k0 + "=" + val);
        }
        return true;
    });
}

void IniFile::writeInteger(std::string_view section, std::string_view key, long long value) {
    writeString(section, key, std::to_string(value));
}
void IniFile::writeBool(std::string_view section, std::string_view key, bool value) {
    writeString(section, key, value ? "1" : "0");
}
void IniFile::writeFloat(std::string_view section, std::string_view key, double value) {
    writeString(section, key, text::formatNumber(value));
}

bool IniFile::sectionExists(std::string_view section) const { return content()->sections.count(fold(section)) > 0; }

bool IniFile::valueExists(std::string_view section, std::string_view key) const {
    // The marker serves as the default in place of an empty text, so a key with an empty value
    // still counts as present.
    const std::string marker = "\x01missing\x01";
    return readString(section, key, marker) != marker;
}

std::vector<std::string> IniFile::sectionKeys(std::string_view section) const {
    auto c = content();
    std::vector<std::string> out;
    std::string want = fold(section), name, k, v;
    bool in = false, seen = false;
    for (const auto& line : c->lines) {
        if (sectionOf(line, name)) {
            // The first section of the name ends here; repeated ones are left out, as in the
            // index.
            if (seen && in) break;
            in = fold(name) == want;
            seen = seen || in;
            continue;
        }
        if (in && keyOf(line, k, v)) out.push_back(k);
    }
    return out;
}

void IniFile::deleteKey(std::string_view section, std::string_view key) {
    std::string want = fold(section), wantKey = fold(key);
    modify([&](Content& c) {
        std::string name, k, v;
        bool in = false;
        for (std::size_t i = 0; i < c.lines.size(); ++i) {
            if (sectionOf(c.lines[i], name)) {
                in = fold(name) == want;
                continue;
            }
            if (in && keyOf(c.lines[i], k, v) && text::upper(k) == wantKey) {
                // The erase shifts the later lines, so the loop is left at once and i is not used
                // again.
                c.lines.erase(c.lines.begin() + long(i));
                return true;
            }
        }
        return false;
    });
}

void IniFile::eraseSection(std::string_view section) {
    std::string want = fold(section);
    modify([&](Content& c) {
        std::string name;
        bool in = false, changed = false;
        std::vector<std::string> kept;
        for (auto& line : c.lines) {
            // Every section of the name goes, not just the first: a repeated one left behind would
            // become the first and be read from then on.
            if (sectionOf(line, name)) in = fold(name) == want;
            if (in) changed = true;
            else kept.push_back(std::move(line));
        }
        // The kept lines were moved out of c.lines, so they must go back even when nothing
        // matched.
        c.lines = std::move(kept);
        return changed;
    });
}

} // namespace settings

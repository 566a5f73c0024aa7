#include "platform/web/nesting.h"

#include <gumbo.h>

#include <algorithm>
#include <initializer_list>
#include <string>
#include <utility>
#include <unordered_map>
#include <vector>

namespace web {

namespace {

using namespace std::string_view_literals;

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }
bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
char lowerAscii(char c) { return c >= 'A' && c <= 'Z' ? char(c + 32) : c; }

bool oneOf(std::string_view tag, std::initializer_list<std::string_view> names) {
    return std::find(names.begin(), names.end(), tag) != names.end();
}

// What the parser's rules say of an element, looked up once per tag.
enum : unsigned {
    voidElement = 1,     // never holds anything
    formatting = 2,      // kept in the list of formatting elements
    marker = 4,          // its opening puts a marker in that list
    defaultScope = 8,    // bounds the search of an end tag
    special = 16,        // the parser's special elements
    heading = 32,
    closesP = 64,        // its start closes an open paragraph
    rawText = 128,       // its content holds no tags
};

unsigned kindOf(std::string_view tag) {
    static const std::unordered_map<std::string_view, unsigned> kinds = [] {
        std::unordered_map<std::string_view, unsigned> k;
        auto add = [&](unsigned flag, std::initializer_list<std::string_view> names) {
            for (auto n : names) k[n] |= flag;
        };
        add(voidElement, {"area", "base", "basefont", "bgsound", "br", "col", "embed", "frame", "hr", "img", "image",
                          "input", "isindex", "keygen", "link", "meta", "param", "source", "track", "wbr"});
        add(formatting, {"a", "b", "big", "code", "em", "font", "i", "nobr", "s", "small", "strike", "strong", "tt", "u"});
        add(marker, {"applet", "caption", "marquee", "object", "template", "td", "th"});
        add(defaultScope | special, {"applet", "caption", "html", "table", "td", "th", "marquee", "object", "template"});
        add(special, {"address", "area", "article", "aside", "base", "basefont", "bgsound", "blockquote", "body",
                      "br", "button", "center", "col", "colgroup", "dd", "details", "dir", "div", "dl", "dt",
                      "embed", "fieldset", "figcaption", "figure", "footer", "form", "frame", "frameset", "h1",
                      "h2", "h3", "h4", "h5", "h6", "head", "header", "hgroup", "hr", "iframe", "img", "input",
                      "isindex", "keygen", "li", "link", "listing", "main", "menu", "meta", "nav", "noembed",
                      "noframes", "noscript", "ol", "p", "param", "plaintext", "pre", "script", "section",
                      "select", "source", "style", "summary", "tbody", "textarea", "tfoot", "thead", "title",
                      "tr", "track", "ul", "wbr", "xmp", "svg", "math"});
        add(heading | closesP, {"h1", "h2", "h3", "h4", "h5", "h6"});
        add(closesP, {"address", "article", "aside", "blockquote", "center", "details", "dialog", "dir", "div",
                      "dl", "fieldset", "figcaption", "figure", "footer", "header", "hgroup", "main", "menu", "nav",
                      "ol", "p", "section", "summary", "ul", "pre", "listing", "form", "hr", "li", "dd", "dt"});
        add(rawText, {"script", "style", "textarea", "title", "xmp"});
        return k;
    }();
    auto it = kinds.find(tag);
    return it == kinds.end() ? 0 : it->second;
}

bool isRawText(std::string_view t) { return kindOf(t) & rawText; }

// A tag the parser has no name for. The parser tells such elements apart by name only
// when it opens them: the end tag of one closes the nearest open one of any name.
bool isUnknown(std::string_view tag) {
    return gumbo_tagn_enum(tag.data(), static_cast<unsigned>(tag.size())) == GUMBO_TAG_UNKNOWN;
}

// The HTML start tags that end foreign content (svg, math) before they are read.
bool leavesForeign(std::string_view tag) {
    static const std::unordered_map<std::string_view, bool> tags = [] {
        std::unordered_map<std::string_view, bool> t;
        for (auto n : {"b", "big", "blockquote", "body", "br", "center", "code", "dd", "div", "dl", "dt", "em", "embed",
                       "h1", "h2", "h3", "h4", "h5", "h6", "head", "hr", "i", "img", "li", "listing", "menu", "meta",
                       "nobr", "ol", "p", "pre", "ruby", "s", "small", "span", "strong", "strike", "sub", "sup",
                       "table", "tt", "u", "ul", "var"})
            t[n] = true;
        return t;
    }();
    return tags.count(tag) > 0;
}

enum class Space { html, svg, math };

struct Open {
    Open(std::string t, Space s = Space::html)
        : tag(std::move(t)), kind(s == Space::html ? kindOf(tag) : 0), space(s) {}
    std::string tag;
    unsigned kind;
    Space space;
    bool integration = false; // a foreign element whose content is HTML
    long active = -1; // id of its entry in the formatting list
};

struct Formatting {
    std::string key; // tag and attributes, as written
    std::string tag;
    long id = -1;    // -1: a marker
    bool onStack = true;
};

// The open elements and the formatting elements as the parser keeps them. Formatting
// elements closed by another element's end stay in the list: the parser opens them again
// at the next text, so they count as open.
class Model {
public:
    explicit Model(int maxDepth) : max_(std::size_t(maxDepth)) {}

    bool tooDeep() const { return stack_.size() + offStack_ > max_; }
    // Start tags and text go by the rules of foreign content: the current element is an
    // svg or math one and not one that holds HTML.
    bool inForeign() const {
        return !stack_.empty() && stack_.back().space != Space::html && !stack_.back().integration;
    }

    // Within a select the parser takes options, option groups and scripts; a select,
    // an input, a keygen or a textarea (and, in a table, a table or a part of one) ends
    // the select first; every other tag is dropped and opens nothing, raw text included.
    bool inSelect() const { return selectAt() != none; }
    bool takesRawText(const std::string& tag) const {
        return !inForeign() && (!inSelect() || tag == "script"sv || tag == "textarea"sv);
    }

    void start(const std::string& tag, std::string_view key, bool selfClosing) {
        if (const std::size_t select = selectAt(); select != none) {
            if (tag == "option"sv || tag == "optgroup"sv) {
                if (stack_.back().tag == "option"sv) popTo(stack_.size() - 1);
                if (tag == "optgroup"sv && stack_.back().tag == "optgroup"sv) popTo(stack_.size() - 1);
                stack_.emplace_back(tag);
                return;
            }
            if (tag == "select"sv) return popTo(select);
            const std::size_t t = tableAt();
            const bool inTable = t != none && t < select;
            if (!oneOf(tag, {"input", "keygen", "textarea", "script", "template"}) &&
                !(inTable && (tag == "table"sv || isTablePart(tag))))
                return;
            if (tag != "script"sv && tag != "template"sv) popTo(select);
        }
        if (inForeign()) {
            // Any tag but the few that end foreign content opens an element of its kind.
            if (!leavesForeign(tag)) {
                if (!selfClosing) pushForeign(tag, stack_.back().space, key);
                return;
            }
            while (inForeign()) popTo(stack_.size() - 1);
        }
        // A link in a link ends the first before the formatting elements open again.
        if ((tag == "a"sv || tag == "nobr"sv) && lastActive(tag) >= 0) {
            if (tag == "nobr"sv) reconstruct();
            endFormatting(tag);
        }
        reconstruct();
        const unsigned k = kindOf(tag);
        if ((k & voidElement) || oneOf(tag, {"html", "head", "body"})) return;
        if (tag == "svg"sv || tag == "math"sv) {
            if (!selfClosing) pushForeign(tag, tag == "svg"sv ? Space::svg : Space::math, key);
            return;
        }
        if (k & closesP) closeFirst({"p"}, true);
        if ((k & heading) && !stack_.empty() && (stack_.back().kind & heading)) popTo(stack_.size() - 1);
        if (tag == "li"sv) closeFirst({"li"}, false);
        if (tag == "dd"sv || tag == "dt"sv) closeFirst({"dd", "dt"}, false);
        if (tag == "option"sv || tag == "optgroup"sv) {
            if (!stack_.empty() && stack_.back().tag == "option"sv) popTo(stack_.size() - 1);
            if (tag == "optgroup"sv && !stack_.empty() && stack_.back().tag == "optgroup"sv) popTo(stack_.size() - 1);
        }
        if (tag == "table"sv || isTablePart(tag)) {
            const std::size_t t = tableAt();
            if (t == none && tag != "table"sv) return; // table parts outside a table are dropped
            const std::size_t cell = t == none ? none : nearestAbove(t, {"td", "th", "caption"});
            if (t != none && !(tag == "table"sv && cell != none)) { // (a table in a cell nests)
                if (cell != none) popTo(cell); // the open cell or caption ends
                if (tag == "table"sv) {
                    popTo(t); // a table straight in a table ends the first
                } else {
                    std::size_t row = nearestAbove(t, {"tr"}), section = nearestAbove(t, {"tbody", "thead", "tfoot"});
                    if (tag == "tr"sv && row != none) {
                        popTo(row);
                        row = none;
                    }
                    if (oneOf(tag, {"tbody", "thead", "tfoot", "caption", "colgroup"})) {
                        if (section != none) popTo(section);
                        row = section = none;
                    }
                    // Back to the row, the section or the table, whichever is nearest; a row
                    // or cell gets the section and row the parser puts around it.
                    popTo((row != none ? row : section != none ? section : t) + 1);
                    if ((tag == "tr"sv || tag == "td"sv || tag == "th"sv) && stack_.back().tag == "table"sv)
                        stack_.emplace_back("tbody");
                    if ((tag == "td"sv || tag == "th"sv) && stack_.back().tag != "tr"sv) stack_.emplace_back("tr");
                }
            }
        }
        if (tag == "button"sv) closeFirst({"button"}, false, true);
        if (tag == "form"sv && std::any_of(stack_.begin(), stack_.end(), [](const Open& o) { return o.tag == "form"sv; }) &&
            std::none_of(stack_.begin(), stack_.end(), [](const Open& o) { return o.tag == "template"sv; }))
            return; // a form in a form is not opened (in a template it is)

        Open o(tag);
        if (k & marker) list_.push_back(Formatting{});
        if (k & formatting) {
            // At most three alike since the last marker: the earliest of them goes.
            int alike = 0;
            long first = -1;
            for (long i = long(list_.size()); i-- > 0 && list_[std::size_t(i)].id >= 0;)
                if (list_[std::size_t(i)].key == key) {
                    ++alike;
                    first = i;
                }
            if (alike >= 3) removeEntry(std::size_t(first));
            o.active = ++ids_;
            list_.push_back(Formatting{std::string(key), tag, o.active, true});
        }
        stack_.push_back(std::move(o));
    }

    // The formatting elements closed by another's end open again where the next text or
    // element goes, back to the last marker or the last one still open.
    void reconstruct() {
        if (offStack_ == 0 || inSelect()) return;
        std::size_t from = list_.size();
        while (from > 0 && list_[from - 1].id >= 0 && !list_[from - 1].onStack) --from;
        for (std::size_t i = from; i < list_.size(); ++i) {
            Open o(list_[i].tag);
            o.active = list_[i].id;
            list_[i].onStack = true;
            --offStack_;
            stack_.push_back(std::move(o));
        }
    }

    void end(const std::string& tag) {
        if (!stack_.empty() && stack_.back().space != Space::html) {
            // The nearest foreign element of that name closes; at the first HTML element
            // the end is read by the HTML rules.
            for (std::size_t i = stack_.size(); i-- > 0 && stack_[i].space != Space::html;)
                if (std::string_view(stack_[i].tag).substr(stack_[i].tag.find(' ') + 1) == tag) return popTo(i);
        }
        if (const std::size_t select = selectAt(); select != none) {
            if (tag == "option"sv || tag == "optgroup"sv) {
                const std::size_t n = stack_.size();
                if (tag == "optgroup"sv && stack_[n - 1].tag == "option"sv && stack_[n - 2].tag == "optgroup"sv)
                    return popTo(n - 2);
                if (stack_[n - 1].tag == tag) popTo(n - 1);
                return;
            }
            if (tag == "select"sv) return popTo(select);
            const std::size_t t = tableAt();
            if (t != none && t < select && (tag == "table"sv || isTablePart(tag))) {
                if (tag != "table"sv && nearestAbove(t, {std::string_view(tag)}) == none) return;
                popTo(select); // then read as in the table
            } else if (tag != "template"sv) {
                return;
            }
        }
        if (tag == "table"sv || isTablePart(tag)) {
            // Within the nearest table only; outside a table these ends are dropped.
            const std::size_t t = tableAt();
            if (t == none) return;
            if (tag == "table"sv) return popTo(t);
            const std::size_t at = nearestAbove(t, {std::string_view(tag)});
            if (at != none) popTo(at);
            return;
        }
        const unsigned k = kindOf(tag);
        if (k & formatting) endFormatting(tag);
        else if (k & special) endDefault(tag);
        else endOther(tag);
    }

private:
    static constexpr std::size_t none = std::size_t(-1);

    static bool isTablePart(std::string_view t) {
        return oneOf(t, {"tr", "td", "th", "tbody", "thead", "tfoot", "caption", "colgroup"});
    }

    // A foreign element goes by its space and name ("svg title"), which no HTML lookup
    // takes for one of its own; those that hold HTML bound the scopes as HTML cells do.
    void pushForeign(const std::string& tag, Space space, std::string_view key) {
        Open o((space == Space::svg ? "svg " : "math ") + tag, space);
        if (space == Space::svg) o.integration = oneOf(tag, {"foreignobject", "desc", "title"});
        else if (oneOf(tag, {"mi", "mo", "mn", "ms", "mtext"})) o.integration = true;
        else if (tag == "annotation-xml"sv) {
            std::string k;
            for (char c : key) k += lowerAscii(c);
            o.integration = k.find("encoding") != std::string::npos &&
                            (k.find("text/html") != std::string::npos || k.find("application/xhtml+xml") != std::string::npos);
        }
        if (o.integration || tag == "annotation-xml"sv) o.kind = defaultScope | special;
        stack_.push_back(std::move(o));
    }

    // The open select, or none (also when a template comes first).
    std::size_t selectAt() const {
        for (std::size_t i = stack_.size(); i-- > 0;) {
            if (stack_[i].tag == "select"sv) return i;
            if (stack_[i].tag == "template"sv) return none;
        }
        return none;
    }

    // The nearest open table, or none (also when a template or html comes first).
    std::size_t tableAt() const {
        for (std::size_t i = stack_.size(); i-- > 0;) {
            if (stack_[i].tag == "table"sv) return i;
            if (stack_[i].tag == "template"sv || stack_[i].tag == "html"sv) return none;
        }
        return none;
    }

    // The nearest open element named in names above position floor, or none.
    std::size_t nearestAbove(std::size_t floor, std::initializer_list<std::string_view> names) const {
        for (std::size_t i = stack_.size(); i-- > floor + 1;)
            if (oneOf(stack_[i].tag, names)) return i;
        return none;
    }

    // Pops the element at i and everything above it.
    void popTo(std::size_t i) {
        while (stack_.size() > i) {
            Open o = std::move(stack_.back());
            stack_.pop_back();
            if (o.active >= 0) {
                for (auto& f : list_)
                    if (f.id == o.active && f.onStack) {
                        f.onStack = false;
                        ++offStack_;
                    }
            }
            if (o.kind & marker) {
                // Closing a cell (or the like) clears the list back to its marker.
                while (!list_.empty()) {
                    bool marker = list_.back().id < 0;
                    removeEntry(list_.size() - 1);
                    if (marker) break;
                }
            }
        }
    }

    void removeEntry(std::size_t i) {
        if (list_[i].id >= 0 && !list_[i].onStack) --offStack_;
        list_.erase(list_.begin() + long(i));
    }

    long lastActive(const std::string& tag) const {
        for (long i = long(list_.size()); i-- > 0 && list_[std::size_t(i)].id >= 0;)
            if (list_[std::size_t(i)].tag == tag) return i;
        return -1;
    }

    // Closes the nearest element named in names, unless a boundary comes first: the
    // default scope (and a button) for paragraphs, the special elements but address, div
    // and p for list items.
    void closeFirst(std::initializer_list<std::string_view> names, bool buttonScope, bool inDefaultScope = false) {
        for (std::size_t i = stack_.size(); i-- > 0;) {
            const std::string& t = stack_[i].tag;
            if (oneOf(t, names)) return popTo(i);
            if (buttonScope || inDefaultScope) {
                if ((stack_[i].kind & defaultScope) || (buttonScope && t == "button"sv)) return;
            } else if ((stack_[i].kind & special) && !oneOf(t, {"address", "div", "p"})) {
                return;
            }
        }
    }

    // The end of a special element: closes it when it is open within the default scope.
    // A paragraph's end looks no further than a button, a list item's than a list; the end
    // of a form takes the form alone off the stack and leaves open what it holds (which
    // it still holds in the tree).
    void endDefault(const std::string& tag) {
        for (std::size_t i = stack_.size(); i-- > 0;) {
            if (stack_[i].tag == tag) {
                if (tag != "form"sv) return popTo(i);
                // Off the stack, but still around what it holds: it keeps its level
                // under a name no tag has.
                stack_[i].tag = "#form";
                stack_[i].kind = 0;
                return;
            }
            if (stack_[i].kind & defaultScope) return;
            if (tag == "p"sv && stack_[i].tag == "button"sv) return;
            if (tag == "li"sv && (stack_[i].tag == "ul"sv || stack_[i].tag == "ol"sv)) return;
        }
    }

    // Any other end: closes the nearest element of that name (of any unknown name, for an
    // unknown one), unless a special one is nearer.
    void endOther(const std::string& tag) {
        const bool unknown = isUnknown(tag);
        for (std::size_t i = stack_.size(); i-- > 0;) {
            if (unknown ? stack_[i].space == Space::html && isUnknown(stack_[i].tag) : stack_[i].tag == tag) return popTo(i);
            if (stack_[i].kind & special) return;
        }
    }

    void endFormatting(const std::string& tag) {
        long entry = lastActive(tag);
        if (entry < 0) return endOther(tag);
        Formatting& f = list_[std::size_t(entry)];
        if (!f.onStack) return removeEntry(std::size_t(entry));
        std::size_t at = stack_.size();
        for (std::size_t i = stack_.size(); i-- > 0;)
            if (stack_[i].active == f.id) {
                at = i;
                break;
            }
        if (at == stack_.size()) return;
        for (std::size_t i = at + 1; i < stack_.size(); ++i)
            if (stack_[i].kind & special) return; // moved below a block, not closed: as deep as before
        long id = f.id;
        popTo(at);
        for (std::size_t i = 0; i < list_.size(); ++i)
            if (list_[i].id == id) {
                removeEntry(i);
                break;
            }
    }

    std::size_t max_;
    std::vector<Open> stack_;
    std::vector<Formatting> list_;
    std::size_t offStack_ = 0;
    long ids_ = 0;
};

// Reads a tag's attributes from i (just after its name) to its '>'. Gives the offset
// after the tag, or npos when the page ends inside it (the parser drops such a tag).
std::size_t skipAttributes(std::string_view s, std::size_t i, bool& selfClosing) {
    selfClosing = false;
    const std::size_t n = s.size();
    enum { beforeName, name, afterName, beforeValue, unquoted, afterQuoted, slash } state = beforeName;
    while (i < n) {
        char c = s[i];
        switch (state) {
        case beforeName:
            if (isSpace(c)) ++i;
            else if (c == '/') state = slash, ++i;
            else if (c == '>') return i + 1;
            else state = name, ++i;
            break;
        case name:
            if (isSpace(c)) state = afterName, ++i;
            else if (c == '/') state = slash, ++i;
            else if (c == '=') state = beforeValue, ++i;
            else if (c == '>') return i + 1;
            else ++i;
            break;
        case afterName:
            if (isSpace(c)) ++i;
            else if (c == '/') state = slash, ++i;
            else if (c == '=') state = beforeValue, ++i;
            else if (c == '>') return i + 1;
            else state = name, ++i;
            break;
        case beforeValue:
            if (isSpace(c)) ++i;
            else if (c == '"' || c == '\'') {
                std::size_t close = s.find(c, i + 1);
                if (close == std::string_view::npos) return std::string_view::npos;
                i = close + 1;
                state = afterQuoted;
            } else if (c == '>') return i + 1;
            else state = unquoted, ++i;
            break;
        case unquoted:
            if (isSpace(c)) state = beforeName, ++i;
            else if (c == '>') return i + 1;
            else ++i;
            break;
        case afterQuoted:
            if (isSpace(c)) state = beforeName, ++i;
            else if (c == '/') state = slash, ++i;
            else if (c == '>') return i + 1;
            else state = beforeName;
            break;
        case slash:
            if (c == '>') {
                selfClosing = true;
                return i + 1;
            }
            state = beforeName;
            break;
        }
    }
    return std::string_view::npos;
}

std::size_t findNoCase(std::string_view s, std::string_view lowerNeedle, std::size_t from) {
    for (std::size_t i = from; i + lowerNeedle.size() <= s.size(); ++i) {
        std::size_t k = 0;
        while (k < lowerNeedle.size() && lowerAscii(s[i + k]) == lowerNeedle[k]) ++k;
        if (k == lowerNeedle.size()) return i;
    }
    return std::string_view::npos;
}

} // namespace

std::size_t nestingCut(std::string_view s, int maxDepth) {
    constexpr auto npos = std::string_view::npos;
    Model model(maxDepth);
    std::size_t i = 0;
    const std::size_t n = s.size();
    while (i < n) {
        std::size_t lt = s.find('<', i);
        if (lt != i) {
            model.reconstruct(); // text
            if (model.tooDeep()) return i;
        }
        if (lt == npos || lt + 1 >= n) return npos;
        char c = s[lt + 1];
        if (c == '!') {
            if (s.substr(lt, 4) == "<!--") {
                if (s.substr(lt + 4, 1) == ">") i = lt + 5;
                else if (s.substr(lt + 4, 2) == "->") i = lt + 6;
                else {
                    // Ends at "-->" or "--!>".
                    std::size_t d = s.find("--", lt + 4);
                    while (d != npos && s.substr(d + 2, 1) != ">" && s.substr(d + 2, 2) != "!>") d = s.find("--", d + 1);
                    if (d == npos) return npos;
                    i = d + (s.substr(d + 2, 1) == ">" ? 3 : 4);
                }
            } else {
                // A doctype, a bogus comment, or CDATA (that reaches at least as far).
                std::size_t e = s.find('>', lt + 2);
                if (e == npos) return npos;
                i = e + 1;
            }
            continue;
        }
        if (c == '?' || (c == '/' && lt + 2 < n && !isLetter(s[lt + 2]))) {
            std::size_t e = s.find('>', lt + 2);
            if (e == npos) return npos;
            i = e + 1;
            continue;
        }
        bool endTag = c == '/';
        std::size_t nameStart = lt + (endTag ? 2 : 1);
        if (nameStart >= n || !isLetter(s[nameStart])) {
            i = lt + 1; // a '<' of the text
            continue;
        }
        std::size_t p = nameStart;
        std::string tag;
        while (p < n && !isSpace(s[p]) && s[p] != '/' && s[p] != '>') tag += lowerAscii(s[p++]);
        bool selfClosing = false;
        std::size_t after = skipAttributes(s, p, selfClosing);
        if (after == npos) return npos;
        if (endTag) {
            model.end(tag);
            i = after;
            continue;
        }
        if (tag == "plaintext"sv && !model.inForeign() && !model.inSelect()) return npos; // the rest is text
        if (isRawText(tag) && model.takesRawText(tag)) {
            // Opened and closed at its end tag; nothing inside is a tag.
            model.start(tag, "", false);
            if (model.tooDeep()) return lt;
            model.end(tag);
            std::string close = "</" + tag;
            std::size_t e = after;
            for (;;) {
                e = findNoCase(s, close, e);
                if (e == npos) return npos;
                std::size_t k = e + close.size();
                if (k >= n || isSpace(s[k]) || s[k] == '/' || s[k] == '>') break;
                e = k;
            }
            std::size_t gt = s.find('>', e);
            if (gt == npos) return npos;
            i = gt + 1;
            continue;
        }
        model.start(tag, s.substr(nameStart, after - nameStart), selfClosing);
        if (model.tooDeep()) return lt;
        i = after;
    }
    return npos;
}

} // namespace web

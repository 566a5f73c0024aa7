#include "platform/web/document.h"

#include "platform/text/text.h"
#include "platform/web/nesting.h"
#include "platform/http/url.h"
#include "platform/text/log.h"

#include <gumbo.h>

#include <algorithm>
#include <cctype>

namespace web {

namespace {


std::string upperAscii(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

using namespace std::string_view_literals;

bool isVoid(std::string_view tag) {
    static constexpr std::string_view v[] = {"area"sv, "base"sv, "basefont"sv, "bgsound"sv, "br"sv, "col"sv, "embed"sv,
                                             "frame"sv, "hr"sv, "img"sv, "input"sv, "isindex"sv, "keygen"sv, "link"sv,
                                             "meta"sv, "param"sv, "source"sv, "track"sv, "wbr"sv};
    return std::find(std::begin(v), std::end(v), tag) != std::end(v);
}

bool isBooleanAttr(std::string_view name) {
    static constexpr std::string_view b[] = {"checked"sv, "selected"sv, "disabled"sv, "readonly"sv, "multiple"sv,
                                             "nowrap"sv, "noresize"sv, "noshade"sv, "compact"sv, "defer"sv,
                                             "ismap"sv, "declare"sv, "nohref"sv};
    return std::find(std::begin(b), std::end(b), name) != std::end(b);
}

bool isRawText(std::string_view tag) {
    return tag == "script"sv || tag == "style"sv || tag == "xmp"sv || tag == "plaintext"sv || tag == "noscript"sv;
}

// The old browser left a value bare unless it held a blank, a quote or another
// character that would end a bare value.
bool needsQuotes(std::string_view v) {
    // A bare empty value would leave "name=" with nothing after it, so it is written as "".
    if (v.empty()) return true;
    for (unsigned char c : v)
        if (c <= 32 || c == '"' || c == '\'' || c == '=' || c == '<' || c == '>' || c == '`') return true;
    return false;
}

constexpr std::string_view nbsp = "\xC2\xA0";
// Deeper than this, a tree (grown by inner HTML writes) is neither built nor written
// out further; the page's own nesting stops at maxNesting before the parser.
constexpr int maxDepth = 800;

void note(const std::string& url, const std::string& what) {
    text::writeLog("web", url + ": " + what);
}

// The parser keeps no list of its errors: a broken page would give one per tag, each with
// a copy of the open elements, which runs to gigabytes.
GumboOptions parserOptions() {
    GumboOptions o = kGumboDefaultOptions;
    o.max_errors = 0;
    return o;
}

// The deepest an element of a page's tree lies, the HTML element at 1: maxNesting, and
// HTML, BODY and a table's implied TBODY and TR.
constexpr int maxTreeDepth = maxNesting + 4;

void noteCut(const std::string& url, std::size_t cut) {
    note(url, "elements nested deeper than " + std::to_string(maxNesting) + " levels at byte " + std::to_string(cut) +
                  ": the rest of the page is not read");
}

// The part of a page that the document reads: at most maxDocumentBytes bytes as it came,
// and of those (as UTF-8) up to the tag that would nest deeper than maxNesting (cut
// tells where, npos for nowhere). What is left out is noted in the log, a cut only when
// noteNesting is set.
std::string readablePart(std::string_view bytes, bool utf8, const std::string& url, std::size_t& cut,
                         bool noteNesting) {
    if (bytes.size() > maxDocumentBytes) {
        note(url, "page of " + std::to_string(bytes.size()) + " bytes: only the first " +
                      std::to_string(maxDocumentBytes) + " are read");
        bytes = bytes.substr(0, maxDocumentBytes);
    }
    std::string source = utf8 ? std::string(bytes) : text::toUtf8(bytes);
    cut = nestingCut(source, maxNesting);
    if (cut != std::string_view::npos) {
        if (noteNesting) noteCut(url, cut);
        source.resize(cut);
    }
    return source;
}

} // namespace

// Serialisation in the style of the old browser: upper-case tag names, bare simple
// attribute values, bare upper-case boolean attributes, no end tag for void elements.
struct Serializer {
    std::string out;
    bool cutNoted = false;

    void upper(std::string_view s) {
        for (char c : s) out += c >= 'a' && c <= 'z' ? char(c - 32) : c;
    }

    // Text with "&", the no-break space and, outside attributes, "<" and ">" as entities;
    // in attributes '"' too. The runs between them are copied whole.
    void escape(std::string_view s, bool inAttribute) {
        const char* specials = inAttribute ? "&\"\xC2" : "&<>\xC2";
        std::size_t from = 0;
        for (std::size_t i = s.find_first_of(specials); i != std::string_view::npos; i = s.find_first_of(specials, i)) {
            out.append(s.data() + from, i - from);
            const char c = s[i];
            if (c == '&') out += "&amp;";
            else if (c == '<') out += "&lt;";
            else if (c == '>') out += "&gt;";
            else if (c == '"') out += "&quot;";
            else if (s.substr(i, 2) == nbsp) {
                out += "&nbsp;";
                ++i;
            } else out += c;
            from = ++i;
        }
        out.append(s.data() + from, s.size() - from);
    }

    void escapeText(std::string_view s) { escape(s, false); }

    void attr(const std::string& name, const std::string& value) {
        out += ' ';
        if (isBooleanAttr(name)) {
            upper(name);
            return;
        }
        out += name;
        out += '=';
        const bool quoted = needsQuotes(value);
        if (quoted) out += '"';
        escape(value, true);
        if (quoted) out += '"';
    }

    void node(const Element& e, bool raw, int depth) {
        switch (e.kind_) {
        case Element::Kind::text:
            if (raw) out += e.text_;
            else escapeText(e.text_);
            return;
        case Element::Kind::comment:
            out += "<!--" + e.text_ + "-->";
            return;
        case Element::Kind::element:
            break;
        }
        out += '<';
        upper(e.tag_);
        for (const auto& [n, v] : e.attrs_) attr(n, v);
        out += '>';
        if (isVoid(e.tag_)) return;
        if (depth < maxDepth) children(e, depth + 1);
        else if (!e.nodes_.empty() && !cutNoted) {
            note(e.doc_->url(), "elements nested deeper than " + std::to_string(maxDepth) + " levels are not written out");
            cutNoted = true;
        }
        out += "</";
        upper(e.tag_);
        out += '>';
    }

    void children(const Element& e, int depth) {
        bool raw = isRawText(e.tag_);
        for (const auto& c : e.nodes_) node(*c, raw, depth);
    }
};

struct DomBuilder {
    Document* doc;
    bool cutNoted = false;
    // For a page: the depth below the root deeper than which an element lies too deep,
    // and the least source offset of such an element (npos: none).
    int pageDepth = -1;
    std::size_t tooDeepAt = std::string::npos;

    // Known tags have a ready lower-case name. For others gumbo keeps only the source text of the
    // tag, from which the name is taken: <My-Tag a=1> gives my-tag. An element without source
    // text, one that the parser added, gives an empty name in that case.
    static std::string tagOf(const GumboElement& el) {
        if (el.tag != GUMBO_TAG_UNKNOWN) return gumbo_normalized_tagname(el.tag);
        GumboStringPiece piece = el.original_tag;
        gumbo_tag_from_original_text(&piece);
        std::string t = text::lower(std::string_view(piece.data ? piece.data : "", piece.length));
        // Drop anything after the name (a stray "/" of a self-closed tag).
        auto end = t.find_first_of(" \t\r\n/>");
        return end == std::string::npos ? t : t.substr(0, end);
    }

    std::unique_ptr<Element> build(const GumboNode* n, Element* parent, int depth) {
        switch (n->type) {
        case GUMBO_NODE_TEXT:
        case GUMBO_NODE_CDATA:
        case GUMBO_NODE_WHITESPACE: {
            auto e = std::unique_ptr<Element>(new Element(Element::Kind::text, doc));
            e->text_ = n->v.text.text;
            e->parent_ = parent;
            return e;
        }
        case GUMBO_NODE_COMMENT: {
            auto e = std::unique_ptr<Element>(new Element(Element::Kind::comment, doc));
            e->text_ = n->v.text.text;
            e->parent_ = parent;
            return e;
        }
        case GUMBO_NODE_ELEMENT:
        case GUMBO_NODE_TEMPLATE: {
            const GumboElement& el = n->v.element;
            if (pageDepth >= 0 && depth > pageDepth) tooDeepAt = std::min<std::size_t>(tooDeepAt, el.start_pos.offset);
            auto e = std::unique_ptr<Element>(new Element(Element::Kind::element, doc));
            e->tag_ = tagOf(el);
            e->parent_ = parent;
            e->attrs_.reserve(el.attributes.length);
            for (unsigned i = 0; i < el.attributes.length; ++i) {
                auto* a = static_cast<GumboAttribute*>(el.attributes.data[i]);
                e->attrs_.emplace_back(a->name, a->value); // names as the parser gives them: lower case
            }
            if (depth < maxDepth) addChildren(e.get(), &el.children, depth + 1);
            else if (el.children.length > 0 && !cutNoted) {
                note(doc->url(), "elements nested deeper than " + std::to_string(maxDepth) + " levels are left out");
                cutNoted = true;
            }
            return e;
        }
        default:
            return nullptr;
        }
    }

    void addChildren(Element* parent, const GumboVector* kids, int depth) {
        parent->nodes_.reserve(parent->nodes_.size() + kids->length);
        for (unsigned i = 0; i < kids->length; ++i)
            if (auto c = build(static_cast<GumboNode*>(kids->data[i]), parent, depth)) parent->nodes_.push_back(std::move(c));
    }
};

// ---- Document ----

std::unique_ptr<Document> Document::parse(std::string_view bytes, std::string url, bool utf8) {
    std::unique_ptr<Document> doc(new Document);
    doc->url_ = std::move(url);
    std::size_t cut = std::string::npos;
    std::string source = readablePart(bytes, utf8, doc->url_, cut, false);
    const GumboOptions options = parserOptions();
    // The cut before the parser counts the open elements ahead of it; the tree it built
    // is the measure: a page whose tree still nests too deep is read again up to the
    // first tag of an element that lies too deep.
    for (;;) {
        GumboOutput* out = gumbo_parse_with_options(&options, source.data(), source.size());
        DomBuilder b{doc.get()};
        b.pageDepth = maxTreeDepth - 1;
        doc->root_ = b.build(out->root, nullptr, 0);
        gumbo_destroy_output(&options, out);
        if (b.tooDeepAt == std::string::npos || source.empty()) break;
        cut = std::min(b.tooDeepAt, source.size() - 1);
        source.resize(cut);
    }
    if (cut != std::string::npos) noteCut(doc->url_, cut);
    if (!doc->root_) {
        doc->root_.reset(new Element(Element::Kind::element, doc.get()));
        doc->root_->tag_ = "html";
    }
    return doc;
}

Document::~Document() = default;

namespace {
// Appends the matching elements to out, e itself included if it matches. The pointers are borrowed
// from the tree, so a caller that changes nodes must not go on using those that were replaced.
void collect(Element* e, std::vector<Element*>& out, const std::function<bool(Element*)>& want) {
    // Depth-first in document order without recursion.
    std::vector<Element*> stack{e};
    while (!stack.empty()) {
        Element* cur = stack.back();
        stack.pop_back();
        if (!cur->isElement()) continue;
        if (want(cur)) out.push_back(cur);
        auto kids = cur->children();
        // Pushed in reverse, so that the first child is on top of the stack: for children a and b,
        // b goes in first and a, with all below it, is visited before b.
        for (auto it = kids.rbegin(); it != kids.rend(); ++it) stack.push_back(*it);
    }
}
} // namespace

std::vector<Element*> Document::all() const {
    std::vector<Element*> out;
    collect(root_.get(), out, [](Element*) { return true; });
    return out;
}

// Looks only at the root's direct children. A frame page has a frameset in place of a body and
// gets that; with neither the result is null, which callers must expect.
Element* Document::body() const {
    for (Element* e : root_->children())
        if (e->tag_ == "body" || e->tag_ == "frameset") return e;
    return nullptr;
}

std::string Document::title() const {
    for (Element* e : all())
        if (e->tag_ == "title") return e->innerText();
    return {};
}

std::vector<Element*> Document::links() const {
    std::vector<Element*> out;
    // An anchor without href is only a jump mark and does not count as a link.
    collect(root_.get(), out, [](Element* e) { return (e->tag_ == "a" || e->tag_ == "area") && e->hasAttribute("href"); });
    return out;
}

std::vector<Element*> Document::forms() const { return getElementsByTagName("FORM"); }

// The first match in document order wins when an id occurs twice. The attribute must be present,
// so asking for an empty id does not return elements that have none.
Element* Document::getElementById(std::string_view id) const {
    for (Element* e : all())
        if (e->hasAttribute("id") && e->id() == id) return e;
    return nullptr;
}

std::vector<Element*> Document::getElementsByName(std::string_view name) const {
    std::vector<Element*> out;
    for (Element* e : all())
        if (e->hasAttribute("name") && e->name() == name) out.push_back(e);
    return out;
}

// The tag is matched in any letter case, and "*" stands for every element, the root included.
std::vector<Element*> Document::getElementsByTagName(std::string_view tag) const {
    std::string t = text::lower(tag);
    std::vector<Element*> out;
    collect(root_.get(), out, [&](Element* e) { return t == "*" || e->tag_ == t; });
    return out;
}

// Without a navigator the request is dropped silently, so a document parsed on its own can be
// clicked without effect.
void Document::navigate(const http::Request& req, const std::string& target) const {
    if (navigator_) navigator_(req, target);
}

// ---- Element ----

std::string Element::tagName() const { return isElement() ? upperAscii(tag_) : std::string(); }

// The name must already be in lower case. A missing attribute and an empty one both give an empty
// text; where the difference matters, callers ask hasAttribute first.
std::string Element::utf8Attr(std::string_view lowerName) const {
    for (const auto& [n, v] : attrs_)
        if (n == lowerName) return v;
    return {};
}

// Replaces in place or appends, so the order in which attributes are written out stays stable.
void Element::setUtf8Attr(std::string_view lowerName, std::string value) {
    for (auto& [n, v] : attrs_)
        if (n == lowerName) {
            v = std::move(value);
            return;
        }
    attrs_.emplace_back(std::string(lowerName), std::move(value));
}

// Scripting names are accepted next to HTML ones: "className" becomes "classname" and then
// "class", the name that is stored.
static std::string attrKey(std::string_view name) {
    std::string n = text::lower(name);
    return n == "classname" ? "class" : n;
}

std::string Element::getAttribute(std::string_view name) const {
    std::string n = attrKey(name);
    // innerText is answered from the content, not from the attribute list; hasAttribute does not
    // know it and looks at the list alone.
    if (n == "innertext") return innerText();
    return text::fromUtf8(utf8Attr(n));
}

bool Element::hasAttribute(std::string_view name) const {
    std::string n = attrKey(name);
    return std::any_of(attrs_.begin(), attrs_.end(), [&](const auto& a) { return a.first == n; });
}

void Element::setAttribute(std::string_view name, std::string_view value) {
    setUtf8Attr(attrKey(name), text::toUtf8(value));
}

// Removing an attribute that is not there changes nothing.
void Element::removeAttribute(std::string_view name) {
    std::string n = attrKey(name);
    std::erase_if(attrs_, [&](const auto& a) { return a.first == n; });
}

std::vector<Element*> Element::children() const {
    std::vector<Element*> out;
    for (const auto& c : nodes_)
        if (c->isElement()) out.push_back(c.get());
    return out;
}

std::string Element::innerHTML() const {
    Serializer s;
    // Starts with the children, so the element's own tags are left out, while its name still
    // decides whether their text is raw. Characters that GBK lacks come out as '?'.
    s.children(*this, 0);
    return text::fromUtf8(s.out);
}

std::string Element::outerHTML() const {
    Serializer s;
    s.node(*this, false, 0);
    return text::fromUtf8(s.out);
}

void Element::setInnerHTML(std::string_view html) {
    if (!isElement()) return;
    std::size_t cut = std::string::npos;
    const std::string source = readablePart(html, false, doc_->url(), cut, true);
    GumboOptions opts = parserOptions();
    GumboTag ctx = gumbo_tag_enum(tag_.c_str());
    opts.fragment_context = ctx == GUMBO_TAG_UNKNOWN || ctx == GUMBO_TAG_HTML ? GUMBO_TAG_DIV : ctx;
    opts.fragment_namespace = GUMBO_NAMESPACE_HTML;
    GumboOutput* out = gumbo_parse_with_options(&opts, source.data(), source.size());
    nodes_.clear();
    DomBuilder b{doc_};
    // The fragment's nodes are the children of the parser's root element.
    if (out->root && out->root->type == GUMBO_NODE_ELEMENT) b.addChildren(this, &out->root->v.element.children, 1);
    gumbo_destroy_output(&opts, out);
}

std::string Element::innerText() const {
    std::string out;
    std::function<void(const Element&)> walk = [&](const Element& e) {
        if (e.kind_ == Kind::text) {
            out += e.text_;
            return;
        }
        // Comments, scripts and styles add no text. The walk starts with the children, so asking a
        // script element itself still gives its source.
        if (e.kind_ != Kind::element || e.tag_ == "script" || e.tag_ == "style") return;
        if (e.tag_ == "br") {
            out += "\r\n";
            return;
        }
        for (const auto& c : e.nodes_) walk(*c);
        // One of these ends its text with a line break unless there is one already: a div around a
        // paragraph "a", followed by "b", gives "a", one break and "b", not two breaks.
        static const char* const blocks[] = {"p", "div", "tr", "li", "h1", "h2", "h3", "h4", "table", "form"};
        if (std::find(std::begin(blocks), std::end(blocks), e.tag_) != std::end(blocks) && !out.empty() &&
            !text::endsWith(out, "\r\n"))
            out += "\r\n";
    };
    for (const auto& c : nodes_) walk(*c);
    out = text::replaceAll(out, std::string(nbsp), " ");
    return text::fromUtf8(out);
}

std::vector<Element*> Element::options() const {
    std::vector<Element*> out;
    // Searches all levels, so options inside an option group are found too.
    collect(const_cast<Element*>(this), out, [](Element* e) { return e->tag_ == "option"; });
    return out;
}

int Element::optionCount() const { return tag_ == "select" ? static_cast<int>(options().size()) : 0; }

// The first option marked selected wins. If none is marked, a single-choice list shows its first
// option and gives 0, while a multiple-choice list, like an empty one, gives -1.
int Element::selectedIndex() const {
    if (tag_ != "select") return -1;
    auto opts = options();
    for (std::size_t i = 0; i < opts.size(); ++i)
        if (opts[i]->hasAttribute("selected")) return static_cast<int>(i);
    return opts.empty() || hasAttribute("multiple") ? -1 : 0;
}

// Unmarks the other options, also in a multiple-choice list. An index outside the list, such as
// -1, therefore clears the selection.
void Element::setSelectedIndex(int index) {
    if (tag_ != "select") return;
    auto opts = options();
    for (std::size_t i = 0; i < opts.size(); ++i) {
        if (static_cast<int>(i) == index) opts[i]->setUtf8Attr("selected", "");
        else opts[i]->removeAttribute("selected");
    }
}

std::string Element::value() const {
    if (tag_ == "textarea") {
        std::string t;
        for (const auto& c : nodes_)
            if (c->kind_ == Kind::text) t += c->text_;
        return text::fromUtf8(t);
    }
    if (tag_ == "select") {
        int i = selectedIndex();
        if (i < 0) return {};
        Element* o = options()[static_cast<std::size_t>(i)];
        // An option without a value attribute stands for its own trimmed text.
        return o->hasAttribute("value") ? o->getAttribute("value") : text::trim(o->innerText());
    }
    if (tag_ == "input") {
        std::string type = text::lower(utf8Attr("type"));
        // The value HTML gives a checkbox or radio button that names none; submitWith sends it for
        // a checked one.
        if ((type == "checkbox" || type == "radio") && !hasAttribute("value")) return "on";
    }
    return getAttribute("value");
}

void Element::setValue(std::string_view v) {
    if (tag_ == "textarea") {
        // The content of a textarea is its text, not an attribute, so the old nodes give way to a
        // single text node.
        nodes_.clear();
        auto t = std::unique_ptr<Element>(new Element(Kind::text, doc_));
        t->text_ = text::toUtf8(v);
        t->parent_ = this;
        nodes_.push_back(std::move(t));
        return;
    }
    // Picks the first option whose value equals v. Without a match the selection stays as it was,
    // and the caller is not told.
    if (tag_ == "select") {
        auto opts = options();
        for (std::size_t i = 0; i < opts.size(); ++i)
            if (opts[i]->value() == v) {
                setSelectedIndex(static_cast<int>(i));
                return;
            }
        return;
    }
    setAttribute("value", v);
}

void Element::setChecked(bool on) {
    if (on) setUtf8Attr("checked", "");
    else removeAttribute("checked");
}

// Finds the nearest enclosing form; the element itself is not considered.
Element* Element::form() const {
    for (Element* p = parent_; p; p = p->parent_)
        if (p->tag_ == "form") return p;
    return nullptr;
}

void Element::click() {
    if (!isElement()) return;
    std::string type = text::lower(utf8Attr("type"));
    if (tag_ == "input" && (type == "checkbox")) {
        setChecked(!checked());
        return;
    }
    if (tag_ == "input" && type == "radio") {
        Element* f = form();
        std::string group = utf8Attr("name");
        // The group is the inputs of the same name within one form. Outside a form, or without a
        // name, the other buttons keep their state.
        if (f && !group.empty()) {
            std::vector<Element*> radios;
            collect(f, radios, [&](Element* e) { return e->tag_ == "input" && e->utf8Attr("name") == group; });
            for (Element* r : radios) r->setChecked(false);
        }
        setChecked(true);
        return;
    }
    // A button element without a type submits, as HTML defines it; an input needs the type spelled
    // out.
    bool submitter = (tag_ == "input" && (type == "submit" || type == "image")) ||
                     (tag_ == "button" && (type.empty() || type == "submit"));
    if (submitter) {
        // Passing this lets the form send the name of the clicked button and of no other. Outside
        // a form the click does nothing.
        if (Element* f = form()) f->submitWith(this);
        return;
    }
    // A click inside a link follows the link.
    for (const Element* e = this; e; e = e->parent_) {
        // The nearest link around the element counts, the element itself included, so a click on
        // an image inside a link follows that link.
        if ((e->tag_ == "a" || e->tag_ == "area") && e->hasAttribute("href")) {
            std::string href = e->getAttribute("href");
            std::string h = text::lower(text::trim(href));
            // Scripts are not run, so such a link has no effect, and an outer link is not tried
            // either.
            if (text::startsWith(h, "javascript:")) return;
            std::string target = text::lower(e->utf8Attr("target"));
            // These targets mean the present window here; an empty target is what the navigator
            // takes as a normal navigation.
            if (target == "_self" || target == "_top" || target == "_parent") target.clear();
            http::Request req{http::resolveUrl(doc_->url(), href)};
            req.referer = doc_->url();
            doc_->navigate(req, target);
            return;
        }
    }
}

void Element::submit() {
    // With no submitter, no submit button, image or button element adds its name to the fields.
    if (tag_ == "form") submitWith(nullptr);
}

// Expects this to be a form. The fields are collected in document order as GBK texts, with one
// pair for each value, so the same name may occur several times.
void Element::submitWith(Element* submitter) {
    std::vector<std::pair<std::string, std::string>> fields;
    std::vector<Element*> controls;
    collect(this, controls, [](Element* e) {
        return e->tag_ == "input" || e->tag_ == "select" || e->tag_ == "textarea" || e->tag_ == "button";
    });
    for (Element* c : controls) {
        std::string name = c->getAttribute("name");
        // Controls without a name and disabled ones are not sent.
        if (name.empty() || c->hasAttribute("disabled")) continue;
        std::string type = text::lower(c->utf8Attr("type"));
        if (c->tag_ == "input") {
            if (type == "checkbox" || type == "radio") {
                if (c->checked()) fields.emplace_back(name, c->value());
            } else if (type == "submit") {
                if (c == submitter) fields.emplace_back(name, c->value());
            } else if (type == "image") {
                if (c == submitter) {
                    // An image button sends the position of the click; as there is no pointer
                    // here, it is 0, 0.
                    fields.emplace_back(name + ".x", "0");
                    fields.emplace_back(name + ".y", "0");
                }
            } else if (type != "reset" && type != "button" && type != "file") {
                // Every remaining type arrives here, including hidden, an empty type and names
                // this code does not know.
                fields.emplace_back(name, c->value());
            }
        } else if (c->tag_ == "button") {
            if (c == submitter) fields.emplace_back(name, c->getAttribute("value"));
        } else if (c->tag_ == "select") {
            if (c->hasAttribute("multiple")) {
                // One pair for each marked option: with a and b marked under the name k, the query
                // holds k twice. With none marked, k is not sent at all.
                for (Element* o : c->options())
                    if (o->hasAttribute("selected"))
                        fields.emplace_back(name, o->hasAttribute("value") ? o->getAttribute("value") : text::trim(o->innerText()));
            } else if (c->selectedIndex() >= 0) {
                fields.emplace_back(name, c->value());
            }
        } else {
            fields.emplace_back(name, c->value());
        }
    }
    std::string action = getAttribute("action");
    std::string target = text::lower(utf8Attr("target"));
    if (target == "_self" || target == "_top" || target == "_parent") target.clear();
    http::Request req;
    req.referer = doc_->url();
    // Resolved against the page's address, so a relative action works.
    std::string resolved = http::resolveUrl(doc_->url(), action);
    if (text::upper(text::trim(getAttribute("method"))) == "POST") {
        req.method = "POST";
        req.url = http::withoutFragment(resolved);
        req.body = http::formQuery(fields);
        req.contentType = "application/x-www-form-urlencoded";
    } else {
        // Anything but POST, including a missing method, is sent as GET. The fields take the place
        // of a query that the action had, and the "?" is added even when there are no fields.
        req.url = http::withoutQuery(resolved) + "?" + http::formQuery(fields);
    }
    doc_->navigate(req, target);
}

} // namespace web

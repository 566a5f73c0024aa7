// The document of the browser stand-in: a tree built from the page by the HTML parser,
// read and changed through the calls the suite makes on the old browser's document
// (collections, attributes, inner HTML in that browser's serialisation, values, click,
// submit). Texts in and out are GBK. No scripts run.
#pragma once

#include "platform/http/request.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace web {

class Document;

// Bounds that keep a hostile page from holding the window or filling the memory: the
// browser refuses a larger page with a navigation error (a document given one reads its
// first maxDocumentBytes bytes), and a page is read up to the tag that would nest deeper
// than maxNesting elements. What a document leaves out is noted in the log (the run log).
inline constexpr std::size_t maxDocumentBytes = 4u << 20;
inline constexpr int maxNesting = 512;

class Element {
public:
    enum class Kind { element, text, comment };

    Kind kind() const { return kind_; }
    bool isElement() const { return kind_ == Kind::element; }

    // Upper-case tag name ("DIV", "TBODY"); empty for text and comments.
    std::string tagName() const;
    std::string className() const { return getAttribute("class"); }
    std::string id() const { return getAttribute("id"); }
    std::string name() const { return getAttribute("name"); }

    // An attribute's value (empty when absent). Names are compared without regard to
    // case; "className" is "class" and "innerText" the element's text, as the old
    // browser answered.
    std::string getAttribute(std::string_view name) const;
    bool hasAttribute(std::string_view name) const;
    void setAttribute(std::string_view name, std::string_view value);
    void removeAttribute(std::string_view name);

    std::string innerHTML() const;
    std::string outerHTML() const;
    // Replaces the children by the fragment parsed in this element's context; the new
    // fields belong to the element's form like any other.
    void setInnerHTML(std::string_view html);
    std::string innerText() const;

    // Field values: an input's value, a textarea's text, a select's chosen value.
    std::string value() const;
    void setValue(std::string_view v);
    bool checked() const { return hasAttribute("checked"); }
    void setChecked(bool on);
    // Select elements: the chosen option (-1 for none) and the number of options.
    int selectedIndex() const;
    void setSelectedIndex(int index);
    int optionCount() const;

    // A link follows its address; a submit control submits its form; a check box or
    // radio button toggles. Anything else does nothing.
    void click();
    // Form elements: submits the form's fields.
    void submit();

    Element* parent() const { return parent_; }
    Element* form() const; // the form the element lies in, or null
    std::vector<Element*> children() const; // element children
    Document* document() const { return doc_; }

private:
    friend class Document;
    friend struct DomBuilder;
    friend struct Serializer;
    explicit Element(Kind k, Document* d) : kind_(k), doc_(d) {}

    std::vector<Element*> options() const;
    std::string utf8Attr(std::string_view lowerName) const;
    void setUtf8Attr(std::string_view lowerName, std::string value);
    void submitWith(Element* submitter);

    Kind kind_;
    Document* doc_;
    Element* parent_ = nullptr;
    std::string tag_;  // lower case, as the parser names it
    std::vector<std::pair<std::string, std::string>> attrs_; // lower-case names, UTF-8 values
    std::string text_; // UTF-8 text of a text or comment node
    std::vector<std::unique_ptr<Element>> nodes_;
};

class Document {
public:
    // bytes: the page as the server sent it (GBK, or UTF-8 when utf8 is set).
    static std::unique_ptr<Document> parse(std::string_view bytes, std::string url, bool utf8 = false);
    ~Document();

    const std::string& url() const { return url_; }
    Element* documentElement() const { return root_.get(); }
    Element* body() const;
    std::string title() const;

    // Every element in document order; the links (A and AREA with an address); the forms.
    std::vector<Element*> all() const;
    std::vector<Element*> links() const;
    std::vector<Element*> forms() const;
    Element* getElementById(std::string_view id) const;
    std::vector<Element*> getElementsByName(std::string_view name) const;
    std::vector<Element*> getElementsByTagName(std::string_view tag) const;

    // Where clicks and submits go: the request and the target frame name of the link or
    // form ("" for the same window). A document without one ignores them.
    using Navigator = std::function<void(const http::Request& req, const std::string& target)>;
    void setNavigator(Navigator n) { navigator_ = std::move(n); }
    void navigate(const http::Request& req, const std::string& target) const;

private:
    friend class Element;
    friend struct DomBuilder;
    Document() = default;

    std::string url_;
    std::unique_ptr<Element> root_;
    Navigator navigator_;
};

} // namespace web

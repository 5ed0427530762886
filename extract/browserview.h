#pragma once

#include <QtGlobal>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace corvana {

// How a browser reads a "<" that the anchor scan took for an anchor start.
enum class AnchorReach : std::uint8_t {
    Link,      // a start tag: the browser sees a link
    InTag,     // inside another tag, mostly in one of its attribute values
    InComment, // inside <!-- --> or another markup declaration
    InText,    // inside an element whose content is text: <script>, <style>, <textarea>, <title>
};

struct Reach
{
    AnchorReach kind = AnchorReach::Link;
    std::string element; // InText: the element's name, in lower case
};

// Tokenises a document as a browser's HTML parser does, as far as deciding which "<" start a
// tag: comments, markup declarations, quoted attribute values, and the elements whose content
// is text. Moves forward only, so a whole document costs one pass.
class BrowserView
{
public:
    // joins: the sorted positions where the loader dropped a line break, a blank to a browser.
    explicit BrowserView(std::string_view text,
                         std::shared_ptr<const std::vector<qsizetype>> joins = {})
        : m_text(text), m_joins(std::move(joins))
    {
    }

    // How the "<" at lt is read; lt never goes back.
    Reach reachOf(qsizetype lt);
    // Reads on to the end of the text.
    void finish();
    // The anchor start tags with an address (an "a" tag with an href attribute) that the
    // browser met since the last call, other than those asked about with reachOf: where
    // their "<" is, in order.
    std::vector<qsizetype> takeUnasked();

private:
    struct Token
    {
        qsizetype start = 0;
        qsizetype end = 0;    // past its last character
        qsizetype tagEnd = 0; // for a start tag followed by text-only content: past its ">"
        AnchorReach inside = AnchorReach::InTag;
        std::string_view element; // InText: the element's name, which outlives the view
        bool anchor = false;      // an "a" start tag with an href attribute
    };
    void walkTo(qsizetype position);
    void readToken(qsizetype lt); // into m_last

    std::string_view m_text;
    std::shared_ptr<const std::vector<qsizetype>> m_joins;
    std::size_t m_join = 0; // the first join after the last tag name read
    qsizetype m_pos = 0;    // read up to here, in the data state
    qsizetype m_asked = -1; // the last position asked about
    Token m_last;           // the last token read, which may hold later positions
    std::vector<qsizetype> m_unasked;
};

} // namespace corvana

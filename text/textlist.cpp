/*
 * Stores texts as offset and length pairs over two byte arrays: the store given at construction,
 * and m_added, which takes text appended or replaced later. The sign of a span's offset tells
 * which array it points into, so reads go through bytesAt() and decode only then. Removing or
 * replacing an item leaves its old bytes where they are, until clear().
 */
#include "text/textlist.h"

namespace corvana {

TextList TextList::FromStrings(const QStringList& items, TextEncoding encoding)
{
    TextList list(QByteArray(), encoding);
    for (const QString& item : items)
        list.append(item);
    return list;
}

void TextList::appendSpan(qsizetype offset, qsizetype length)
{
    m_spans.push_back({offset, length});
}

void TextList::append(const QString& item)
{
    // An empty span comes first, so that replaceAt() finds a valid index and stays the one place
    // that encodes.
    m_spans.push_back({0, 0});
    replaceAt(size() - 1, item);
}

void TextList::replaceAt(qsizetype index, const QString& item)
{
    if (index < 0 || index >= size())
        return;
    const QByteArray bytes = m_encoding.encode(item);
    // The new text starts at the present end of m_added, so the span is set before the bytes go
    // in. With 5 bytes there the offset is -6, which bytesAt() turns back into 5.
    m_spans[static_cast<std::size_t>(index)] = {-(m_added.size() + 1), bytes.size()};
    m_added += bytes;
}

bool TextList::removeAt(qsizetype index)
{
    if (index < 0 || index >= size())
        return false;
    m_spans.erase(m_spans.begin() + index);
    return true;
}

void TextList::clear()
{
    m_spans.clear();
    m_store.clear();
    m_added.clear();
}

std::string_view TextList::bytesAt(qsizetype index) const
{
    if (index < 0 || index >= size())
        return {};
    const Span& s = m_spans[static_cast<std::size_t>(index)];
    const char* base =
        s.offset >= 0 ? m_store.constData() + s.offset : m_added.constData() + (-s.offset - 1);
    return {base, static_cast<std::size_t>(s.length)};
}

qsizetype TextList::storeOffsetAt(qsizetype index) const
{
    if (index < 0 || index >= size())
        return -1;
    const qsizetype offset = m_spans[static_cast<std::size_t>(index)].offset;
    return offset >= 0 ? offset : -1;
}

QString TextList::at(qsizetype index) const
{
    return m_encoding.decode(bytesAt(index));
}

QString TextList::shortened(qsizetype index, qsizetype maxBytes) const
{
    std::string_view bytes = bytesAt(index);
    if (static_cast<qsizetype>(bytes.size()) <= maxBytes)
        return m_encoding.decode(bytes);
    auto cut = static_cast<std::size_t>(maxBytes);
    if (m_encoding.isUtf8()) {
        while (cut > 0 && (static_cast<unsigned char>(bytes[cut]) & 0xC0) == 0x80)
            --cut; // never half a character
    }
    return m_encoding.decode(bytes.substr(0, cut)) + QChar(0x2026);
}

QStringList TextList::toStringList() const
{
    QStringList out;
    out.reserve(size());
    for (qsizetype i = 0; i < size(); ++i)
        out.append(at(i));
    return out;
}

TextList TextList::subset(const std::vector<qsizetype>& indexes) const
{
    // The copied spans hold only because both arrays come along, shared until one list changes.
    // The indexes are not checked and must lie within 0 to size() - 1.
    TextList out(m_store, m_encoding);
    out.m_added = m_added;
    out.m_spans.reserve(indexes.size());
    for (const qsizetype i : indexes)
        out.m_spans.push_back(m_spans[static_cast<std::size_t>(i)]);
    return out;
}

} // namespace corvana

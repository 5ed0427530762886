#pragma once

#include "platform/textcodec.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <string_view>
#include <vector>

namespace corvana {

// A list of texts kept as spans of one shared byte store in a known encoding. Items taken
// from a document are not copied: a list of 100,000 titles costs 16 bytes an item, and
// a title is decoded only when someone reads it.
class TextList
{
public:
    TextList() = default;
    TextList(QByteArray store, TextEncoding encoding)
        : m_store(std::move(store)), m_encoding(std::move(encoding))
    {
    }
    static TextList FromStrings(const QStringList& items,
                                TextEncoding encoding = TextEncoding::Utf8);

    // An item made of bytes [offset, offset + length) of the store.
    void appendSpan(qsizetype offset, qsizetype length);
    // Room for that many items. Room never written takes address space but no memory, so a
    // generous guess spares the copies and fresh pages of growing by doubling.
    void reserve(qsizetype items) { m_spans.reserve(static_cast<std::size_t>(items)); }
    void append(const QString& item);
    bool removeAt(qsizetype index);
    // The item at index becomes this text (kept apart, as an appended one).
    void replaceAt(qsizetype index, const QString& item);
    void clear();

    qsizetype size() const { return static_cast<qsizetype>(m_spans.size()); }
    bool isEmpty() const { return m_spans.empty(); }
    QString at(qsizetype index) const;
    // At most about maxBytes of the item, ending in "…" when cut: enough to show in a row,
    // however long the item is.
    QString shortened(qsizetype index, qsizetype maxBytes) const;
    // The item as the bytes it was read as (or encoded to): what files written from it hold.
    std::string_view bytesAt(qsizetype index) const;
    const TextEncoding& encoding() const { return m_encoding; }
    // Where the item starts in the shared store, or -1 for an item appended as text.
    qsizetype storeOffsetAt(qsizetype index) const;
    QStringList toStringList() const;
    // The items at the given indexes, in that order, sharing this list's bytes.
    TextList subset(const std::vector<qsizetype>& indexes) const;

private:
    struct Span
    {
        qsizetype offset;
        qsizetype length;
    };
    QByteArray m_store;
    QByteArray m_added;        // items appended as text, kept apart so the store is never copied
    std::vector<Span> m_spans; // a negative offset -(k + 1) means offset k of m_added
    TextEncoding m_encoding = TextEncoding::Utf8;
};

} // namespace corvana

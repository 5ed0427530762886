#pragma once

#include "platform/textcodec.h"

#include <QByteArray>
#include <QString>
#include <array>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace corvana {

// The document buffer: one text with a selection, searched case-insensitively.
// The text is kept in the encoding it was read in, so a search runs over the bytes
// and positions are byte offsets; characterIndex() turns one into a character count.
class TextBuffer
{
public:
    // joins: the positions where a line break between words was dropped, in order;
    // characters: how many the text holds, when the caller has counted them already.
    void setText(QByteArray bytes, TextEncoding encoding,
                 std::shared_ptr<const std::vector<qsizetype>> joins = {},
                 qsizetype characters = -1);
    const std::shared_ptr<const std::vector<qsizetype>>& lineJoins() const { return m_joins; }
    QString text() const { return m_encoding.decode(bytes()); }
    std::string_view bytes() const;
    // The text's bytes, shared rather than copied.
    const QByteArray& storage() const { return m_bytes; }
    const TextEncoding& encoding() const { return m_encoding; }
    qsizetype size() const { return m_bytes.size(); }

    // Searches from start for needle, ignoring the letter case of ASCII letters. Returns the
    // position of the first occurrence and selects it, or -1 (selection unchanged).
    qsizetype find(std::string_view needle, qsizetype start);

    void select(qsizetype start, qsizetype length);
    // Extends the selection forward from its first character over characters that are not
    // in stopSet, stopping before the first one that is, or at the end of the text.
    void span(std::string_view stopSet);
    qsizetype selStart() const { return m_selStart; }
    qsizetype selLength() const { return m_selLength; }
    QString selText() const;

    // The number of characters between two byte offsets.
    qsizetype charactersBetween(qsizetype from, qsizetype to) const;
    qsizetype characterCount() const
    {
        return m_characters >= 0 ? m_characters : charactersBetween(0, size());
    }

private:
    // The first position at or after from of a byte in set, or size().
    qsizetype firstOf(std::string_view set, qsizetype from);

    // Remembers the last search for each delimiter set. A scan that searches from positions
    // that only grow then reads each byte once per set, even when a delimiter never comes.
    struct Memo
    {
        std::string set;
        qsizetype from = 0;
        qsizetype found = -1;
    };
    std::array<Memo, 8> m_memos;
    std::size_t m_nextMemo = 0;
    // A single byte, which most searches are for, has a slot of its own, found without
    // comparing sets: a scan's quotes, ">" and "<" each fall in a different one.
    struct ByteMemo
    {
        char c = 0;
        qsizetype from = 0;
        qsizetype found = -1;
    };
    std::array<ByteMemo, 8> m_byteMemos;

    QByteArray m_bytes;
    qsizetype m_characters = -1; // -1: not counted
    std::shared_ptr<const std::vector<qsizetype>> m_joins;
    TextEncoding m_encoding = TextEncoding::Utf8;
    qsizetype m_selStart = 0;
    qsizetype m_selLength = 0;
};

} // namespace corvana

#pragma once

#include <QByteArray>
#include <QString>
#include <memory>
#include <optional>
#include <string_view>

namespace corvana {

// How a document's bytes are shown as text. Only the display uses it: what the program
// writes from a document (the shortcut file, the saved list) takes the document's bytes
// as they are, so they come back exactly as they were read.
class TextEncoding
{
public:
    static const TextEncoding Utf8;
    static const TextEncoding Latin1;
    // What HTML means by "latin1": the text of a document that is not UTF-8.
    static TextEncoding Windows1252();
    // The encoding a document's declaration names, by the labels of the Encoding Standard
    // ("latin1" and "ascii" are windows-1252, "utf-16" is UTF-8 in a declaration). Nothing for
    // a name outside that table, and for ISO-2022-JP and "replacement", whose bytes cannot
    // be cut into items and shown one by one.
    static std::optional<TextEncoding> FromLabel(std::string_view label);

    QByteArray name() const;
    bool isUtf8() const { return m_kind == Kind::Utf8; }
    // Every byte is one character.
    bool isSingleByte() const;

    // Bytes that do not fit the encoding show as U+FFFD (or are dropped when they end the
    // bytes half-way through a character); the bytes themselves are never changed.
    QString decode(std::string_view bytes) const;
    QByteArray encode(QStringView text) const;

    bool operator==(const TextEncoding& other) const { return name() == other.name(); }

private:
    enum class Kind { Utf8, Latin1, Converter };
    struct Converter;
    constexpr explicit TextEncoding(Kind kind) : m_kind(kind) {}
    TextEncoding(std::shared_ptr<const Converter> converter);

    Kind m_kind;
    // Shared by the document's buffer and lists; used on the user-interface thread only.
    std::shared_ptr<const Converter> m_converter;
};

inline const TextEncoding TextEncoding::Utf8{TextEncoding::Kind::Utf8};
inline const TextEncoding TextEncoding::Latin1{TextEncoding::Kind::Latin1};

bool IsValidUtf8(std::string_view bytes);
// The number of characters the bytes hold when they are valid UTF-8, -1 when they are not.
qsizetype Utf8CharacterCount(std::string_view bytes);

namespace detail {
// The two ways Utf8CharacterCount works, both open so that they can be compared: byte by byte
// past ASCII, and with the processor's vector instructions (nothing where it lacks them).
qsizetype Utf8CharacterCountScalar(std::string_view bytes);
std::optional<qsizetype> Utf8CharacterCountVector(std::string_view bytes);
} // namespace detail

// UTF-8 when the bytes are valid UTF-8, Latin-1 otherwise.
TextEncoding DetectEncoding(std::string_view bytes);

QString DecodeText(std::string_view bytes, const TextEncoding& encoding);
QByteArray EncodeText(QStringView text, const TextEncoding& encoding);

} // namespace corvana

#include "linktable/findindex.h"

#include <algorithm>
#include <cstring>
#include <string_view>

namespace corvana {

namespace {

// Below U+0300 every character is already in NFC and no combining mark occurs: most titles
// and addresses skip the normalising.
QString Composed(const QString& text)
{
    const bool plain =
        std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x300; });
    return plain ? text : text.normalized(QString::NormalizationForm_C);
}

} // namespace

QString FoldForFind(const QString& text)
{
    // Folding can itself leave a combining mark (U+0130 folds to "i" and U+0307).
    return Composed(Composed(text).toCaseFolded());
}

FindIndex::FindIndex(qsizetype count, const std::function<QStringList(qsizetype)>& texts)
{
    m_starts.reserve(static_cast<std::size_t>(count) + 1);
    for (qsizetype i = 0; i < count; ++i) {
        m_starts.push_back(m_folded.size());
        // A NUL ends each text: a find text holds none, so no match spans two texts.
        for (const QString& text : texts(i)) {
            QString folded = FoldForFind(text);
            folded.replace(QChar(0), QChar(0xFFFD));
            m_folded += folded.toUtf8();
            m_folded += '\0';
        }
    }
    m_starts.push_back(m_folded.size());
    m_folded.squeeze();
}

qsizetype FindIndex::bytes() const
{
    return m_folded.capacity() + static_cast<qsizetype>(m_starts.capacity() * sizeof(qsizetype));
}

std::vector<qsizetype> FindIndex::matches(const QString& needle) const
{
    std::vector<qsizetype> out;
    const QByteArray key = FoldForFind(needle).toUtf8();
    if (key.isEmpty() || key.contains('\0')) {
        if (key.isEmpty()) {
            out.resize(static_cast<std::size_t>(count()));
            for (qsizetype i = 0; i < count(); ++i)
                out[static_cast<std::size_t>(i)] = i;
        }
        return out;
    }
    const char* begin = m_folded.constData();
    const char* end = begin + m_folded.size();
    const char* from = begin;
    std::size_t entry = 0; // walks along with the hits: as cheap when nearly all match
    while (from < end) {
        const void* hit = memmem(from, static_cast<std::size_t>(end - from), key.constData(),
                                 static_cast<std::size_t>(key.size()));
        if (!hit)
            break;
        const qsizetype at = static_cast<const char*>(hit) - begin;
        while (m_starts[entry + 1] <= at)
            ++entry;
        out.push_back(static_cast<qsizetype>(entry));
        ++entry;
        from = begin + m_starts[entry]; // the next entry: one hit is enough
    }
    return out;
}

std::vector<qsizetype> FindIndex::matches(const QString& needle,
                                          const std::vector<qsizetype>& among) const
{
    std::vector<qsizetype> out;
    const QByteArray key = FoldForFind(needle).toUtf8();
    if (key.isEmpty())
        return among;
    if (key.contains('\0'))
        return out;
    const std::string_view k(key.constData(), static_cast<std::size_t>(key.size()));
    for (const qsizetype i : among) {
        const auto s = static_cast<std::size_t>(m_starts[static_cast<std::size_t>(i)]);
        const auto e = static_cast<std::size_t>(m_starts[static_cast<std::size_t>(i) + 1]);
        const std::string_view text(m_folded.constData() + s, e - s);
        if (text.find(k) != std::string_view::npos)
            out.push_back(i);
    }
    return out;
}

} // namespace corvana

#include "extract/loader.h"

#include "extract/charset.h"

#include <QFile>
#include <QFileInfo>

#include <cstdint>
#include <cstring>
#include <new>

#if defined(__linux__)
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace corvana {

DocumentFile ReadDocumentFile(const QString& name)
{
    const QFileInfo info(name);
    if (info.exists() && info.isDir())
        return {std::nullopt, QStringLiteral("It is a folder, not a file.")};
    if (info.exists() && !info.isFile())
        return {std::nullopt, QStringLiteral("It is not a regular file.")};
    QFile file(name);
    // Unbuffered, into a buffer of the file's size: one copy instead of many small ones.
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return {std::nullopt, file.errorString()};
    try {
        QByteArray bytes(file.size(), Qt::Uninitialized);
        qsizetype got = 0;
        while (got < bytes.size()) {
            const qint64 n = file.read(bytes.data() + got, bytes.size() - got);
            if (n < 0)
                return {std::nullopt, file.errorString()};
            if (n == 0)
                break; // the file shrank while we read it
            got += n;
        }
        bytes.truncate(got);
        bytes += file.readAll(); // or grew
        if (file.error() != QFileDevice::NoError)
            return {std::nullopt, file.errorString()};
        return {std::move(bytes), {}};
    } catch (const std::bad_alloc&) {
        return {std::nullopt, kNotEnoughMemory};
    }
}

namespace {

// Compacts the text in place; returns the new size. Notes in joins where a line break was
// dropped other than between a ">" and a "<": where a browser would see a blank in text.
std::size_t JoinLines(char* s, std::size_t n, std::vector<qsizetype>& joins)
{
    // Cached positions of the next CR and LF, so that a file with only one kind of line
    // end is not searched again to its end for the other kind at every line.
    auto findFrom = [&](char c, std::size_t from, std::size_t& cached) {
        if (cached < from) {
            const void* hit = std::memchr(s + from, c, n - from);
            cached = hit ? static_cast<std::size_t>(static_cast<const char*>(hit) - s) : n;
        }
        return cached;
    };
    std::size_t nextLf = n;
    std::size_t nextCr = n;
    if (const void* hit = std::memchr(s, '\n', n))
        nextLf = static_cast<std::size_t>(static_cast<const char*>(hit) - s);
    if (const void* hit = std::memchr(s, '\r', n))
        nextCr = static_cast<std::size_t>(static_cast<const char*>(hit) - s);

    std::size_t r = 0;
    std::size_t w = 0;
    bool joined = false;
    constexpr std::uint64_t kEightSpaces = 0x2020202020202020ULL;
    while (r < n) {
        // Exports indent with runs of spaces: eight at a time first.
        for (std::uint64_t word; r + 8 <= n; r += 8) {
            std::memcpy(&word, s + r, 8);
            if (word != kEightSpaces)
                break;
        }
        while (r < n && (s[r] == ' ' || s[r] == '\t'))
            ++r;
        if (joined && r < n && s[r] != '\r' && s[r] != '\n') {
            if (!(s[w - 1] == '>' && s[r] == '<') &&
                (joins.empty() || joins.back() != static_cast<qsizetype>(w)))
                joins.push_back(static_cast<qsizetype>(w));
            joined = false;
        }
        const std::size_t end = std::min(findFrom('\n', r, nextLf), findFrom('\r', r, nextCr));
        if (w != r)
            std::memmove(s + w, s + r, end - r);
        w += end - r;
        r = end;
        while (r < n && (s[r] == '\r' || s[r] == '\n'))
            ++r;
        joined = joined || (w > 0 && r > end);
    }
    return w;
}

} // namespace

namespace {

// A UTF-16 document is read once into UTF-8, which the scan, the lists and every writer
// then work on; a lone surrogate or a last odd byte shows as U+FFFD.
QByteArray Utf16AsUtf8(QByteArrayView bytes, bool littleEndian)
{
    const qsizetype units = bytes.size() / 2;
    QString text(units + (bytes.size() % 2), Qt::Uninitialized);
    QChar* out = text.data();
    const auto* b = reinterpret_cast<const unsigned char*>(bytes.data());
    for (qsizetype i = 0; i < units; ++i) {
        const unsigned char lo = b[2 * i + (littleEndian ? 0 : 1)];
        const unsigned char hi = b[2 * i + (littleEndian ? 1 : 0)];
        out[i] = QChar(char16_t(hi << 8 | lo));
    }
    if (bytes.size() % 2)
        out[units] = QChar(QChar::ReplacementCharacter);
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (out[i].isHighSurrogate() && i + 1 < text.size() && out[i + 1].isLowSurrogate())
            ++i;
        else if (out[i].isSurrogate())
            out[i] = QChar(QChar::ReplacementCharacter);
    }
    return text.toUtf8();
}

// Gives back the pages past the text's end, where the dropped blanks and line ends were (over
// a megabyte of an export), but keeps the block's size: a smaller block would have the
// allocator map fresh memory, page by page, for the next document read.
void ReleaseTail(QByteArray& bytes)
{
#if defined(__linux__)
    const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    const auto start = reinterpret_cast<std::uintptr_t>(bytes.data());
    const std::uintptr_t from = (start + static_cast<std::uintptr_t>(bytes.size()) + 1 + page - 1) &
                                ~(page - 1); // the terminating NUL stays
    const std::uintptr_t to = (start + static_cast<std::uintptr_t>(bytes.capacity())) & ~(page - 1);
    if (to > from)
        madvise(reinterpret_cast<void*>(from), to - from, MADV_DONTNEED);
#else
    (void)bytes;
#endif
}

} // namespace

void LoadDocument(QByteArray bytes, TextBuffer& buffer)
{
    std::string_view raw(bytes.constData(), static_cast<std::size_t>(bytes.size()));
    const std::optional<ByteOrderMark> mark = ByteOrderMarkOf(raw);
    if (mark && mark->kind != ByteOrderMark::Utf8) {
        bytes = Utf16AsUtf8(QByteArrayView(bytes).sliced(mark->size),
                            mark->kind == ByteOrderMark::Utf16Le);
        raw = std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size()));
    }
    // Checking UTF-8 counts its characters too, which the scan's progress needs.
    qsizetype utf8Characters = -1;
    TextEncoding encoding = DocumentEncoding(raw, utf8Characters);
    qsizetype skip = 0;
    if (encoding.isUtf8() && raw.starts_with("\xEF\xBB\xBF"))
        skip = 3;
    char* data = bytes.data(); // detaches once, then compacts in place
    auto joins = std::make_shared<std::vector<qsizetype>>();
    const std::size_t size =
        JoinLines(data + skip, static_cast<std::size_t>(bytes.size() - skip), *joins);
    joins->shrink_to_fit();
    if (skip)
        std::memmove(data, data + skip, size);
    // What was dropped are line ends and blanks: one byte, one character each.
    const qsizetype characters =
        utf8Characters >= 0 ? utf8Characters - (bytes.size() - static_cast<qsizetype>(size)) : -1;
    bytes.truncate(static_cast<qsizetype>(size));
    ReleaseTail(bytes);
    buffer.setText(std::move(bytes), std::move(encoding), std::move(joins), characters);
}

} // namespace corvana

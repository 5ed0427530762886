/*
 * Turns address text into its normal form, resolved against an optional base, and tells the
 * schemes it handles itself (http, https, ws, wss, ftp and file) from the rest. ReadAddress cleans
 * base and input into code points with Prepared, runs Parse on each and joins the resulting pieces
 * again with Serialised; WebAddressHref reduces that result to a string. Parse is a state machine
 * that fills a Url part by part, already percent-encoded, and hands hosts to ParseHost, which
 * yields a name, a dotted IPv4 address or a bracketed IPv6 one. The base is parsed first because
 * the input may borrow parts of it. Nothing is kept between calls.
 */
#include "platform/webaddress.h"

#include <QUrl>

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace corvana {
namespace {

using Points = std::u32string;
// Lies beyond U+10FFFF, so it cannot be mistaken for a character of the text, and it fails the
// letter, digit and hex tests below without a separate check.
constexpr char32_t kEnd = 0xFFFFFFFF;

// The parts of one address as Parse leaves them. Delimiters are not stored: Serialised puts back
// the colon, slashes, "?" and "#". User name, password, path, query and fragment hold text that is
// already percent-encoded and must not be encoded again.
struct Url
{
    std::string scheme;
    std::string username;
    std::string password;
    std::optional<std::string> host;
    // -1 means no port to write: none was given, or it was the scheme's default.
    int port = -1;
    // One entry per segment, without slashes. A trailing slash shows as an empty last entry: "/a/"
    // is "a" and "".
    std::vector<std::string> path;
    std::optional<std::string> query;
    std::optional<std::string> fragment;
};

// The -1 for a scheme without a default port also serves IsSpecial as its test, so a scheme added
// here becomes special too.
int DefaultPort(std::string_view scheme)
{
    if (scheme == "http" || scheme == "ws")
        return 80;
    if (scheme == "https" || scheme == "wss")
        return 443;
    if (scheme == "ftp")
        return 21;
    return -1;
}

bool IsSpecial(std::string_view scheme)
{
    // "file" is named separately because it has no port.
    return DefaultPort(scheme) >= 0 || scheme == "file";
}

bool IsAlpha(char32_t c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool IsDigit(char32_t c)
{
    return c >= '0' && c <= '9';
}

bool IsHex(char32_t c)
{
    return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// The caller must have checked IsHex. Setting bit 0x20 folds upper case into lower: 'B' (0x42)
// becomes 'b' (0x62), giving 11.
int HexValue(char32_t c)
{
    return IsDigit(c) ? int(c - '0') : int((c | 0x20) - 'a' + 10);
}

char32_t Lower(char32_t c)
{
    return (c >= 'A' && c <= 'Z') ? c + 32 : c;
}

// The percent-encode sets, each a superset of the one before it.
enum class Set { C0, Fragment, Query, SpecialQuery, Path, Userinfo };

// Tells whether a character must be percent-encoded in the given part. '%' is in none of the sets,
// so a sequence that is already encoded, such as "%41", passes through unchanged. Each case spells
// out its characters in full: a backtick is encoded in a fragment or a path but kept in a query.
bool InSet(char32_t c, Set set)
{
    // Also makes the narrowing to char below lossless, since what gets past it lies in 0x20-0x7E.
    if (c < 0x20 || c > 0x7E)
        return true;
    auto any = [c](std::string_view chars) {
        return chars.find(char(c)) != std::string_view::npos;
    };
    switch (set) {
    case Set::C0:
        return false;
    case Set::Fragment:
        return any(" \"<>`");
    case Set::Query:
        return any(" \"#<>");
    case Set::SpecialQuery:
        return any(" \"#<>'");
    case Set::Path:
        return any(" \"#<>?`{}");
    case Set::Userinfo:
        return any(" \"#<>?`{}/:;=@[\\]^|");
    }
    return false;
}

// Picks the length by range, then spreads the bits six at a time from the top: U+20AC takes the
// three-byte form and gives E2 82 AC.
void AppendUtf8(std::string& out, char32_t c)
{
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | (c >> 6));
        out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += char(0xE0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xF0 | (c >> 18));
        out += char(0x80 | ((c >> 12) & 0x3F));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
}

// Encodes the character's UTF-8 bytes one by one, so U+00E9 becomes "%C3%A9".
void AppendEncoded(std::string& out, char32_t c, Set set)
{
    if (!InSet(c, set)) {
        // One byte is enough: InSet claims everything above 0x7E.
        out += char(c);
        return;
    }
    std::string bytes;
    AppendUtf8(bytes, c);
    static constexpr char kHex[] = "0123456789ABCDEF";
    for (const unsigned char b : bytes) {
        out += '%';
        out += kHex[b >> 4];
        out += kHex[b & 15];
    }
}

// Gives raw bytes, which need not be valid UTF-8. A '%' without two hex digits after it stays as
// it is, and decoding is done once: "%2541" gives "%41", not "A".
std::string PercentDecode(const Points& in)
{
    std::string bytes;
    for (std::size_t i = 0; i < in.size(); ++i) {
        if (in[i] == '%' && i + 2 < in.size() && IsHex(in[i + 1]) && IsHex(in[i + 2])) {
            bytes += char(HexValue(in[i + 1]) * 16 + HexValue(in[i + 2]));
            i += 2;
        } else {
            AppendUtf8(bytes, in[i]);
        }
    }
    return bytes;
}

// The normalized form takes a colon alone; otherwise "C|" counts as well, which Parse rewrites to
// "C:" when it stores the segment.
bool IsWindowsDriveLetter(std::u32string_view s, bool normalized = false)
{
    return s.size() == 2 && IsAlpha(s[0]) && (s[1] == ':' || (!normalized && s[1] == '|'));
}

bool IsWindowsDriveLetter(std::string_view s, bool normalized = false)
{
    return s.size() == 2 && IsAlpha(char32_t(s[0])) &&
           (s[1] == ':' || (!normalized && s[1] == '|'));
}

bool IsSlash(char32_t c)
{
    return c == '/' || c == '\\';
}

// Where an authority, a host, a port or a path segment ends.
bool EndsPart(char32_t c)
{
    return c == kEnd || IsSlash(c) || c == '?' || c == '#';
}

// The letter pair must be a whole segment: "C:/x" and "C|" match, "C:x" does not. A position at or
// past the end gives false.
bool StartsWithWindowsDriveLetter(const Points& s, std::size_t at)
{
    if (at + 2 > s.size() || !IsWindowsDriveLetter(std::u32string_view(s).substr(at, 2)))
        return false;
    return EndsPart(at + 2 < s.size() ? s[at + 2] : kEnd);
}

// ---- hosts ------------------------------------------------------------------------------

// An IPv4 part: decimal, 0x hexadecimal or 0 octal. Nothing for a malformed one.
std::optional<std::uint64_t> Ipv4Number(std::string_view s)
{
    if (s.empty())
        return std::nullopt;
    int radix = 10;
    if (s.size() >= 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
        s.remove_prefix(2);
        radix = 16;
    } else if (s.size() >= 2 && s[0] == '0') {
        s.remove_prefix(1);
        radix = 8;
    }
    // Reached for a bare "0x", which counts as zero. A lone "0" never loses its digit above,
    // because both prefixes need two characters.
    if (s.empty())
        return 0;
    std::uint64_t value = 0;
    for (const char c : s) {
        int d;
        if (c >= '0' && c <= '9')
            d = c - '0';
        else if (radix == 16 && ((c | 0x20) >= 'a' && (c | 0x20) <= 'f'))
            d = (c | 0x20) - 'a' + 10;
        else
            return std::nullopt;
        // Refuses 8 and 9 in octal: "010" is 8, while "08" is malformed.
        if (d >= radix)
            return std::nullopt;
        value = value * radix + d;
        if (value > 0xFFFFFFFFFFull)
            value = 0xFFFFFFFFFFull; // anything this large is out of range; keep it from wrapping
    }
    return value;
}

// Returns at least one part, so callers may use back() unchecked. "a.b." gives "a", "b" and an
// empty part. The views point into the caller's string, which must outlive them.
std::vector<std::string_view> SplitDots(std::string_view s)
{
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    for (;;) {
        const std::size_t dot = s.find('.', start);
        parts.push_back(s.substr(start, dot == std::string_view::npos ? dot : dot - start));
        if (dot == std::string_view::npos)
            return parts;
        start = dot + 1;
    }
}

// Decides whether a host has to be an IPv4 address, by its last label; one trailing dot is
// ignored.
bool EndsInANumber(std::string_view host)
{
    std::vector<std::string_view> parts = SplitDots(host);
    if (parts.back().empty()) {
        if (parts.size() == 1)
            return false;
        parts.pop_back();
    }
    const std::string_view last = parts.back();
    // Digits alone are enough, even where Ipv4Number would refuse them: "a.09" is sent to
    // ParseIpv4 and rejected there rather than accepted as a name.
    if (!last.empty() && last.find_first_not_of("0123456789") == std::string_view::npos)
        return true;
    return Ipv4Number(last).has_value();
}

std::optional<std::string> ParseIpv4(std::string_view host)
{
    std::vector<std::string_view> parts = SplitDots(host);
    if (parts.back().empty() && parts.size() > 1)
        parts.pop_back();
    if (parts.size() > 4)
        return std::nullopt;
    std::vector<std::uint64_t> numbers;
    for (const std::string_view part : parts) {
        const std::optional<std::uint64_t> n = Ipv4Number(part);
        if (!n)
            return std::nullopt;
        numbers.push_back(*n);
    }
    for (std::size_t i = 0; i + 1 < numbers.size(); ++i) {
        if (numbers[i] > 255)
            return std::nullopt;
    }
    // With k parts the last may take 5 - k bytes: two parts leave 24 bits, four leave 8.
    // Ipv4Number caps large values above the widest limit here, so they still fail.
    if (numbers.back() >= (std::uint64_t(1) << (8 * (5 - numbers.size()))))
        return std::nullopt;
    std::uint64_t address = numbers.back();
    // The leading parts take the high bytes in order, the first shifted by 24 bits and the second
    // by 16.
    for (std::size_t i = 0; i + 1 < numbers.size(); ++i)
        address += numbers[i] << (8 * (3 - i));
    std::string out;
    for (int shift = 24; shift >= 0; shift -= 8) {
        out += std::to_string((address >> shift) & 0xFF);
        if (shift)
            out += '.';
    }
    return out;
}

// Takes the text between the brackets. Pieces are stored from the left as they are read; those
// after a "::" are moved to the right end afterwards, and the result is written in shortest form,
// in lower-case hex.
std::optional<std::string> ParseIpv6(const Points& in)
{
    // Must start at zero: the gap left by "::" is never written, and the IPv4 tail builds its
    // pieces by shifting what is already there.
    std::array<std::uint16_t, 8> pieces{};
    int index = 0;
    int compress = -1;
    std::size_t p = 0;
    auto at = [&](std::size_t i) { return i < in.size() ? in[i] : kEnd; };
    if (at(p) == ':') {
        if (at(p + 1) != ':')
            return std::nullopt;
        p += 2;
        // Marks where the pieces after the gap begin. Raising the index first gives the gap one
        // piece at the least.
        compress = ++index;
    }
    while (at(p) != kEnd) {
        if (index == 8)
            return std::nullopt;
        if (at(p) == ':') {
            // A second "::" would leave the length of each gap undecided.
            if (compress >= 0)
                return std::nullopt;
            ++p;
            compress = ++index;
            continue;
        }
        int value = 0;
        int length = 0;
        while (length < 4 && IsHex(at(p))) {
            value = value * 16 + HexValue(at(p));
            ++p, ++length;
        }
        if (at(p) == '.') {
            if (length == 0)
                return std::nullopt;
            // The digits were read as hex; step back to read them again as decimal.
            p -= length;
            // The dotted tail fills two pieces, so six at most may come before it.
            if (index > 6)
                return std::nullopt;
            int numbersSeen = 0;
            while (at(p) != kEnd) {
                int ipv4Piece = -1;
                if (numbersSeen > 0) {
                    if (at(p) == '.' && numbersSeen < 4)
                        ++p;
                    else
                        return std::nullopt;
                }
                if (!IsDigit(at(p)))
                    return std::nullopt;
                while (IsDigit(at(p))) {
                    const int n = int(at(p) - '0');
                    if (ipv4Piece == -1)
                        ipv4Piece = n;
                    else if (ipv4Piece == 0)
                        return std::nullopt;
                    else
                        ipv4Piece = ipv4Piece * 10 + n;
                    if (ipv4Piece > 255)
                        return std::nullopt;
                    ++p;
                }
                // Two decimal numbers share a piece: 1 and 2 give 0x0102. The index therefore
                // moves on after the second and the fourth.
                pieces[index] = std::uint16_t(pieces[index] * 0x100 + ipv4Piece);
                ++numbersSeen;
                if (numbersSeen == 2 || numbersSeen == 4)
                    ++index;
            }
            if (numbersSeen != 4)
                return std::nullopt;
            break;
        }
        if (at(p) == ':') {
            ++p;
            // A single colon may not end the address. After "1::" the second colon is still to
            // come, so that form passes.
            if (at(p) == kEnd)
                return std::nullopt;
        } else if (at(p) != kEnd) {
            return std::nullopt;
        }
        pieces[index++] = std::uint16_t(value);
    }
    if (compress >= 0) {
        // The count of pieces read after the gap. For "1::2" the 2 sits in piece 2 with compress
        // at 2, so one swap moves it to piece 7 and leaves zeros between.
        int swaps = index - compress;
        index = 7;
        while (index != 0 && swaps > 0) {
            std::swap(pieces[index], pieces[compress + swaps - 1]);
            --index, --swaps;
        }
    } else if (index != 8) {
        return std::nullopt;
    }
    // The first longest run of two or more zero pieces is written as "::".
    int bestStart = -1, bestLength = 1;
    for (int i = 0; i < 8;) {
        int j = i;
        while (j < 8 && pieces[j] == 0)
            ++j;
        // Strictly greater, so the first of two equal runs wins; starting from a length of 1 keeps
        // a lone zero written as "0".
        if (j - i > bestLength)
            bestStart = i, bestLength = j - i;
        i = j == i ? i + 1 : j;
    }
    std::string out = "[";
    bool ignore0 = false;
    static constexpr char kHex[] = "0123456789abcdef";
    for (int i = 0; i < 8; ++i) {
        if (ignore0 && pieces[i] == 0)
            continue;
        ignore0 = false;
        if (i == bestStart) {
            // Past the start, the piece before has already written one colon.
            out += i == 0 ? "::" : ":";
            ignore0 = true;
            continue;
        }
        std::string piece;
        std::uint16_t v = pieces[i];
        // Runs at least once, so that a zero piece still writes a digit.
        do {
            piece.insert(piece.begin(), kHex[v & 15]);
            v >>= 4;
        } while (v);
        out += piece;
        if (i != 7)
            out += ':';
    }
    return out + "]";
}

// Applied after percent-decoding, so "a%2Fb" is refused for its slash and "a%25b" for the '%' it
// leaves.
bool IsForbiddenDomainPoint(char32_t c)
{
    return c <= 0x20 || c == 0x7F || c == '%' ||
           std::string_view("#/:<>?@[\\]^|").find(char(c)) != std::string_view::npos;
}

// The host of a special address, as serialised; nothing when it is not valid.
std::optional<std::string> ParseHost(const Points& in)
{
    if (!in.empty() && in[0] == '[') {
        if (in.back() != ']')
            return std::nullopt;
        // A lone "[" has already failed the test for "]", so the length here is at least two.
        return ParseIpv6(in.substr(1, in.size() - 2));
    }
    const std::string bytes = PercentDecode(in);
    std::string ascii;
    const bool isAscii =
        std::all_of(bytes.begin(), bytes.end(), [](char c) { return (unsigned char)c < 0x80; });
    // Plain ASCII needs lower-casing alone; names with punycode labels take the longer way even
    // when they are ASCII, to have those labels checked.
    if (isAscii && bytes.find("xn--") == std::string::npos &&
        bytes.find("XN--") == std::string::npos) {
        for (const char c : bytes)
            ascii += (c >= 'A' && c <= 'Z') ? char(c + 32) : c;
    } else {
        // Mapping and punycode as IDNA does them.
        const QString domain = QString::fromUtf8(bytes.data(), qsizetype(bytes.size()));
        ascii = QUrl::toAce(domain, QUrl::IgnoreIDNWhitelist).toStdString();
        if (ascii.empty())
            return std::nullopt;
    }
    if (ascii.empty())
        return std::nullopt;
    // A punycode label that decodes to nothing is not a name.
    for (const std::string_view label : SplitDots(ascii)) {
        if (label.size() >= 4 && label.substr(0, 4) == "xn--") {
            const QString text = QString::fromLatin1(label.data(), qsizetype(label.size()));
            // A label that comes back unchanged was not decoded.
            if (QUrl::fromAce(text.toLatin1(), QUrl::IgnoreIDNWhitelist) == text)
                return std::nullopt;
        }
    }
    for (const char c : ascii) {
        if (IsForbiddenDomainPoint(char32_t((unsigned char)c)))
            return std::nullopt;
    }
    if (EndsInANumber(ascii))
        return ParseIpv4(ascii);
    return ascii;
}

// ---- the parser -------------------------------------------------------------------------

enum class State {
    SchemeStart,
    Scheme,
    NoScheme,
    SpecialRelativeOrAuthority,
    Relative,
    RelativeSlash,
    SpecialAuthoritySlashes,
    SpecialAuthorityIgnoreSlashes,
    Authority,
    Host,
    Port,
    File,
    FileSlash,
    FileHost,
    PathStart,
    Path,
    Query,
    Fragment,
};

// An encoded dot counts too: the path buffer keeps "%2e" as written.
bool IsSingleDot(std::string_view s)
{
    return s == "." || s == "%2e" || s == "%2E";
}

bool IsDoubleDot(std::string_view s)
{
    // The shortest spelling is ".." and the longest "%2e%2e"; anything else is turned away before
    // the copy.
    if (s.size() < 2 || s.size() > 6)
        return false;
    std::string lower(s);
    for (char& c : lower)
        c = (c >= 'A' && c <= 'Z') ? char(c + 32) : c;
    return lower == ".." || lower == ".%2e" || lower == "%2e." || lower == "%2e%2e";
}

void ShortenPath(Url& url)
{
    if (url.scheme == "file" && url.path.size() == 1 && IsWindowsDriveLetter(url.path[0], true))
        return;
    if (!url.path.empty())
        url.path.pop_back();
}

// Trims spaces and control characters at both ends, then removes tabs and line breaks anywhere, so
// an address broken across lines reads as one.
Points Prepared(QStringView text)
{
    const QList<uint> ucs4 = text.toUcs4();
    std::size_t from = 0;
    std::size_t to = std::size_t(ucs4.size());
    while (from < to && ucs4[qsizetype(from)] <= 0x20)
        ++from;
    while (to > from && ucs4[qsizetype(to - 1)] <= 0x20)
        --to;
    Points out;
    out.reserve(to - from);
    for (std::size_t i = from; i < to; ++i) {
        const char32_t c = ucs4[qsizetype(i)];
        if (c != '\t' && c != '\n' && c != '\r')
            out += c;
    }
    return out;
}

// Other means a scheme that is not handled here, which is no error: WebAddressHref passes such
// input on as it was.
enum class Outcome { Ok, Invalid, Other };

void CopyAuthority(Url& url, const Url& base)
{
    url.username = base.username;
    url.password = base.password;
    url.host = base.host;
    url.port = base.port;
}

// Reads one code point per round. A state that does --p before it hands over makes the next state
// read the same character again. The base may be null; otherwise it must come from a parse that
// ended Ok. The url must arrive fresh, and after any other outcome it may be filled in part.
Outcome Parse(const Points& in, const Url* base, Url& url)
{
    State state = State::SchemeStart;
    // Shared by the scheme, port and path states, so each must leave it empty for the next; a
    // drive letter found in FileHost is the one thing carried over on purpose.
    std::string buffer;  // bytes of the part being read
    Points pointsBuffer; // the same, as code points, where a host or userinfo is read
    bool atSignSeen = false, insideBrackets = false, passwordTokenSeen = false;
    // Signed, because positions step back and reach -1 when the scheme is given up.
    const auto n = std::ptrdiff_t(in.size());
    auto at = [&](std::ptrdiff_t i) { return i >= 0 && i < n ? in[std::size_t(i)] : kEnd; };
    auto remainingStartsWith = [&](std::ptrdiff_t p, char32_t c) { return at(p + 1) == c; };
    // "?" and "#" begin the query and the fragment wherever a path may end.
    auto beganQueryOrFragment = [&](char32_t c) {
        if (c == '?') {
            url.query = std::string();
            state = State::Query;
        } else if (c == '#') {
            url.fragment = std::string();
            state = State::Fragment;
        } else {
            return false;
        }
        return true;
    };
    // A reference with no authority of its own (a relative one, or a file one after a file
    // base) takes the base's, with its path and query up to where the reference gives its own:
    // a query, a fragment, or a path relative to the base's directory. A file path that begins
    // with a drive letter starts over.
    auto fromBase = [&](char32_t c, std::ptrdiff_t& p) {
        CopyAuthority(url, *base);
        url.path = base->path;
        url.query = base->query;
        // Tested after the base's query is copied: "#x" keeps that query, "?x" replaces it, and an
        // empty reference keeps both path and query.
        if (beganQueryOrFragment(c) || c == kEnd)
            return;
        url.query.reset();
        if (url.scheme == "file" && StartsWithWindowsDriveLetter(in, std::size_t(p)))
            url.path.clear();
        else
            ShortenPath(url);
        state = State::Path;
        --p;
    };

    for (std::ptrdiff_t p = 0;; ++p) {
        const char32_t c = at(p);
        switch (state) {
        case State::SchemeStart:
            if (IsAlpha(c)) {
                buffer += char(Lower(c));
                state = State::Scheme;
            } else {
                state = State::NoScheme;
                --p;
            }
            break;
        case State::Scheme:
            if (IsAlpha(c) || IsDigit(c) || c == '+' || c == '-' || c == '.') {
                buffer += char(Lower(c));
            } else if (c == ':') {
                url.scheme = buffer;
                buffer.clear();
                if (!IsSpecial(url.scheme))
                    return Outcome::Other;
                if (url.scheme == "file")
                    state = State::File;
                else if (base && base->scheme == url.scheme)
                    state = State::SpecialRelativeOrAuthority;
                else
                    state = State::SpecialAuthoritySlashes;
            } else {
                buffer.clear();
                state = State::NoScheme;
                // No scheme after all: the next round starts again at the first character.
                p = -1;
            }
            break;
        case State::NoScheme:
            if (!base)
                return Outcome::Invalid;
            // Without a special base there is no authority or path here to resolve against.
            if (!IsSpecial(base->scheme))
                return Outcome::Other;
            state = base->scheme == "file" ? State::File : State::Relative;
            --p;
            break;
        case State::SpecialRelativeOrAuthority:
            // With the base's scheme repeated, "http:x" is relative; two slashes start a new
            // authority.
            if (c == '/' && remainingStartsWith(p, '/')) {
                state = State::SpecialAuthorityIgnoreSlashes;
                ++p;
            } else {
                state = State::Relative;
                --p;
            }
            break;
        case State::Relative:
            url.scheme = base->scheme;
            if (IsSlash(c))
                state = State::RelativeSlash;
            else
                fromBase(c, p);
            break;
        case State::RelativeSlash:
            if (IsSlash(c)) {
                state = State::SpecialAuthorityIgnoreSlashes;
            } else {
                CopyAuthority(url, *base);
                state = State::Path;
                --p;
            }
            break;
        case State::SpecialAuthoritySlashes:
            state = State::SpecialAuthorityIgnoreSlashes;
            p += c == '/' && remainingStartsWith(p, '/') ? 1 : -1;
            break;
        case State::SpecialAuthorityIgnoreSlashes:
            if (!IsSlash(c)) {
                state = State::Authority;
                --p;
            }
            break;
        case State::Authority:
            if (c == '@') {
                // An earlier "@" turns out to belong to the credentials, so it is put back
                // encoded: "a@b@c" has the user name "a%40b" and the host "c".
                if (atSignSeen)
                    pointsBuffer.insert(0, U"%40");
                atSignSeen = true;
                for (const char32_t b : pointsBuffer) {
                    // The first colon parts name from password; later ones are encoded into the
                    // password.
                    if (b == ':' && !passwordTokenSeen) {
                        passwordTokenSeen = true;
                        continue;
                    }
                    AppendEncoded(passwordTokenSeen ? url.password : url.username, b,
                                  Set::Userinfo);
                }
                pointsBuffer.clear();
            } else if (EndsPart(c)) {
                if (atSignSeen && pointsBuffer.empty())
                    return Outcome::Invalid;
                // Goes back to just before the unclaimed characters, so that Host reads them
                // again. In "user@host/" the slash is at 9 and four characters are held, so p
                // becomes 4 and the next round reads the "h" at 5.
                p -= std::ptrdiff_t(pointsBuffer.size()) + 1;
                pointsBuffer.clear();
                state = State::Host;
            } else {
                pointsBuffer += c;
            }
            break;
        case State::Host:
            // Inside brackets a colon belongs to the IPv6 address.
            if (const bool port = c == ':' && !insideBrackets; port || EndsPart(c)) {
                if (pointsBuffer.empty())
                    return Outcome::Invalid;
                url.host = ParseHost(pointsBuffer);
                if (!url.host)
                    return Outcome::Invalid;
                pointsBuffer.clear();
                state = port ? State::Port : State::PathStart;
                if (!port)
                    --p;
            } else {
                if (c == '[')
                    insideBrackets = true;
                else if (c == ']')
                    insideBrackets = false;
                pointsBuffer += c;
            }
            break;
        case State::Port:
            if (IsDigit(c)) {
                buffer += char(c);
                // Counts digits past the leading zeros, so "00080" and longer forms pass while the
                // value stays small enough for stol.
                if (buffer.size() > 5 && buffer.find_first_not_of('0') != std::string::npos &&
                    buffer.size() - buffer.find_first_not_of('0') > 5)
                    return Outcome::Invalid;
            } else if (EndsPart(c)) {
                if (!buffer.empty()) {
                    const long port = std::stol(buffer);
                    if (port > 65535)
                        return Outcome::Invalid;
                    url.port = port == DefaultPort(url.scheme) ? -1 : int(port);
                    buffer.clear();
                }
                state = State::PathStart;
                --p;
            } else {
                return Outcome::Invalid;
            }
            break;
        case State::File:
            url.scheme = "file";
            // Set up front for paths without a host; a file base or FileHost replaces it where it
            // applies.
            url.host = std::string();
            if (IsSlash(c)) {
                state = State::FileSlash;
            } else if (base && base->scheme == "file") {
                fromBase(c, p);
            } else {
                state = State::Path;
                --p;
            }
            break;
        case State::FileSlash:
            if (IsSlash(c)) {
                state = State::FileHost;
            } else {
                if (base && base->scheme == "file") {
                    url.host = base->host;
                    if (!StartsWithWindowsDriveLetter(in, std::size_t(p)) && !base->path.empty() &&
                        IsWindowsDriveLetter(base->path[0], true))
                        url.path.push_back(base->path[0]);
                }
                state = State::Path;
                --p;
            }
            break;
        case State::FileHost:
            if (EndsPart(c)) {
                --p;
                if (IsWindowsDriveLetter(std::u32string_view(pointsBuffer))) {
                    // Not a host: the drive letter begins the path.
                    for (const char32_t b : pointsBuffer)
                        buffer += char(b);
                    pointsBuffer.clear();
                    state = State::Path;
                } else if (pointsBuffer.empty()) {
                    url.host = std::string();
                    state = State::PathStart;
                } else {
                    url.host = ParseHost(pointsBuffer);
                    if (!url.host)
                        return Outcome::Invalid;
                    // The local machine is written as an empty host.
                    if (*url.host == "localhost")
                        url.host = std::string();
                    pointsBuffer.clear();
                    state = State::PathStart;
                }
            } else {
                pointsBuffer += c;
            }
            break;
        case State::PathStart:
            state = State::Path;
            if (!IsSlash(c))
                --p;
            break;
        case State::Path:
            if (EndsPart(c)) {
                const bool slash = IsSlash(c);
                if (IsDoubleDot(buffer)) {
                    ShortenPath(url);
                    // With no slash after it, ".." still names a directory, so an empty segment
                    // keeps the trailing slash: "/a/b/.." gives "/a/".
                    if (!slash)
                        url.path.emplace_back();
                } else if (IsSingleDot(buffer)) {
                    if (!slash)
                        url.path.emplace_back();
                } else {
                    if (url.scheme == "file" && url.path.empty() && IsWindowsDriveLetter(buffer))
                        buffer[1] = ':';
                    url.path.push_back(buffer);
                }
                buffer.clear();
                // Changes nothing for a slash or the end: the state stays Path, ready for the next
                // segment.
                beganQueryOrFragment(c);
            } else {
                AppendEncoded(buffer, c, Set::Path);
            }
            break;
        case State::Query:
            if (c == '#') {
                url.fragment = std::string();
                state = State::Fragment;
            } else if (c != kEnd) {
                // Each scheme that gets this far is special, hence the set that also encodes the
                // apostrophe.
                AppendEncoded(*url.query, c, Set::SpecialQuery);
            }
            break;
        case State::Fragment:
            if (c != kEnd)
                AppendEncoded(*url.fragment, c, Set::Fragment);
            break;
        }
        // Tests the position as well as the character: a state that stepped back at the end still
        // needs another round, for instance to store the last segment.
        if (c == kEnd && p >= n)
            return Outcome::Ok;
    }
}

// Joins the parts without encoding anything. A password alone is written as ":password@".
std::string Serialised(const Url& url)
{
    std::string out = url.scheme + ":";
    if (url.host) {
        out += "//";
        if (!url.username.empty() || !url.password.empty()) {
            out += url.username;
            if (!url.password.empty())
                out += ":" + url.password;
            out += "@";
        }
        out += *url.host;
        if (url.port >= 0)
            out += ":" + std::to_string(url.port);
    } else if (url.path.size() > 1 && url.path[0].empty()) {
        // Without a host, a path that starts with an empty segment would begin with "//" and read
        // back as an authority.
        out += "/.";
    }
    for (const std::string& segment : url.path)
        out += "/" + segment;
    if (url.query)
        out += "?" + *url.query;
    if (url.fragment)
        out += "#" + *url.fragment;
    return out;
}

} // namespace

// An invalid base makes the result invalid, even for an input that is complete in itself. A base
// with a scheme not handled here counts as none, so a relative input then comes out as Other.
WebAddress ReadAddress(QStringView input, QStringView base)
{
    WebAddress result;
    Url baseUrl;
    bool haveBase = false;
    if (!base.isEmpty()) {
        const Outcome b = Parse(Prepared(base), nullptr, baseUrl);
        if (b == Outcome::Invalid) {
            result.kind = WebAddress::Kind::Invalid;
            return result;
        }
        haveBase = b == Outcome::Ok;
    }
    Url url;
    switch (Parse(Prepared(input), haveBase ? &baseUrl : nullptr, url)) {
    case Outcome::Invalid:
        // Relative without a base, or to a base of another scheme, is not ours to judge.
        result.kind =
            url.scheme.empty() && !haveBase ? WebAddress::Kind::Other : WebAddress::Kind::Invalid;
        result.scheme = QString::fromLatin1(url.scheme);
        return result;
    case Outcome::Other:
        result.kind = WebAddress::Kind::Other;
        return result;
    case Outcome::Ok:
        break;
    }
    result.kind = WebAddress::Kind::Special;
    result.href = QString::fromUtf8(Serialised(url));
    result.scheme = QString::fromLatin1(url.scheme);
    result.host = QString::fromLatin1(url.host.value_or(std::string()));
    result.port = url.port;
    return result;
}

// Gives the normal form for handled schemes, nothing for invalid input, and the caller's text
// untouched, not even trimmed, for the rest.
std::optional<QString> WebAddressHref(QStringView input, QStringView base)
{
    const WebAddress address = ReadAddress(input, base);
    switch (address.kind) {
    case WebAddress::Kind::Special:
        return address.href;
    case WebAddress::Kind::Invalid:
        return std::nullopt;
    case WebAddress::Kind::Other:
        break;
    }
    return input.toString();
}

} // namespace corvana

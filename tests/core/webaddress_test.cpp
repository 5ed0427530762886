/*
 * Runs a table of addresses through WebAddressHref and compares each result with the exact text
 * expected, or expects no result at all. Each row is one AddressCase, which the parameterized test
 * receives through GetParam and which also supplies the name the test is reported under. Rows
 * without a base hold an address complete in itself; the relative ones are resolved against a
 * base.
 */
#include "platform/webaddress.h"

#include <gtest/gtest.h>

using namespace corvana;

namespace {

// One row of the table. Fields are filled by position, so their order must match the initializers
// below.
struct AddressCase
{
    // Becomes the last part of the test's name, so it must be unique and hold just letters, digits
    // and underscores.
    const char* name;
    QString input;
    // Empty when the input needs nothing to be resolved against.
    QString base;
    // UTF-8 text, compared character for character, so the case of percent digits counts too:
    // "%7e" must not come back as "%7E".
    const char* href; // nullptr: not a valid address
};

class Addresses : public ::testing::TestWithParam<AddressCase>
{
};

TEST_P(Addresses, ReadAsBrowsersReadThem)
{
    const AddressCase& c = GetParam();
    const std::optional<QString> href = WebAddressHref(c.input, c.base);
    // A wrongly refused address shows up as "(invalid)" next to the expected text. In the other
    // branch the message is built just when the check fails, which is when href holds a value to
    // dereference.
    if (c.href)
        EXPECT_EQ(href.value_or(QStringLiteral("(invalid)")), QString::fromUtf8(c.href));
    else
        EXPECT_FALSE(href) << qPrintable(*href);
}

// A relative path replaces the last segment, so "sub/a b.htm" lands in /home/u/ and "../up.htm" in
// /home/. A bare "?q" keeps bookmarks.html and adds the query.
const QString kFileBase = QStringLiteral("file:///home/u/bookmarks.html");

INSTANTIATE_TEST_SUITE_P(
    Cases, Addresses,
    ::testing::Values(
        // Percent sequences stay as written; a lone "%" stays "%".
        AddressCase{"percent_as_written",
                    QStringLiteral("http://example.com/a%20b/100%/x?q=50%25off&r=%zz#%"),
                    {},
                    "http://example.com/a%20b/100%/x?q=50%25off&r=%zz#%"},
        AddressCase{
            "unreserved_not_decoded", QStringLiteral("http://h/%7e%41"), {}, "http://h/%7e%41"},
        // The percent-encode sets of path, query, fragment and user.
        AddressCase{"path_set",
                    QStringLiteral("http://h/ \"<>`{}|^é"),
                    {},
                    "http://h/%20%22%3C%3E%60%7B%7D|^%C3%A9"},
        AddressCase{"query_set",
                    QStringLiteral("http://h/?{x}|y' \"<>`é"),
                    {},
                    "http://h/?{x}|y%27%20%22%3C%3E`%C3%A9"},
        AddressCase{"fragment_set",
                    QStringLiteral("http://h/#{x}|y' \"<>`"),
                    {},
                    "http://h/#{x}|y'%20%22%3C%3E%60"},
        AddressCase{"several_at_signs", QStringLiteral("http://a@b@c/"), {}, "http://a%40b@c/"},
        AddressCase{"user_and_password",
                    QStringLiteral("http://us er:p:w@h"),
                    {},
                    "http://us%20er:p%3Aw@h/"},
        // Slashes a browser does without.
        AddressCase{"no_slashes", QStringLiteral("http:example.com/"), {}, "http://example.com/"},
        AddressCase{"one_slash", QStringLiteral("http:/example.com/"), {}, "http://example.com/"},
        AddressCase{
            "https_no_slashes", QStringLiteral("https:example.com"), {}, "https://example.com/"},
        AddressCase{"backslashes", QStringLiteral("http:\\\\h\\a\\b"), {}, "http://h/a/b"},
        AddressCase{"tab_and_newline_dropped",
                    QStringLiteral("http://exa\tmple.com/a\nb\r"),
                    {},
                    "http://example.com/ab"},
        AddressCase{
            "blanks_and_controls_around", QStringLiteral("\x01 http://h/ \x1f"), {}, "http://h/"},
        AddressCase{
            "dot_segments", QStringLiteral("http://h/a/./b/../c/%2e%2E/d"), {}, "http://h/a/d"},
        AddressCase{"host_lower_case_and_idna",
                    QStringLiteral("http://EXAMPLE.com/"),
                    {},
                    "http://example.com/"},
        AddressCase{"idna",
                    QString::fromUtf8("http://Bücher.example/"),
                    {},
                    "http://xn--bcher-kva.example/"},
        AddressCase{"bad_punycode", QStringLiteral("http://a.xn--pokxncvks/"), {}, nullptr},
        AddressCase{"forbidden_host_point", QStringLiteral("http://a<b/"), {}, nullptr},
        AddressCase{"empty_host", QStringLiteral("http:///"), {}, nullptr},
        // IPv4 as browsers read it.
        AddressCase{
            "ipv4_hex_and_short", QStringLiteral("http://0x7f.1/"), {}, "http://127.0.0.1/"},
        AddressCase{
            "ipv4_octal", QStringLiteral("http://0300.0250.0.1"), {}, "http://192.168.0.1/"},
        AddressCase{
            "ipv4_one_number", QStringLiteral("http://4294967295"), {}, "http://255.255.255.255/"},
        AddressCase{"ipv4_too_big", QStringLiteral("http://4294967296"), {}, nullptr},
        AddressCase{"ipv4_part_too_big", QStringLiteral("http://256.256.256.256"), {}, nullptr},
        AddressCase{"ipv4_not_a_number", QStringLiteral("http://1.2.3.09"), {}, nullptr},
        AddressCase{"ipv6_compressed",
                    QStringLiteral("http://[0:0:0:0:0:0:0:1]:8080/"),
                    {},
                    "http://[::1]:8080/"},
        AddressCase{"ipv6_with_ipv4",
                    QStringLiteral("http://[::ffff:192.168.0.1]"),
                    {},
                    "http://[::ffff:c0a8:1]/"},
        AddressCase{"ipv6_bad", QStringLiteral("http://[1::2::3]/"), {}, nullptr},
        // Ports.
        AddressCase{"default_port_dropped", QStringLiteral("https://h:443/"), {}, "https://h/"},
        AddressCase{"port_kept", QStringLiteral("http://h:0081/"), {}, "http://h:81/"},
        AddressCase{"port_too_big", QStringLiteral("http://f:65536/c"), {}, nullptr},
        AddressCase{
            "port_that_would_wrap", QStringLiteral("http://f:18446744073709551697/c"), {}, nullptr},
        AddressCase{"port_not_a_number", QStringLiteral("http://f:b/c"), {}, nullptr},
        // Relative links of a bookmark file, against its own file: address.
        AddressCase{"relative_file", QStringLiteral("sub/a b.htm"), kFileBase,
                    "file:///home/u/sub/a%20b.htm"},
        AddressCase{"relative_parent", QStringLiteral("../up.htm#top"), kFileBase,
                    "file:///home/up.htm#top"},
        AddressCase{"relative_query", QStringLiteral("?q"), kFileBase,
                    "file:///home/u/bookmarks.html?q"},
        AddressCase{"relative_drive_letter", QStringLiteral("/C|/x"), kFileBase, "file:///C:/x"},
        AddressCase{"relative_other_host", QStringLiteral("//localhost/x"), kFileBase, "file:///x"},
        AddressCase{"relative_web", QStringLiteral("//example.com/x"),
                    QStringLiteral("http://a.example/b"), "http://example.com/x"},
        // Other schemes are not read here.
        AddressCase{"mailto_untouched", QStringLiteral("mailto:a b@c"), {}, "mailto:a b@c"}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace

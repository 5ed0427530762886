// Any bytes as a document: loading and the anchor scan must end, stay inside the text
// and keep the two lists parallel.
#include "extract/anchorscan.h"
#include "extract/loader.h"

#include <cstdint>
#include <cstdlib>

using namespace corvana;

namespace {

class NoDisplay final : public ProgressDisplay
{
public:
    void begin() override {}
    bool setValue(float v) override { return v >= 0 && v <= 100; }
    void setLabel(const QString&) override {}
    void refresh() override {}
    void end() override {}
};

void Check(bool ok)
{
    if (!ok)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    TextBuffer buffer;
    LoadDocument(bytes, buffer);
    Check(buffer.size() <= bytes.size());
    for (char c : buffer.bytes())
        Check(c != '\r' && c != '\n');

    NoDisplay display;
    const LinkTable table = ScanAnchors(buffer, display);
    Check(table.urls.size() == table.titles.size());
    qsizetype starts = 0;
    for (qsizetype at = 0; (at = buffer.find("<a href=", at)) >= 0; ++at)
        ++starts;
    // A start that begins an unquoted value is skipped: the next search starts after it.
    Check(table.urls.size() <= starts && (starts == 0) == table.urls.isEmpty());
    const std::string_view text = buffer.bytes();
    for (qsizetype i = 0; i < table.urls.size(); ++i) {
        for (const std::string_view item : {table.urls.bytesAt(i), table.titles.bytesAt(i)}) {
            Check(item.empty() || (item.data() >= text.data() &&
                                   item.data() + item.size() <= text.data() + text.size()));
        }
        Check(!table.titles.at(i).contains(u'<'));
        Check(!table.urls.at(i).isNull() || table.urls.bytesAt(i).empty());
    }
    return 0;
}

#pragma once

#include "extract/bookmarkstructure.h"
#include "platform/progress.h"
#include "text/textbuffer.h"
#include "text/textlist.h"

namespace corvana {

// The link table's content: entry i is (urls[i], titles[i]), both spans of the text.
struct LinkTable
{
    TextList urls;
    TextList titles;
    BookmarkStructure structure; // empty when the scan did not look for it
};

enum class ScanDepth {
    LinksOnly,     // URLs and titles
    WithStructure, // also each anchor's folder and other attributes
};

// Finds every anchor start "<a href=" (any letter case) in document order and takes its
// URL (the attribute value) and title (the text after the next ">" up to the next "<").
// Nothing is trimmed, decoded, filtered or de-duplicated; with the structure, the anchors that
// a browser would not see as links are marked, and those it sees that the scan passes by are
// noted. Shows the share of the text
// scanned once per step and leaves the display at rest.
LinkTable ScanAnchors(TextBuffer& text, ProgressDisplay& progress,
                      ScanDepth depth = ScanDepth::WithStructure);

} // namespace corvana

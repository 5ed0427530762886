#pragma once

#include "browser/browsertree.h"

namespace corvana::browser {

// The bookmarks of a store as it is now that are the ones removed from it as it was read.
struct RemovalMatch
{
    NodeSet nodes;           // in the store as it is now
    qsizetype unmatched = 0; // removed bookmarks not found with certainty, left in the store
};

// A removed bookmark is found by its id where no other node has that id, neither as read nor
// now, and its address is the same; otherwise at its own place, under folders of the same
// titles, with the same address and title, or as the one bookmark of that address and title
// in that folder. What is found neither way is left alone: better a bookmark kept than an
// unrelated one lost. A removed place may also be a folder to drop (one emptied by the
// removals): found by its id or at its own place under the same titles, it goes only when
// nothing of it stays, so that what the browser added to it meanwhile is kept; the browser's
// own top folders always stay.
RemovalMatch MatchRemoved(const BrowserBookmarks& read, const RemovedPlaces& removed,
                          const BrowserBookmarks& now);

} // namespace corvana::browser

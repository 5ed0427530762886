#pragma once

#include "browser/browsertree.h"

#include <QHash>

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

// A bookmark given a new address: its place in the set as read, and the address.
struct MovedPlace
{
    NodePlace place;
    QString url;
};
using MovedPlaces = std::vector<MovedPlace>;

// New addresses, by the node of the store as it is now that takes each.
using NewAddresses = QHash<const BrowserNode*, QString>;

// The bookmarks of the store as it is now that are the moved ones, found as MatchRemoved finds
// them, each with its new address; what is not found keeps its address.
NewAddresses MatchMoved(const BrowserBookmarks& read, const MovedPlaces& moved,
                        const BrowserBookmarks& now);

// Gives the nodes of set (as MatchMoved found them in it) their new addresses.
void GiveNewAddresses(BrowserBookmarks& set, const NewAddresses& addresses);

} // namespace corvana::browser

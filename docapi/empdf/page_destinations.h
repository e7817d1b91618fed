// What a page deletion leaves pointing at a page no longer in the tree:
// outline items, named destinations and links. An outline item whose page
// is gone keeps its title and children and goes nowhere; a named
// destination to such a page is dropped; a link to one goes nowhere.
// Destinations given by page number (another file's) are left alone.
#pragma once

#include "engine/store/store.h"

namespace empdf {

// Drops every destination of the document whose page is an object outside
// the page tree. Malformed outlines, name trees and Annots are walked as
// far as they read (each node once, bounded), never more.
void dropDestinationsOutsidePageTree(morvane::pdf::store::Store& store);

}  // namespace empdf

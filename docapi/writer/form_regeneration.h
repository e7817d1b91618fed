// Form XObjects written again: when a form that a page draws holds edited
// entries, its content is written anew into a new form XObject (the old
// one may be shared or drawn elsewhere, so it is never rewritten in
// place), registered in the page's XObject resources under a fresh "Fm"
// name that the page's Do then uses.
#pragma once

#include <string>
#include <string_view>

#include "engine/store/dictionary.h"

namespace morvane::pdf::store {
class Store;
}

namespace morvane::pdf::writer {

// A name not yet a key (with a non-null value) of the dictionary: the
// prefix and a number from 500 to 10,000,000 drawn from a Mersenne Twister
// seeded with the dictionary's size, so that the names drawn for one
// dictionary are the same every time.
std::string MakeUniqueResourceName(const store::Dictionary& dictionary, std::string_view prefix);

// A new form XObject holding content, with the old form's entries (copies
// of its arrays and dictionaries, no Length), written with FlateDecode and
// without DecodeParms (the new data are not the old encoding's), entered
// in the resources' XObject dictionary under a fresh "Fm" name, which is
// answered. Resources without an XObject dictionary are mvk::corrupt_data.
std::string CreateEditedFormXObject(store::Store& store, std::string_view content,
                                    const store::Dictionary& resources,
                                    const store::Dictionary& old_form);

}  // namespace morvane::pdf::writer

// The app's user-visible texts by key: KNString has one getter per key,
// named as the key ("IDS_OPEN_STR"), answering the text of the main
// bundle's default strings table (resources/strings/default.json, the
// bundle of the registered viewer application, else the installed
// resources). A key the table lacks answers the key itself.
//
// Texts carry placeholders their callers fill after the look-up: tokens
// between dollar signs ("$CONNECTOR_NAME$"), and for a few keys one "%@"
// (with "%%" for a percent sign). Fill them with replacingTokens and
// formatWithTokens below, never with printf: a value (a connector's or a
// file's name) is inserted as it is and never read as a format or as a
// token.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace app {

// The key's text in the user's language (the default table when there is
// none for it), cut before a NUL; the key when no table has it.
std::string localizedAppString(const char* key);

class KNString {
 public:
  KNString() = delete;
#define KN_STRING_KEY(name) \
  static std::string name() { return localizedAppString(#name); }
#include "app/strings/kn_string_keys.h"

  // Every key, in the getters' order.
  static const std::vector<std::string_view>& allKeys();
};

using Tokens = std::vector<std::pair<std::string_view, std::string_view>>;
// Each occurrence of each token ("$FILE_NAME$") replaced by its value, in
// one pass: a value is never searched for tokens.
std::string replacingTokens(std::string_view text, const Tokens& tokens);
// A text that holds tokens and one "%@": the tokens filled, then the "%@"
// filled with the argument (folivo::formatWithArgument); a percent sign in
// a token's value stays a percent sign.
std::string formatWithTokens(std::string_view format, const Tokens& tokens, std::string_view argument);

// Makes the app's table the one viewer strings ask first (at start).
void installAppStringSource();

}  // namespace app

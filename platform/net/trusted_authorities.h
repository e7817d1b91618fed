// The authorities every request trusts beside the system's, native
// (libcurl) or in a web view: every certificate of the file the setting
// kCAFileSetting names (tests' own authorities, read as the file is at each
// request), else of the file a private deployment names, installed at start
// (SetInstalledCAFile). The installed file is read once, whole, into memory:
// rewriting it later changes nothing in this run; and one that others than
// its owner could change (the file, or any folder from / down to it, a
// link's target included, writable by its group or by everyone; the sticky
// /tmp too) is refused, the reason kept for the failures it causes.
#pragma once

#include <memory>
#include <string>

namespace platform::net {

struct TrustedAuthorities {
  std::string file;  // where they were read from; empty: none
  std::string pem;   // the file's text, every certificate of it; empty: the system's alone
};

// Why others than its owner could change what the path names, in words
// ("others can write to /tmp"), or why it cannot be read; empty when the
// file and every folder on the way to it are writable by their owners only.
std::string WhyAuthorityFileIsOpen(const std::string& path);

// Why the file is not taken as an authority file, as one sentence that
// names it ("the authority file /tmp/ca.pem is not used: others can write
// to /tmp"): open to others (WhyAuthorityFileIsOpen), unreadable or
// holding no certificate; empty when it would be taken. Every place that
// tells of a refusal (the window, its stderr line, `folivo settings`) says
// this sentence.
std::string WhyAuthorityFileIsRefused(const std::string& path);

// Reads the file's authorities now and installs them for every request
// (an empty path installs none). WhyAuthorityFileIsRefused's sentence when
// the file was refused (none is installed then); empty otherwise.
std::string SetInstalledCAFile(const std::string& path);

// The authorities requests trust now: the setting's file first, else the
// installed one.
std::shared_ptr<const TrustedAuthorities> CurrentTrustedAuthorities();
// The path of their file; empty when the system's authorities alone are
// trusted.
std::string TrustedCAFile();
// Why the file named at start was refused; empty when it was not.
std::string RefusedCAFileReason();

}  // namespace platform::net

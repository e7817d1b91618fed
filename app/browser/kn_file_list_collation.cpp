#include "app/browser/kn_file_list_collation.h"

#include <unicode/alphaindex.h>
#include <unicode/coll.h>
#include <unicode/locid.h>
#include <unicode/stsearch.h>
#include <unicode/tblcoll.h>
#include <unicode/unistr.h>

namespace app {

struct KNFileListCollation::Icu {
  std::unique_ptr<icu::Collator> collator;
  std::unique_ptr<icu::AlphabeticIndex::ImmutableIndex> index;
};

namespace {

icu::UnicodeString unicode(std::string_view text) {
  return icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
}

std::string utf8(const icu::UnicodeString& text) {
  std::string out;
  return text.toUTF8String(out);
}

// The locale whose order and sections the lists take. ICU reads the C and
// POSIX locales (LANG=C.UTF-8, a container's or a service's default) as
// en_US_POSIX, whose order is the code points': every lower-case letter
// after "Z", so each such name fell into the "Z" section. Names are sorted
// and sectioned as people read them instead, by the same language without
// the variant (case folded, accents by their base letter).
std::string ReadingLocale(const std::string& locale) {
  const icu::Locale given(locale.c_str());
  if (std::string_view(given.getVariant()) != "POSIX") return locale;
  return icu::Locale(given.getLanguage(), given.getCountry()).getName();
}

}  // namespace

const KNFileListCollation& KNFileListCollation::current() {
  static const auto* collation = new KNFileListCollation(icu::Locale::getDefault().getName());
  return *collation;
}

KNFileListCollation::KNFileListCollation(const std::string& locale)
    : locale_(ReadingLocale(locale)), icu_(std::make_unique<Icu>()) {
  const icu::Locale where(locale_.c_str());
  UErrorCode status = U_ZERO_ERROR;
  icu_->collator.reset(icu::Collator::createInstance(where, status));
  if (U_FAILURE(status)) icu_->collator.reset();
  status = U_ZERO_ERROR;
  icu::AlphabeticIndex index(where, status);
  if (U_SUCCESS(status)) icu_->index.reset(index.buildImmutableIndex(status));
  if (U_FAILURE(status)) icu_->index.reset();
  if (icu_->index) {
    for (int32_t i = 0; i < icu_->index->getBucketCount(); ++i)
      titles_.push_back(utf8(icu_->index->getBucket(i)->getLabel()));
  }
}

KNFileListCollation::~KNFileListCollation() = default;

int KNFileListCollation::compare(std::string_view a, std::string_view b) const {
  if (!icu_->collator) return a.compare(b);
  UErrorCode status = U_ZERO_ERROR;
  const UCollationResult result = icu_->collator->compareUTF8(
      icu::StringPiece(a.data(), static_cast<int32_t>(a.size())),
      icu::StringPiece(b.data(), static_cast<int32_t>(b.size())), status);
  return U_FAILURE(status) ? a.compare(b) : static_cast<int>(result);
}

std::string KNFileListCollation::sortKey(std::string_view text) const {
  if (!icu_->collator) return std::string(text);
  const icu::UnicodeString u = unicode(text);
  std::string key(64, '\0');
  int32_t length = icu_->collator->getSortKey(u, reinterpret_cast<uint8_t*>(key.data()), static_cast<int32_t>(key.size()));
  if (length > static_cast<int32_t>(key.size())) {
    key.resize(static_cast<std::size_t>(length));
    length = icu_->collator->getSortKey(u, reinterpret_cast<uint8_t*>(key.data()), length);
  }
  // The key ends in a zero byte, which comparisons need not see.
  key.resize(length > 0 ? static_cast<std::size_t>(length - 1) : 0);
  return key;
}

int KNFileListCollation::sectionForName(std::string_view name) const {
  if (!icu_->index) return 0;
  UErrorCode status = U_ZERO_ERROR;
  const int32_t bucket = icu_->index->getBucketIndex(unicode(name), status);
  return U_FAILURE(status) || bucket < 0 ? 0 : bucket;
}

int KNFileListCollation::sectionForSectionIndexTitleAtIndex(int index) const {
  // One index entry a section.
  if (index < 0) return 0;
  const int count = static_cast<int>(titles_.size());
  return index < count ? index : count - 1;
}

struct KNFileListSearch::Icu {
  std::unique_ptr<icu::RuleBasedCollator> collator;
  icu::UnicodeString pattern;
  mutable std::unique_ptr<icu::StringSearch> search;
};

KNFileListSearch::KNFileListSearch(const KNFileListCollation& collation, std::string_view pattern)
    : icu_(std::make_unique<Icu>()), empty_(pattern.empty()) {
  if (empty_) return;
  icu_->pattern = unicode(pattern);
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::Collator> collator(icu::Collator::createInstance(icu::Locale(collation.locale().c_str()), status));
  if (U_SUCCESS(status)) {
    if (auto* rule_based = dynamic_cast<icu::RuleBasedCollator*>(collator.get())) {
      collator.release();
      icu_->collator.reset(rule_based);
      // Base letters only: case and accents do not count.
      icu_->collator->setStrength(icu::Collator::PRIMARY);
    }
  }
}

KNFileListSearch::~KNFileListSearch() = default;

bool KNFileListSearch::matches(std::string_view text) const {
  if (empty_) return true;
  if (text.empty()) return false;
  const icu::UnicodeString u = unicode(text);
  if (!icu_->collator) return u.indexOf(icu_->pattern) >= 0;
  UErrorCode status = U_ZERO_ERROR;
  if (!icu_->search) {
    icu_->search = std::make_unique<icu::StringSearch>(icu_->pattern, u, icu_->collator.get(), nullptr, status);
    if (U_FAILURE(status)) {
      icu_->search.reset();
      return u.indexOf(icu_->pattern) >= 0;
    }
  } else {
    icu_->search->setText(u, status);
    if (U_FAILURE(status)) return false;
  }
  status = U_ZERO_ERROR;
  const int32_t at = icu_->search->first(status);
  return U_SUCCESS(status) && at != USEARCH_DONE;
}

}  // namespace app

// PDFAuthoringPageRecord: what the paragraph editor knows of one page in one
// state of its content. The runs that capture collects per content layer
// (its AuthoringContext part), the lines and paragraphs grouped from them
// when a layer has played, and an index of the paragraphs' page boxes that
// answers which paragraph lies under a tap. A paragraph is addressed by
// (layer, paragraph index). Built once by playing the page's display list
// (authoring_consumer.h), cached per page version (authoring_cache.h), and
// afterwards only read, but for the fields of an edit in progress.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "engine/authoring/paragraph_model.h"
#include "engine/content/gstate.h"
#include "engine/document/page_id.h"
#include "engine/foundation/base/geometry.h"
#include "engine/textextract/authoring_capture.h"

namespace morvane::pdf::document {
class DocumentCaches;
class PageDisplayList;
}  // namespace morvane::pdf::document

namespace morvane::pdf::authoring {

struct ParagraphAddress {
  std::uint64_t layer = 0;
  std::uint64_t paragraph = 0;
  bool operator==(const ParagraphAddress&) const = default;
};

// The paragraph under a point, as the editor takes it.
struct ParagraphHit {
  // Its bounds on the page, and the same grown by its font boxes.
  Rectangle pageBox, extendedBox;
  // Its bounds in its own frame.
  Rectangle bounds;
  // Its runs, line by line, as indices into its layer's runs.
  std::vector<std::uint64_t> runIndices;
  std::uint64_t layer = 0;
};

// Whether an entity of this baseline angle (radians) stands upright in a
// view turned by rotation degrees: within half a degree, modulo 360.
bool MatchesRotation(double angle, double rotation);
// An entity's page box: its bounds turned by its angle, boxed.
Rectangle PageBox(const basic_layout_entity& entity);

class PDFAuthoringPageRecord : public AuthoringContext {
 public:
  // caches: for the plain graphics states' colour spaces (may be null).
  PDFAuthoringPageRecord(document::PageID page, document::DocumentCaches* caches);
  ~PDFAuthoringPageRecord();
  PDFAuthoringPageRecord(const PDFAuthoringPageRecord&) = delete;
  PDFAuthoringPageRecord& operator=(const PDFAuthoringPageRecord&) = delete;

  // Appends an empty set of runs, lines and paragraphs for the next layer.
  void StartLayer();
  // Groups the last layer's runs into lines and paragraphs, indexes its
  // editable paragraphs, and starts the next layer.
  void FinishLayer();

  std::optional<ParagraphAddress> FindParagraphAt(double x, double y, double rotation) const;
  // False on a miss, hit untouched.
  bool GetParagraphAt(double x, double y, double rotation, ParagraphHit& hit) const;
  bool PointsInSameParagraph(Point a, Point b, double rotation) const;
  // The page boxes of every editable paragraph upright in the view, in
  // layer and paragraph order.
  std::vector<Rectangle> ParagraphBoxes(double rotation) const;

  // Bytes the record holds: the pool weighs cached records by it.
  std::uint64_t MemorySize() const;

  // Creates the plain states of the playback that fills the record.
  render::GStateConsumerContextImpl<render::GState> context;
  document::PageID page;
  std::vector<std::vector<Line>> linesByLayer;
  std::vector<std::vector<Paragraph>> paragraphsByLayer;
  // Layers whose lines were too many to order (kMaxLineOrderEdges): they
  // have lines but no paragraphs.
  std::vector<std::uint64_t> unorderedLayers;
  // The entry numbers of the paragraph exported last, and while an edit is
  // open the display list and the record it holds.
  std::vector<std::uint64_t> runsUnderEdit;
  std::shared_ptr<document::PageDisplayList> heldDisplayList;
  std::shared_ptr<PDFAuthoringPageRecord> heldRecord;

 private:
  struct ParagraphIndex;
  std::unique_ptr<ParagraphIndex> index_;
};

}  // namespace morvane::pdf::authoring

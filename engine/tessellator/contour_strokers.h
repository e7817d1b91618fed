// The contour strokers that turn a stroked path, one contour at a time,
// into the outline of the stroked area (filled later with the non-zero
// rule): the dash stroker cuts a contour into dashes and hands each to the
// next stroker; the thick stroker writes both sides of a contour at half the
// width, with joins and caps; the thin stroker writes the contour itself
// (for strokes whose outline is the input path).
#pragma once

#include <cstdint>

#include "engine/tessellator/contour_list.h"
#include "engine/tessellator/offset_curves.h"
#include "engine/tessellator/stroke_job.h"

namespace BTESS {

class ContourStroker {
 public:
  virtual ~ContourStroker() = default;
  // Appends the stroke of one contour (or of its dashes); an empty contour
  // is ignored.
  virtual void stroke(const CContourList& contour, CPathBuilder& builder) = 0;
};

class ThinContourStroker final : public ContourStroker {
 public:
  void stroke(const CContourList& contour, CPathBuilder& builder) override;
};

class ThickContourStroker final : public ContourStroker {
 public:
  explicit ThickContourStroker(sStrokeJob& job);
  void stroke(const CContourList& contour, CPathBuilder& builder) override;

  // One straight segment with its caps; false (nothing drawn) for an
  // unknown cap. Coincident ends draw the dot rule.
  static bool strokeLoneLine(CPathBuilder& builder, sPoint a, sPoint b, double r, std::int32_t cap);
  // A full circle of radius r about q for round caps; nothing for others.
  static void drawDot(CPathBuilder& builder, sPoint q, double r, std::int32_t cap);

 private:
  enum class StartMode { kMoveTo, kLineTo, kNone };
  bool sidePass(const CContourList& contour, bool forward, StartMode mode, bool closing);
  void joinTo(const sOffsetPiece& piece, bool atVertex, bool closing);
  void innerJoin(const sOffsetPiece& piece, sPoint centre, bool closing);
  void miterJoin(const sOffsetPiece& piece, sPoint centre, bool closing);
  void roundJoin(sPoint centre, sPoint n);
  void drawPiece(const sOffsetPiece& piece);
  void cap(std::int32_t code);
  void joined(sPoint centre, sPoint n);

  std::int32_t startCap_, endCap_, join_;
  double miterLimit_;
  std::uint64_t count_ = 0;
  sPoint last_;    // L: the outline's current end
  sPoint centre_;  // Q: the source point L belongs to
  bool corner_ = false;
  bool skipped_ = false;
  double flatArc_ = 0;
  sOffsetSettings settings_;
  CPathBuilder* builder_ = nullptr;
};

class DashContourStroker final : public ContourStroker {
 public:
  // One stroke walks at most this many dash elements; the rest is solid.
  static constexpr std::uint64_t kMaxDashElements = 100000;

  DashContourStroker(const sStrokeJob& job, ContourStroker& next);
  void stroke(const CContourList& contour, CPathBuilder& builder) override;

  bool passThrough() const { return passThrough_; }
  double phase() const { return phase_; }

 private:
  bool gapsAtMost(double limit) const;
  double dash(std::uint64_t i) const { return dashes_[i % dashCount_]; }

  bool useInput_ = false;
  double phase_ = 0;
  std::uint64_t dashCount_ = 0;
  std::uint64_t elements_ = 0;  // the pattern's elements: an odd one runs twice
  const double* dashes_ = nullptr;  // the job's, not owned
  double walkTolerance_ = 0.0625;
  ContourStroker& next_;
  double straightGap_ = 0, curvedGap_ = 0;
  double period_ = 0;
  bool passThrough_ = true;
  std::uint64_t walked_ = 0;
  CContourList piece_;
};

}  // namespace BTESS

// Patch meshes (Coons and tensor-product) painted into a mesh canvas. A
// patch is split adaptively, by de Casteljau halving along u or v, until
// each piece is flat and its colour close enough to bilinear; a flat piece
// is painted as two Gouraud triangles whose corner values are the patch's
// bilinear colours at the piece's corners. Corners on a straight edge that
// a coarser neighbour painted whole are moved onto that edge's chord, so
// neighbouring pieces leave no crack. A patch that folds over itself is
// painted again with a depth buffer: inside one patch the larger v shows.
// Later patches paint over earlier ones.
#pragma once

#include <cstdint>

#include "engine/colour/shade_painters.h"

namespace mvk {
class transient_heap;
}

namespace morvane::pdf::render::shade_detail {

// A tensor-product patch in device space: its 4 × 4 control points p[i][j]
// (i along u, j along v) and the values at its corners (u, v) = (0, 0),
// (0, 1), (1, 1), (1, 0).
struct Patch {
  double x[4][4], y[4][4];
  double c[4][pdfssdetail::kMostShadeValues];
};

// The tensor patch of a Coons patch: q0 ... q11 in stream order become the
// boundary, the four interior points follow from it.
void CoonsToTensor(const double qx[12], const double qy[12], Patch& p);

// Halvings along one direction after which a piece is painted whatever
// its shape: a patch spanning 1e300 pixels ends too.
inline constexpr int kMostPatchSplits = 24;

class PatchPainter {
 public:
  // k values a corner; ranges[i] is the width of value i's range, against
  // which the colour variation is measured.
  PatchPainter(GouraudPolygonSampler& canvas, std::uint64_t k, const double* ranges);

  // Paints one patch; a patch with a non-finite point is skipped.
  void Paint(const Patch& patch);
  // The canvas has used its budget, or the pieces theirs: pieces made
  // (painted, split or culled) over all patches, since a hostile patch
  // culled piece by piece can split at length and paint nothing.
  bool Spent() const { return canvas_.Spent() || pieces_ > piece_limit_; }

 private:
  struct Piece;

  Piece* MakeWhole();
  void Classify(Piece& piece) const;
  bool TestCurve(Piece& piece, int curve, std::uint8_t wanted) const;
  void TestFlat(Piece& piece) const;
  int Orientation(const Piece& piece, int corner) const;
  int Decide(Piece& piece);
  Piece* Half(const Piece& piece, bool across_u, bool upper);
  void PaintPiece(Piece& piece);
  void PaintFlat(const Piece& piece);
  void AvoidCrack(const Piece& piece, int corner, double& x, double& y) const;
  mvk::int_rectangle DepthArea(const Patch& patch) const;

  GouraudPolygonSampler& canvas_;
  mvk::transient_heap& heap_;
  std::uint64_t k_;
  double ranges_[pdfssdetail::kMostShadeValues];
  const Patch* patch_ = nullptr;
  // Boundary [0] and interior [1] curves: extent under which a curve is
  // small, tolerance of straightness, tolerance of even spacing.
  double small_[2] = {}, straight_[2] = {}, spacing_[2] = {};
  int orientation_ = 0;
  bool fold_ = false;
  bool depth_pass_ = false;
  std::uint64_t pieces_ = 0;
  std::uint64_t piece_limit_ = 0;
};

}  // namespace morvane::pdf::render::shade_detail

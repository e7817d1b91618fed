// The geometry of a thick stroke's sides: the offset walker, which turns one
// contour entry into offset pieces (a line for a line entry; for a cubic,
// cubics fitted to the true offset curve within the tolerance, halving the
// parameter range until each piece fits), and the arc builder, which
// approximates a circular arc of up to a full turn by at most four cubics.
#pragma once

#include <cstdint>

#include "engine/tessellator/contour_list.h"
#include "engine/tessellator/round_arc_factors.h"

namespace BTESS {

struct sStrokeJob;

struct sOffsetSettings {
  double hw = 0;   // half width
  double hw2 = 0;  // its square
  double tolerance = 0;
  std::uint64_t samples = 6;
  double minLength = 0;
  bool dashed = false;

  static void init(sOffsetSettings& settings, sStrokeJob& job);
};

// One offset piece: straight (q0 to q3) or a cubic.
struct sOffsetPiece {
  sPoint q0, c1, c2, q3;
  bool curved = false;
  double ta = 0, tb = 0;        // its parameter range on the entry
  sPoint curveStart, curveEnd;  // the centre line at both ends
};

class COffsetWalker {
 public:
  // A walk gives up after this many steps.
  static constexpr int kMaxSteps = 1 << 14;

  void init(const sOffsetSettings& settings, const sContourEntry& entry, bool reverse);
  // The next piece; false when the walk is over. result() says whether a
  // piece was produced (1) or a stretch was passed over (0).
  bool step();
  int result() const { return result_; }
  // The piece, in the entry's coordinates (the centre added back).
  sOffsetPiece piece() const;

 private:
  struct Sample {
    sPoint offset;
  };
  bool tangentAt(double t, sPoint chord, sPoint& out) const;
  bool normalAt(double t, sPoint chord, sPoint& out) const;
  sPoint curveAt(double t) const;
  bool fit(double a, double b);
  void cubicPiece();

  const sOffsetSettings* settings_ = nullptr;
  bool reverse_ = false;
  bool cubic_ = false;
  sPoint p_[4];
  sPoint centre_;
  double t0_ = 0, t1_ = 0, t_ = 0;
  double derivativeBound_ = 0;
  sCubicBasis basis_;
  int steps_ = 0;
  int result_ = 0;
  sOffsetPiece piece_;
};

struct sArc {
  sPoint centre;
  double radius = 0;
  int count = 0;
  sPoint points[12];  // per piece: first control, second control, end
};

// The arc from U to V (turning in the sense of negative cross product) of
// the given radius about the midpoint of A and B; A and B are the
// reference centres of the first piece's start and the last piece's end.
void buildArc(sArc& arc, sPoint a, sPoint u, sPoint b, sPoint v, double radius);

// The handle factor for an arc piece whose end radii have cosine c.
double arcFactorForCosine(double c);

}  // namespace BTESS

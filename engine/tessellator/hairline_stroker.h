// Strokes at most one device pixel wide are not outlined and filled: the
// hairline stroker turns each subpath straight into a strip of
// quadrilaterals of constant device half-width, with simple joins and
// optional square end extensions. With thin-line attributes every
// cross-section carries a centre vertex too, and each vertex an attribute
// the shader derives coverage from. All work is in device space.
#pragma once

#include <cstdint>

#include "engine/tessellator/tess_types.h"
#include "engine/tessellator/typed_matrix.h"

class Tessellator;

namespace BTESS {

struct sTessRequest;

class CHairlineStroker {
 public:
  explicit CHairlineStroker(Tessellator& context) : context_(context) {}

  // Draws the path (points mapped by the matrix) at the device width.
  void run(const sTypedMatrix& matrix, std::uint64_t count, const sPoint* points,
           const std::uint32_t* ops, std::int32_t startCap, const sTessRequest& request,
           double deviceWidth);

  double halfWidth() const { return h_; }

 private:
  struct Section {
    std::uint64_t left, right, middle;
  };
  sPoint map(const sTypedMatrix& m, sPoint p) const;
  sPoint snap(sPoint p) const;
  bool samePixel(sPoint a, sPoint b) const;
  void lineTo(sPoint q, bool capped);
  void segment(sPoint q);
  void finish();
  Section emit(sPoint l, sPoint r, sPoint m);
  std::uint64_t emitExtra(sPoint e);
  void joinPlain(const Section& next);
  void triangle(std::uint64_t a, std::uint64_t b, std::uint64_t c);

  Tessellator& context_;
  bool capFlag_ = false;
  bool started_ = false;
  bool previousDegenerate_ = false;
  bool attributes_ = false;
  bool snapping_ = false;
  double h_ = 0, w_ = 0;
  double tolerance_ = 1;
  double screenWidth_ = 0, screenHeight_ = 0;
  sPoint startDir_{1, 0}, dir_{1, 0};
  sPoint lastLeft_, lastRight_;
  sPoint current_, start_;
  Section first_{}, previous_{};
};

}  // namespace BTESS

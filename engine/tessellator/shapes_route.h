// The shapes fill route, the fill engine that never declines: the path is
// flattened into a polygon, the scanline sweep cuts its filled region into
// y-monotone pieces (a left and a right chain of points on the 1/32 grid,
// both in increasing y), and each piece is triangulated; unless the request
// asks for exact geometry, each piece is first pushed outward by a fringe
// of 0.45 device units so that it covers every pixel its edges touch.
#pragma once

#include <cstdint>
#include <deque>
#include <vector>

#include "engine/tessellator/block_arena.h"
#include "engine/tessellator/sweep.h"
#include "engine/tessellator/tessellator.h"

class ShapesTessellator;

// Receives one offset chain of a piece.
template <class Point, class Owner>
class CFilterSink;

template <>
class CFilterSink<BTESS::TessShapesPoint, ShapesTessellator> final
    : public ISink<BTESS::TessShapesPoint> {
 public:
  CFilterSink(ShapesTessellator& owner, std::vector<BTESS::TessShapesPoint>& output)
      : owner_(owner), output_(output) {}
  void beginFirst(std::uint64_t expected) override;
  void endFirst(std::vector<BTESS::TessShapesPoint>& points) override { output_.swap(points); }
  void beginSecond(std::uint64_t expected) override { beginFirst(expected); }
  void endSecond(std::vector<BTESS::TessShapesPoint>& points) override { output_.swap(points); }
  void addPoint(double x, double y) override;
  void addPointAlways(double x, double y) override;
  void replaceLast(double x, double y) override;
  bool isAtOrBelowLast(double x, double y) override;

 private:
  ShapesTessellator& owner_;
  std::vector<BTESS::TessShapesPoint>& output_;
};

class ShapesTessellator {
 public:
  // The fringe of a spread piece, device units.
  static constexpr double kFringe = 0.45;
  // The sweep's grid.
  static constexpr double kStep = 1.0 / 32;
  // At most this many points are reserved per chain up front; chains grow
  // on demand past it.
  static constexpr std::uint64_t kMaxSizeHint = 256;
  // The work of one fill (sweep crossings and swaps, output vertices),
  // from the engine's default reclaim threshold at 32 bytes a unit.
  static constexpr std::uint64_t kWorkBudget = (256ull << 20) / 32;

  explicit ShapesTessellator(Tessellator& context);

  void fill(const BTESS::sTypedMatrix& matrix, std::uint64_t count, const BTESS::sPoint* points,
            const std::uint32_t* ops, const BTESS::sTessRequest& request);
  // Keeps the scratch arena to a few blocks between batches.
  void trim() { arena_.trim(8000); }

  std::uint64_t newVertex(double x, double y);

  struct Piece {
    Piece* link = nullptr;
    std::vector<BTESS::TessShapesPoint> left, right, scratch;
  };

 private:
  static void* newPieceCallback(void* data);
  static void addLeftCallback(void* data, void* piece, const BTESS::sSweepEdge* edge, double y);
  static void addRightCallback(void* data, void* piece, const BTESS::sSweepEdge* edge, double y);
  static void closePieceCallback(void* data, void* piece);

  void addChainPoint(std::vector<BTESS::TessShapesPoint>& chain, const BTESS::sSweepEdge* edge,
                     double y);
  void closePiece(Piece& piece);
  void spreadPiece(Piece& piece);
  void offsetChain(const std::vector<BTESS::TessShapesPoint>& chain, bool left,
                   const BTESS::sPoint& outerFirst, const BTESS::sPoint& outerLast,
                   ISink<BTESS::TessShapesPoint>& sink);
  void triangulate(Piece& piece);
  void emitTriangle(const BTESS::TessShapesPoint& p, const BTESS::TessShapesPoint& q,
                    const BTESS::TessShapesPoint& s);

  Tessellator& context_;
  std::uint64_t sizeHint_ = 0;
  std::vector<const BTESS::TessShapesPoint*> pointStack_;
  std::vector<double> slopeStack_;
  Piece* freePieces_ = nullptr;
  std::deque<Piece> pieces_;
  BTESS::CArena arena_{4000};
  bool spread_ = false;
  std::uint64_t mark_ = 0;
  BTESS::sSweepBudget budget_;
};

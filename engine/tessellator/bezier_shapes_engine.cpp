#include "engine/tessellator/bezier_shapes_engine.h"

namespace BTESS {

namespace {

// Accepts the path; the sweep that fills it is not built yet.
class ShapesIntake final : public ICubicSink_T<double> {
 public:
  bool moveTo(double, double) override { return true; }
  bool lineTo(double, double) override { return true; }
  bool quadTo(double, double, double, double) override { return true; }
  bool closePath() override { return true; }
  bool cubicTo(double, double, double, double, double, double) override { return true; }
};

}  // namespace

CBezierShapesEngine::CBezierShapesEngine(const sEngineOptions& options) : options_(options) {}
CBezierShapesEngine::~CBezierShapesEngine() = default;

void CBezierShapesEngine::fillShape(CubicSource& source, TriangleSink&, int,
                                    const sEngineOptions& options) {
  options_ = options;
  ShapesIntake intake;
  if (!source.play(intake))
    throwTessException(kTessErrorPlayingPath, "error playing path into sink",
                       "beztessellator/sources/CBezierShapesEngine", 49);
  // Until the sweep lands every general run fails here, and the route that
  // called it fills the path through its plain fallback.
  throwTessException(kTessErrorPlayingPath, "error playing path into sink",
                     "beztessellator/sources/CBezierShapesEngine", 49);
}

}  // namespace BTESS

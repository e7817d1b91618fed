/*
 * Checks which row of the blitter table serves each pairing of source and destination planes, and
 * that the bytes a row writes equal those of the generic copy. The comparing tests run a blit
 * twice over identically filled destinations, the second time with a GenericInstancesOnly object
 * alive, and compare whole buffers, so a stray write shows as well as a wrong pixel. Other tests
 * check literal bytes, the switch between segment blitters inside a row, and how a region narrows
 * or splits the runs asked of a painter. Painters and walkers are made on the fixture's heap, but
 * the planes they read belong to the tests' local pictures and constants, which have to outlive
 * the blit.
 */
#include "engine/raster/blitter.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "engine/raster/painter_test_support.h"
#include "engine/raster/raster.h"

namespace morvane::imaging_model {
namespace {

using namespace test_support;

// GoogleTest constructs the fixture anew for each test, so no test sees heap allocations left by
// another.
class Blitters : public ::testing::Test {
 protected:
  // Passes on the picture's shape, alpha and colour planes in that order. A plane the layout lacks
  // is null, which the painter treats as absent. The picture has to outlive the painter.
  RasterPainter* Painter(const Picture& p) {
    return PainterOf(heap, context, p.planes[0], p.planes[1], p.planes[2]);
  }

  MorvaneContext& context = GetMorvaneContext();
  mvk::transient_heap heap{65536, 16384};
};

// Destination layouts of the table.
enum class Destination { kBGRA, kOneByteShape, kOneByteAlpha, kShapeAlphaRGB, kBGRAS };

// Lets the case tables name a destination by its role while Picture is built from a Layout.
Layout LayoutOf(Destination d) {
  switch (d) {
    case Destination::kBGRA: return Layout::kStandard;
    case Destination::kOneByteShape: return Layout::kMask;
    case Destination::kOneByteAlpha: return Layout::kAlphaMask;
    case Destination::kShapeAlphaRGB: return Layout::kShapeAlphaRGB;
    case Destination::kBGRAS: return Layout::kBGRAS;
  }
  // Each enumerator returns inside the switch, so only a value outside the enumeration gets here.
  return Layout::kStandard;
}

// A one-byte plane's samples as a grey colour plane (one channel, channel
// step -1, as the engine's colour planes step).
struct GreyPlane {
  // Copies the descriptor and then overrides its channel count and step, so the original plane
  // keeps its own. The samples are shared, not copied: view.data is the pointer the plane holds at
  // this moment, so a plane whose data moves later leaves this view behind.
  explicit GreyPlane(const PlaneView& plane) : descriptor(*plane.descriptor) {
    descriptor.channelCount = 1;
    descriptor.channelStep = -1;
    view = {plane.origin, &descriptor, plane.data, 0};
  }
  // The view points at this object's own descriptor. A copied view would still point at the
  // descriptor of the object it was copied from, so copying is ruled out.
  GreyPlane(const GreyPlane&) = delete;
  GreyPlane& operator=(const GreyPlane&) = delete;

  PlaneDescriptor descriptor;
  PlaneView view;
};

// A source's planes (null: none), the destination, and the blitter table row
// that must serve them.
struct BlitCase {
  // The planes are borrowed pointers, so the pictures and constants behind them have to stay alive
  // while the cases are run.
  Destination destination;
  const PlaneView* shape;
  const PlaneView* alpha;
  const PlaneView* colour;
  int row;
};

// Each row of the blitter table for a source of its layout, and each row
// writes exactly the bytes the generic copy writes.
TEST_F(Blitters, EachLayoutGetsItsRow) {
  // The sample plane reads 99, a value that is neither 0 nor 255, and the colour is blue 10, green
  // 20, red 30.
  ConstantPlanes constant(context, 99, 10, 20, 30);
  // One generator feeds the pictures in turn, so they hold different bytes and a source read from
  // the wrong picture would show.
  std::mt19937 random(1);
  // 32 pixels by 3 rows, starting at a negative x and a y other than 0, so an address computed
  // without the plane's origin would miss.
  const mvk::int_rectangle area{-3, 4, 29, 7};
  const Picture standard(Layout::kStandard, area, random);
  const Picture rgb(Layout::kRGB, area, random);
  const Picture planar(Layout::kPlanarRGB, area, random);
  const Picture bgrx(Layout::kOpaqueBGRX, area, random);
  const Picture mask(Layout::kMask, area, random);
  const Picture alphaMask(Layout::kAlphaMask, area, random);
  const Picture everything(Layout::kShapeAlphaRGB, area, random);
  const Picture shaped(Layout::kBGRAS, area, random);
  // A grey colour plane read as alpha: one channel, stepping backwards.
  const GreyPlane grey(*alphaMask.planes[1]);
  // Rows 1 to 16 each appear at least once. The entries that expect the generic row sit close to a
  // fast one: a zero shape with an absent alpha, for example, differs from row 6 only in that the
  // alpha then reads 255.
  const BlitCase cases[] = {
      {Destination::kBGRA, nullptr, nullptr, &constant.colour, 1},
      {Destination::kBGRA, &constant.one, &constant.one, planar.planes[2], 2},
      {Destination::kBGRA, nullptr, nullptr, rgb.planes[2], 3},
      {Destination::kBGRA, nullptr, nullptr, bgrx.planes[2], 4},
      {Destination::kBGRA, mask.planes[0], standard.planes[1], standard.planes[2], 5},
      {Destination::kBGRA, &constant.zero, &constant.zero, bgrx.planes[2], 6},
      {Destination::kBGRA, &constant.zero, &constant.zero, &constant.colour, 7},
      {Destination::kOneByteShape, mask.planes[0], nullptr, nullptr, 8},
      {Destination::kOneByteShape, &constant.zero, standard.planes[1], nullptr, 9},
      {Destination::kOneByteShape, &constant.one, nullptr, nullptr, 10},
      // An absent shape reads 255: row 10, not row 9.
      {Destination::kOneByteShape, nullptr, nullptr, nullptr, 10},
      {Destination::kOneByteAlpha, nullptr, alphaMask.planes[1], nullptr, 11},
      {Destination::kOneByteAlpha, &constant.one, &grey.view, nullptr, 11},
      {Destination::kOneByteAlpha, &constant.zero, &constant.zero, &constant.zero, 12},
      {Destination::kOneByteAlpha, &constant.one, &constant.one, nullptr, 13},
      {Destination::kOneByteAlpha, nullptr, nullptr, nullptr, 13},
      {Destination::kBGRA, &constant.zero, &constant.zero, &constant.zero, 14},
      {Destination::kBGRAS, shaped.planes[0], shaped.planes[1], shaped.planes[2], 15},
      {Destination::kBGRAS, &constant.zero, &constant.zero, standard.planes[2], 16},
      {Destination::kBGRAS, &constant.zero, &constant.zero, bgrx.planes[2], 16},
      {Destination::kBGRAS, nullptr, shaped.planes[1], shaped.planes[2], kGenericBlitterRow},
      // Absent alpha planes read 255: no fast path for a zero alpha.
      {Destination::kBGRA, nullptr, nullptr, &constant.colour, 1},
      {Destination::kBGRA, &constant.zero, nullptr, bgrx.planes[2], kGenericBlitterRow},
      {Destination::kBGRA, &constant.zero, &constant.sample, &constant.colour, kGenericBlitterRow},
      {Destination::kBGRA, nullptr, everything.planes[1], everything.planes[2], kGenericBlitterRow},
      {Destination::kOneByteShape, &constant.sample, nullptr, nullptr, kGenericBlitterRow},
      {Destination::kOneByteAlpha, &constant.sample, alphaMask.planes[1], nullptr,
       kGenericBlitterRow},
      {Destination::kShapeAlphaRGB, nullptr, standard.planes[1], standard.planes[2],
       kGenericBlitterRow},
      {Destination::kShapeAlphaRGB, mask.planes[0], nullptr, nullptr, kGenericBlitterRow},
  };
  for (const BlitCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "row " << c.row << " destination "
                                    << static_cast<int>(c.destination));
    std::vector<std::uint8_t> written[2];
    // The first pass uses the table's choice and the second the generic copy, and the flag doubles
    // as the index into written.
    for (bool generic : {false, true}) {
      // The restriction lasts as long as this object, so it has to exist before the painter and
      // blitters are made and ends with the pass.
      std::optional<GenericInstancesOnly> only;
      if (generic) only.emplace();
      // The same seed in both passes gives both destinations the same starting bytes. Bytes that
      // neither copy touches then compare equal, and the final comparison can cover the whole
      // buffer.
      std::mt19937 fill(7);
      Picture destination(LayoutOf(c.destination), area, fill);
      mvk::transient_heap::mark mark(heap);
      RasterPainter* source = PainterOf(heap, context, c.shape, c.alpha, c.colour);
      {
        // This walker set and blitter serve only to read the chosen row; the blit below builds its
        // own.
        mvk::transient_heap::mark inspection(heap);
        BlitWalkerSet* set =
            MakeBlitWalkerSet(heap, context, destination.planes, nullptr, *source);
        Blitter* blitter = MakeBlitter(heap, context, area, *set, *source);
        // The source has a single triple and so a single segment blitter. The assertion also
        // guards the index 0 used next.
        ASSERT_EQ(blitter->segments().size(), 1u);
        EXPECT_EQ(blitter->segments()[0]->row(), generic ? kGenericBlitterRow : c.row);
      }
      // The blit takes the area by reference and may narrow it, so it gets a copy of the constant
      // one.
      mvk::int_rectangle blitArea = area;
      BlitPainterIntoPlanes(heap, context, blitArea, destination.planes, nullptr, *source);
      written[generic] = destination.bytes;
    }
    EXPECT_EQ(written[0], written[1]);
  }
}

// Moves a picture's samples k bytes further into its buffer, its views with
// them, so that pixels start at any alignment.
void ShiftPicture(Picture& p, std::size_t k) {
  // The offsets are taken before the insertion, because inserting may reallocate the vector and
  // leave the old data pointers dangling.
  std::ptrdiff_t offsets[3] = {};
  for (int i = 0; i < 3; ++i)
    if (p.planes[i]) offsets[i] = p.views[i].data - p.bytes.data();
  // The pad becomes part of bytes, so a write just before the first pixel shows when buffers are
  // compared. Afterwards bytes[i] is no longer sample i. With k = 2, a plane that began at offset
  // 3 begins at offset 5.
  p.bytes.insert(p.bytes.begin(), k, 0xA5);
  for (int i = 0; i < 3; ++i)
    if (p.planes[i]) p.views[i].data = p.bytes.data() + offsets[i] + k;
}

// The whole-run copies and fills write, byte for byte, what the generic
// copy writes, and nothing outside the run: every row's source over runs
// of many widths and first columns, destination and source at every byte
// alignment, constant colours whose bytes agree or differ.
TEST_F(Blitters, WholeRunCopiesEqualTheGenericCopy) {
  // 145 pixels by 2 rows, wider than any run tested, so each run leaves bytes around it that have
  // to stay as they were.
  const mvk::int_rectangle bounds{-5, 3, 140, 5};
  struct Colour {
    std::uint8_t b, g, r;
  };
  // With alpha 255 white makes all four bytes of a pixel agree, and with alpha 0 black does. The
  // last colour differs from a repeated byte in one channel only.
  const Colour colours[] = {{10, 20, 30}, {255, 255, 255}, {0, 0, 0}, {7, 7, 8}};
  const std::int32_t firsts[] = {-5, -2, 0, 3};
  // Width 0 gives an empty area. The others lie on and around powers of two, where a copy working
  // in blocks changes to its remainder. The furthest end is 3 + 137 = 140, exactly bounds.x1.
  const std::int32_t widths[] = {0, 1, 2, 3, 4, 5, 7, 8, 15, 16, 17, 31, 33, 100, 137};
  for (const Colour& colour : colours) {
    ConstantPlanes constant(context, 128, colour.b, colour.g, colour.r);
    for (std::size_t align = 0; align < 4; ++align) {
      std::mt19937 random(static_cast<std::uint32_t>(11 + align));
      Picture standard(Layout::kStandard, bounds, random);
      Picture rgb(Layout::kRGB, bounds, random);
      Picture bgrx(Layout::kOpaqueBGRX, bounds, random);
      Picture mask(Layout::kMask, bounds, random);
      Picture alphaMask(Layout::kAlphaMask, bounds, random);
      // The sources move by 0, 3, 2, 1 bytes while the destination moves by 0, 1, 2, 3, so each
      // side takes every alignment, and the two both agree and differ.
      for (Picture* p : {&standard, &rgb, &bgrx, &mask, &alphaMask})
        ShiftPicture(*p, (align * 3) % 4);
      // Made after the shift, because it keeps the plane's data pointer as it is now; made earlier
      // it would point into the buffer from before the insertion.
      const GreyPlane grey(*mask.planes[0]);
      // Absent planes and constant-one planes both stand for 255 here: row 4 is reached with an
      // explicit opaque alpha, row 3 with none.
      const BlitCase cases[] = {
          {Destination::kBGRA, nullptr, nullptr, &constant.colour, 1},
          {Destination::kBGRA, nullptr, nullptr, rgb.planes[2], 3},
          {Destination::kBGRA, nullptr, &constant.one, bgrx.planes[2], 4},
          {Destination::kBGRA, nullptr, standard.planes[1], standard.planes[2], 5},
          {Destination::kBGRA, &constant.zero, &constant.zero, bgrx.planes[2], 6},
          {Destination::kBGRA, &constant.zero, &constant.zero, &constant.colour, 7},
          // A constant alpha between 0 and 255 has no fast path.
          {Destination::kBGRA, nullptr, &constant.sample, &constant.colour, kGenericBlitterRow},
          {Destination::kOneByteShape, mask.planes[0], nullptr, nullptr, 8},
          {Destination::kOneByteShape, &constant.zero, nullptr, nullptr, 9},
          {Destination::kOneByteShape, &constant.one, nullptr, nullptr, 10},
          {Destination::kOneByteAlpha, nullptr, alphaMask.planes[1], nullptr, 11},
          {Destination::kOneByteAlpha, nullptr, &grey.view, nullptr, 11},
          {Destination::kOneByteAlpha, nullptr, &constant.zero, nullptr, 12},
          {Destination::kOneByteAlpha, &constant.zero, nullptr, nullptr, 13},
      };
      for (const BlitCase& c : cases) {
        for (std::int32_t first : firsts) {
          for (std::int32_t width : widths) {
            const mvk::int_rectangle area{first, bounds.y0, std::min(first + width, bounds.x1),
                                          bounds.y1};
            SCOPED_TRACE(testing::Message()
                         << "row " << c.row << " align " << align << " first " << first << " width "
                         << width << " colour " << int(colour.b));
            std::vector<std::uint8_t> written[2];
            for (bool generic : {false, true}) {
              std::optional<GenericInstancesOnly> only;
              if (generic) only.emplace();
              std::mt19937 fill(5);
              Picture destination(LayoutOf(c.destination), bounds, fill);
              // Shifted after the seeded fill, so both passes have the same pad and the same
              // pixels.
              ShiftPicture(destination, align);
              // The loops make 26880 passes (4 colours, 4 alignments, 14 cases, 4 first columns,
              // 15 widths, 2 modes), so what each pass allocates has to be given back at its end.
              mvk::transient_heap::mark mark(heap);
              RasterPainter* source = PainterOf(heap, context, c.shape, c.alpha, c.colour);
              const WalkerTriple triple = TripleOf(heap, destination.planes[0],
                                                   destination.planes[1], destination.planes[2]);
              // Asks for the segment blitter directly from the two triples, without a walker set;
              // the source has only the one triple.
              ASSERT_EQ(MakeSegmentBlitter(heap, context, triple, source->triples()[0])->row(),
                        generic ? kGenericBlitterRow : c.row);
              mvk::int_rectangle blitArea = area;
              BlitPainterIntoPlanes(heap, context, blitArea, destination.planes, nullptr, *source);
              written[generic] = destination.bytes;
            }
            // An assertion rather than an expectation, so the first mismatch ends the test instead
            // of being repeated for thousands of combinations.
            ASSERT_EQ(written[0], written[1]);
          }
        }
      }
    }
  }
}

// Checks literal bytes, so it would also catch a mistake that the fast and the generic copy share.
TEST_F(Blitters, OpaqueConstantColourIntoBGRA) {
  ConstantPlanes constant(context, 0, 10, 20, 30);
  std::mt19937 random(2);
  const mvk::int_rectangle area{0, 0, 3, 2};
  Picture destination(Layout::kStandard, area, random);
  RasterPainter* source = PainterOf(heap, context, nullptr, &constant.one, &constant.colour);
  mvk::int_rectangle blitArea = area;
  BlitPainterIntoPlanes(heap, context, blitArea, destination.planes, nullptr, *source);
  // Rows are packed without padding, so pixel i takes bytes 4i to 4i + 3; pixel 4, the middle one
  // of the second row, takes bytes 16 to 19.
  for (int i = 0; i < 6; ++i)
    EXPECT_EQ(std::vector<std::uint8_t>(destination.bytes.begin() + 4 * i,
                                        destination.bytes.begin() + 4 * i + 4),
              (std::vector<std::uint8_t>{10, 20, 30, 255}));
}

// Here the source painter is built from the very planes it is blitted into, which selects row 0,
// the one row the case tables above leave out.
TEST_F(Blitters, ASourceOverTheDestinationsOwnViewsWritesNothing) {
  std::mt19937 random(3);
  const mvk::int_rectangle area{0, 0, 5, 3};
  Picture destination(Layout::kStandard, area, random);
  RasterPainter* source = Painter(destination);
  BlitWalkerSet* set = MakeBlitWalkerSet(heap, context, destination.planes, nullptr, *source);
  Blitter* blitter = MakeBlitter(heap, context, area, *set, *source);
  EXPECT_EQ(blitter->segments()[0]->row(), 0);
  // Not even over the same memory viewed another way: only the address counts.
  Picture other(Layout::kStandard, area, random);
  // A separate picture of the same layout gets row 5, so it is sharing the destination's planes
  // that selects row 0, not having an equal layout.
  EXPECT_EQ(MakeSegmentBlitter(heap, context, set->destination, Painter(other)->triples()[0])->row(),
            5);
}

// A painter of three triples for one destination: each triple has its own
// segment blitter, and the painter's segment kind picks one run by run.
TEST_F(Blitters, TheSegmentKindChoosesTheSegmentBlitter) {
  std::mt19937 random(4);
  const mvk::int_rectangle area{0, 0, 12, 2};
  const Picture mask(Layout::kMask, area, random);
  ConstantPlanes constant(context, 0, 0, 0, 0);
  ScriptedPainter coverage({TripleOf(heap, &constant.zero, nullptr, nullptr),
                            TripleOf(heap, &constant.one, nullptr, nullptr),
                            TripleOf(heap, mask.planes[0], nullptr, nullptr)},
                           [](std::int32_t y) {
                             // Each pair is a run's exclusive end and the index of its triple. Row
                             // 0 is zero up to 2, mask up to 5, one up to 9 and mask up to 12; in
                             // row 1 the first run ends at 3.
                             return std::vector<std::pair<std::int32_t, std::uint64_t>>{
                                 {2 + y, 0}, {5, 2}, {9, 1}, {12, 2}};
                           });
  Picture destination(Layout::kMask, area, random);
  mvk::int_rectangle blitArea = area;
  BlitPainterIntoPlanes(heap, context, blitArea, destination.planes, nullptr, coverage);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 12; ++x) {
      const int i = y * 12 + x;
      // Follows the script above run by run. The mask shares the destination's area and layout, so
      // the same index i serves both.
      const std::uint8_t expected = x < 2 + y ? 0 : x < 5 ? mask.bytes[i] : x < 9 ? 255 : mask.bytes[i];
      EXPECT_EQ(destination.bytes[i], expected) << x << "," << y;
    }
  // Four runs in each of two rows, so no run is asked for twice or split.
  EXPECT_EQ(coverage.asked_runs, 8);
  // The painter must not be left holding the walker set that was made for the finished blit.
  EXPECT_EQ(coverage.walkerSet, nullptr);
}

// A row painter that records the rows and runs it is asked for.
class RecordingPainter : public RasterPainter {
 public:
  // SetPlanes receives the address of the member copy, not of the argument, so the caller's triple
  // may go away, but the painter must stay where it was built.
  explicit RecordingPainter(const WalkerTriple& triple) : triple_(triple) {
    SetPlanes(1, &triple_, kUnboundedRect, 0);
  }
  void SetYImpl(std::int32_t y) override { calls.push_back("y" + std::to_string(y)); }
  void IncrementYImpl() override { calls.push_back("+"); }
  // Returning the limit accepts the whole stretch as one run, so each recorded entry is exactly
  // one stretch the blit asked for.
  std::int32_t SetXImpl(std::int32_t x, std::int32_t limit) override {
    calls.push_back(std::to_string(x) + "-" + std::to_string(limit));
    return limit;
  }
  // Row starts, row steps and runs share one list, so the order between them is checked too.
  std::vector<std::string> calls;

 private:
  WalkerTriple triple_;
};

TEST_F(Blitters, RegionsNarrowTheAreaOrSkipRuns) {
  ConstantPlanes constant(context, 0, 0, 0, 0);
  std::mt19937 random(5);
  const mvk::int_rectangle area{0, 0, 10, 3};
  Picture destination(Layout::kMask, area, random);
  const WalkerTriple one = TripleOf(heap, &constant.one, nullptr, nullptr);

  // A one-row area: the row, then one step to the next.
  {
    RecordingPainter painter(one);
    mvk::int_rectangle row{2, 1, 6, 2};
    // The step to the next row comes after the last row as well, so a painter has to bear being
    // moved one row past the area.
    BlitPainterIntoPlanes(heap, context, row, destination.planes, nullptr, painter);
    EXPECT_EQ(painter.calls, (std::vector<std::string>{"y1", "2-6", "+"}));
  }
  // A rectangular region narrows the area instead of being walked.
  {
    RecordingPainter painter(one);
    ScanlineRegion* rect = MakeScanlineRegion(heap, context, heap, {3, 1, 20, 2});
    mvk::int_rectangle narrowed = area;
    BlitPainterIntoPlanes(heap, context, narrowed, destination.planes, rect, painter);
    // The narrowing is written back to the caller's rectangle: x from 3 to 20 cut by 0 to 10 gives
    // 3 to 10, and only row 1 remains.
    EXPECT_EQ(narrowed, (mvk::int_rectangle{3, 1, 10, 2}));
    EXPECT_EQ(painter.calls, (std::vector<std::string>{"y1", "3-10", "+"}));
  }
  // Any other region is walked, and the painter is not asked outside it.
  {
    RecordingPainter painter(one);
    // The union is no rectangle: row 0 holds 1-3, row 1 holds both 1-3 and 6-8, and row 2 holds
    // 6-8.
    ScanlineRegion* region = CombineScanlineRegions(
        heap, context, heap, kRegionUnion, *MakeScanlineRegion(heap, context, heap, {1, 0, 3, 2}),
        *MakeScanlineRegion(heap, context, heap, {6, 1, 8, 3}));
    // A known value everywhere makes any byte written outside the region visible.
    std::fill(destination.bytes.begin(), destination.bytes.end(), 7);
    mvk::int_rectangle whole = area;
    BlitPainterIntoPlanes(heap, context, whole, destination.planes, region, painter);
    EXPECT_EQ(painter.calls,
              (std::vector<std::string>{"y0", "1-3", "+", "1-3", "6-8", "+", "6-8", "+"}));
    // A q marks a byte the region covers, which receives the constant 255; a 7 marks one that
    // keeps the fill.
    const std::string rows[3] = {"7qq7777777", "7qq777qq77", "777777qq77"};
    for (int y = 0; y < 3; ++y)
      for (int x = 0; x < 10; ++x)
        EXPECT_EQ(destination.bytes[y * 10 + x], rows[y][x] == 'q' ? 255 : 7) << x << "," << y;
  }
}

}  // namespace
}  // namespace morvane::imaging_model

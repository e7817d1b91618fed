#include "engineview/pdf_view.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>

#include <gtest/gtest.h>

#include "engine/document/page_boxes.h"
#include "engine/document/page_map.h"
#include "engine/render/testing/page_drawing_support.h"
#include "engineview/testing/view_documents.h"
#include "engineview/testing/view_scene.h"

namespace mvk::gui {
namespace {

using morvane::pdf::render::testing::Picture;
using morvane::pdf::render::testing::Psnr;
using platform::ui::Rect;

using testing::ViewScene;

// With ENGINEVIEW_DUMP=PREFIX set, writes the window as PREFIXname.png, to
// look at beside the peers' pictures.
void DumpWhenAsked(ViewScene& s, const std::string& name) {
  const char* prefix = std::getenv("ENGINEVIEW_DUMP");
  if (!prefix) return;
  const auto png = s.screen.SnapshotPng();
  std::FILE* f = std::fopen((prefix + name + ".png").c_str(), "wb");
  if (!f) return;
  std::fwrite(png.data(), 1, png.size(), f);
  std::fclose(f);
}

// The pixels of the window snapshot under a page view, in window pixels.
Picture PageArea(const platform::Image& snapshot, const PageView& page, double scale) {
  const Rect r = page.ConvertRectTo(page.bounds(), nullptr);
  const int x0 = std::max<int>(0, std::lround(r.x() * scale));
  const int y0 = std::max<int>(0, std::lround(r.y() * scale));
  Picture p;
  p.width = std::max(0, std::min<int>(std::lround(r.width() * scale), int(snapshot.width()) - x0));
  p.height = std::max(0, std::min<int>(std::lround(r.height() * scale), int(snapshot.height()) - y0));
  for (int y = 0; y < p.height; ++y)
    for (int x = 0; x < p.width; ++x)
      for (int i = 0; i < 3; ++i)
        p.rgb.push_back(snapshot.rgba()[4u * ((y0 + y) * snapshot.width() + x0 + x) + i]);
  return p;
}

// A page drawn by pdftoppm at a resolution (its visible box), or empty.
Picture Pdftoppm(const std::string& pdf, int page, double dpi) {
  if (!folivo::testing::HaveProgram("pdftoppm")) return {};
  folivo::testing::TemporaryDirectory folder;
  const folivo::testing::TemporaryFile file(".pdf", pdf);
  const std::string out = (folder.path() / "p").string();
  std::ostringstream command;
  command << "pdftoppm -cropbox -singlefile -r " << dpi << " -f " << page + 1 << " -l " << page + 1
          << " " << folivo::testing::ShellQuote(file.path().string()) << " "
          << folivo::testing::ShellQuote(out) << " 2>/dev/null";
  if (folivo::testing::RunCommand(command.str()).exit_code != 0) return {};
  const std::string pnm = folivo::testing::ReadFile(out + ".ppm");
  Picture p;
  if (std::sscanf(pnm.c_str(), "P6 %d %d", &p.width, &p.height) != 2) return {};
  const std::string pixels = folivo::testing::PnmPixels(pnm);
  p.rgb.assign(pixels.begin(), pixels.end());
  return p;
}

// The box of a page as pdfinfo -box tells it (the crop box), or none.
std::optional<morvane::Rectangle> PdfinfoCropBox(const std::string& pdf, int page) {
  if (!folivo::testing::HaveProgram("pdfinfo")) return std::nullopt;
  const folivo::testing::TemporaryFile file(".pdf", pdf);
  const auto r = folivo::testing::RunCommand(
      "pdfinfo -box -f " + std::to_string(page + 1) + " -l " + std::to_string(page + 1) + " " +
      folivo::testing::ShellQuote(file.path().string()));
  const std::string key = "Page    " + std::to_string(page + 1) + " CropBox:";
  const auto at = r.out.find(key);
  if (at == std::string::npos) return std::nullopt;
  double x0, y0, x1, y1;
  if (std::sscanf(r.out.c_str() + at + key.size(), "%lf %lf %lf %lf", &x0, &y0, &x1, &y1) != 4)
    return std::nullopt;
  return morvane::Rectangle{x0, y0, x1 - x0, y1 - y0};
}

const std::vector<pdf::testing::TestPage>& MixedPages() {
  static const std::vector<pdf::testing::TestPage> pages = {
      {"[0 0 300 400]", pdf::testing::ShapesContent(1), ""},
      {"[0 0 300 400]", pdf::testing::ShapesContent(2), "/Rotate 90"},
      {"[100 200 400 500]", "0 0 1 rg 120 220 100 50 re f 1 0 0 rg 300 400 90 90 re f", ""},
      {"[0 0 200 120]", pdf::testing::ShapesContent(4), "/Rotate 270"},
  };
  return pages;
}

TEST(MVKPDFView, AttachingShowsOneColumnAtZoomPointEightFromTheContentOrigin) {
  ViewScene s({400, 1100}, 1);
  s.view->setPdfDoc(pdf::testing::OpenDocument(pdf::testing::BuildPages(MixedPages())));
  ASSERT_TRUE(s.view->layout());
  // The first layout is measured around page 0's top-left corner.
  EXPECT_DOUBLE_EQ(s.view->layout()->bounds().x0, 0);
  EXPECT_DOUBLE_EQ(s.view->layout()->bounds().y0, 0);
  s.Settle();
  // Layouts keep the focus still; the bounds return to the content origin
  // when the content size is brought up to date.
  s.view->scrollViewDidEndEvent();
  s.Settle();
  EXPECT_DOUBLE_EQ(s.view->zoom_scale(), 0.8);
  const galley_layout& l = *s.view->layout();
  EXPECT_DOUBLE_EQ(l.bounds().x0, 0);
  EXPECT_DOUBLE_EQ(l.bounds().y0, 0);
  EXPECT_EQ(l.params().m_grid_size, (point<std::int32_t>{1, 4}));
  EXPECT_DOUBLE_EQ(l.params().m_galley_page_margin_left, 4);
  // Page 0 sits 4 points below the top of the content, at 0.8.
  const PageView& first = *s.view->page_views().at(0);
  EXPECT_NEAR(first.frame().y(), 4 * 0.8, 1);
  // Every page fits at 0.8 in 1100 points: all four have views and requests.
  EXPECT_EQ(s.view->page_views().size(), 4u);
  EXPECT_EQ(s.view->visible_pages(), (std::set<std::int32_t>{0, 1, 2, 3}));
  // The turned page is laid out turned: 400 wide, 300 high.
  const mvk::box r1 = l.placement_of(1).m_rect;
  EXPECT_NEAR((r1.x1 - r1.x0) / l.scale(), 400, 1e-9);
}

// The view drawn at a scale beside pdftoppm and the engine's own drawing.
void CheckPagesAgainstPeers(double scale) {
  const std::string pdf = pdf::testing::BuildPages(MixedPages());
  ViewScene s({520, 1900}, scale);
  auto doc = pdf::testing::OpenDocument(pdf);
  s.view->setPdfDoc(doc);
  s.ZoomToOneAtTheTop();
  ASSERT_EQ(s.view->page_views().size(), 4u);
  const platform::Image snapshot = s.screen.Snapshot();
  DumpWhenAsked(s, "");
  for (const auto& [page, view] : s.view->page_views()) {
    SCOPED_TRACE("page " + std::to_string(page));
    const Picture shown = PageArea(snapshot, *view, scale);
    // Page sizes in pixels: ceil(s × W) of the box pdfinfo reports.
    auto store = s.view->tile_cache()->find_page_store(page);
    ASSERT_NE(store, nullptr);
    const auto zoom = store->zoom_of(scale, scale);
    ASSERT_TRUE(zoom);
    if (const auto box = PdfinfoCropBox(pdf, page)) {
      const bool turned = page == 1 || page == 3;
      EXPECT_EQ(zoom->pixel_width, std::ceil(scale * (turned ? box->height : box->width) - 1e-9));
      EXPECT_EQ(zoom->pixel_height, std::ceil(scale * (turned ? box->width : box->height) - 1e-9));
    }
    const Picture peer = Pdftoppm(pdf, page, 72 * scale);
    if (peer.empty()) continue;
    EXPECT_NEAR(shown.width, peer.width, 1);
    EXPECT_NEAR(shown.height, peer.height, 1);
    const double view_to_peer = Psnr(shown, peer);
    EXPECT_GE(view_to_peer, 29.5) << "against pdftoppm";
  }
}

TEST(MVKPDFView, PagesMatchPdftoppmAtScaleOne) { CheckPagesAgainstPeers(1); }
TEST(MVKPDFView, PagesMatchPdftoppmAtScaleTwo) { CheckPagesAgainstPeers(2); }

TEST(MVKPDFView, TheEngineDrawingAndTheShownTilesAgree) {
  // An upright page, shown at scale 1: the tiles meet without seams.
  const std::string pdf = pdf::testing::BuildPages({{"[0 0 612 792]", pdf::testing::ShapesContent(7), ""}});
  ViewScene s({700, 900}, 1);
  auto doc = pdf::testing::OpenDocument(pdf);
  s.view->setPdfDoc(doc);
  s.ZoomToOneAtTheTop();
  const Picture shown = PageArea(s.screen.Snapshot(), *s.view->page_views().at(0), 1);
  DumpWhenAsked(s, "");
  morvane::pdf::render::testing::RecordingClient client;
  const Picture engine = morvane::pdf::render::testing::DrawToPicture(*doc, 0, 72, client);
  EXPECT_GE(Psnr(shown, engine), 45);
}

TEST(MVKPDFView, ScrollingFarReusesNothingAndReleasesThePagesLeft) {
  std::vector<pdf::testing::TestPage> pages(1000, {"[0 0 612 792]", "0 g 50 50 100 100 re f", ""});
  ViewScene s({400, 600}, 1);
  s.view->setPdfDoc(pdf::testing::OpenDocument(pdf::testing::BuildPages(pages)));
  s.Settle();
  ASSERT_TRUE(s.view->visible_pages().count(0));
  // The galley's estimated height against the sum of the page heights.
  const galley_layout& l = *s.view->layout();
  const double exact = 1000 * (792 * l.scale() + 4 * 0.8) + 4 * 0.8;
  const double estimated = l.bounds().y1 - l.bounds().y0;
  std::printf("galley height: estimated %.1f, from the boxes %.1f, drift %.3f %%\n", estimated,
              exact, 100 * (estimated - exact) / exact);
  // The averages round each measured row up to the next pixel: at most a
  // pixel a page.
  EXPECT_NEAR(estimated, exact, 1000);
  // A fling predicted to rest near page 500: the area where it stops is
  // requested at once and the pages left are released.
  const double page_pitch = (792 * l.scale() + 4 * 0.8) * s.view->zoom_scale() / l.scale();
  const platform::ui::Point target{0, 500 * page_pitch};
  s.view->scrollViewWillEndDragging({0, 3000}, target);
  EXPECT_TRUE(s.view->layout_content_offset().has_value());
  EXPECT_FALSE(s.view->visible_pages().count(0));
  ASSERT_FALSE(s.view->visible_pages().empty());
  EXPECT_NEAR(*s.view->visible_pages().begin(), 500, 1);
  EXPECT_EQ(s.view->page_view_requester()->find(0), nullptr);
  s.view->SetContentOffset(target);
  s.view->scrollViewDidEndDecelerating();
  EXPECT_FALSE(s.view->layout_content_offset().has_value());
  s.Settle();
  const std::int32_t shown = s.view->page_views().begin()->first;
  EXPECT_NEAR(shown, 500, 1);
  EXPECT_FALSE(s.view->page_views().begin()->second->shown_tiles().empty());
}

TEST(MVKPDFView, ZeroVelocityChangesNothingUntilTheDragEnds) {
  ViewScene s({400, 600}, 1);
  s.view->setPdfDoc(pdf::testing::OpenDocument(pdf::testing::BuildPages(MixedPages())));
  s.Settle();
  s.view->scrollViewWillEndDragging({0, 0}, {0, 300});
  EXPECT_FALSE(s.view->layout_content_offset().has_value());
  s.view->scrollViewDidEndDragging(false);
  EXPECT_FALSE(s.view->layout_content_offset().has_value());
  EXPECT_FALSE(s.view->visible_pages().empty());
}

// Taps land on a page, as a finger would: the view itself takes them.
TEST(MVKPDFView, ADoubleTapLaysTheViewOutAgainAndNothingElse) {
  using platform::ui::RecordingBackEnd;
  const std::vector<pdf::testing::TestPage> pages(12, {"[0 0 300 400]", "0 g 50 50 100 100 re f", ""});
  ViewScene s({400, 600}, 1);
  s.view->setPdfDoc(pdf::testing::OpenDocument(pdf::testing::BuildPages(pages)));
  s.Settle();
  const platform::ui::Point on_page_0{150, 150};
  ASSERT_EQ(s.screen.window()->HitTest(on_page_0), s.view.get());
  const platform::ui::Point offset = s.view->content_offset();
  const double zoom = s.view->zoom_scale();
  const std::set<std::int32_t> visible = s.view->visible_pages();
  s.screen.Tap(on_page_0);
  EXPECT_FALSE(s.view->needs_layout());  // one tap does nothing
  // The second tap's end, before the main loop lays anything out.
  s.screen.Wait(RecordingBackEnd::kTapInterval);
  s.screen.TouchDown(1, on_page_0);
  s.screen.Wait(RecordingBackEnd::kPressDuration);
  EXPECT_FALSE(s.view->needs_layout());
  s.screen.window()->HandleTouch(1, platform::ui::TouchPhase::kEnded, on_page_0, s.m.loop.Now());
  EXPECT_TRUE(s.view->needs_layout());
  s.Settle();
  EXPECT_FALSE(s.view->needs_layout());
  EXPECT_EQ(s.view->content_offset(), offset);
  EXPECT_EQ(s.view->zoom_scale(), zoom);
  EXPECT_EQ(s.view->visible_pages(), visible);
}

TEST(MVKPDFView, ATripleTapScrollsToTheEndAndDrawsTheLastPage) {
  const std::vector<pdf::testing::TestPage> pages(12, {"[0 0 300 400]", "0 g 50 50 100 100 re f", ""});
  ViewScene s({400, 600}, 1);
  s.view->setPdfDoc(pdf::testing::OpenDocument(pdf::testing::BuildPages(pages)));
  s.Settle();
  ASSERT_TRUE(s.view->visible_pages().count(0));
  const double x = s.view->content_offset().x;
  s.screen.Tap({150, 150}, 3);
  s.Settle();
  // At the end of the content, the last page in view and drawn; the first
  // page released.
  EXPECT_DOUBLE_EQ(s.view->content_offset().x, x);
  EXPECT_NEAR(s.view->content_offset().y,
              s.view->content_size().height - s.view->bounds().height(), 1);
  EXPECT_FALSE(s.view->visible_pages().count(0));
  ASSERT_TRUE(s.view->visible_pages().count(11));
  EXPECT_EQ(s.view->page_view_requester()->find(0), nullptr);
  EXPECT_FALSE(s.view->page_views().at(11)->shown_tiles().empty());
  // Two separate taps are no triple tap: the content stays where it is.
  const platform::ui::Point end = s.view->content_offset();
  s.screen.Tap({150, 150}, 2);
  s.screen.Wait(1);
  s.screen.Tap({150, 150});
  s.Settle();
  EXPECT_EQ(s.view->content_offset(), end);
}

TEST(MVKPDFView, AttachingAgainDetachesAndTheViewIsNotKeptAlive) {
  platform::ui::testing::ManualMainLoop m;
  std::weak_ptr<MVKPDFView> weak;
  {
    auto view = MVKPDFView::Create(Rect(0, 0, 300, 300), 1);
    // Calls before an attach do nothing.
    view->enqueueDrawRequests(true);
    view->updateContentSizeAndInsets();
    view->LayoutSubviews();
    view->layoutGalleyView();
    view->setPdfDoc(pdf::testing::OpenDocument(pdf::testing::BuildPages(MixedPages())));
    auto first_requester = view->page_view_requester();
    ASSERT_NE(first_requester->find(0), nullptr);
    view->setPdfDoc(pdf::testing::OpenDocument(pdf::testing::BuildPages(MixedPages())));
    EXPECT_NE(view->page_view_requester(), first_requester);
    // The old document's requests are gone with its requester.
    EXPECT_EQ(first_requester.use_count(), 1);
    weak = view;
  }
  m.loop.RunUntilIdle();
  EXPECT_TRUE(weak.expired());
}

TEST(MVKPDFView, HostileGeometryKeepsTheGuessedSizeAndNeverEscapes) {
  std::vector<pdf::testing::TestPage> pages = {
      {"[0 0 0 0]", "", ""},
      {"[0 0 1e30 1e30]", "", ""},
      {"[0 0 612 792]", "0 g 0 0 10 10 re f", "/Rotate 45"},
      {"[5 5 5 900]", "", "/Rotate -90"},
  };
  ViewScene s({300, 500}, 1);
  platform::ui::testing::ErrorLog errors;
  s.view->setPdfDoc(pdf::testing::OpenDocument(pdf::testing::BuildPages(pages)));
  s.Settle();
  s.view->SetZoomScale(16);
  s.view->scrollViewDidEndEvent();
  s.Settle();
  s.view->SetZoomScale(0.1);
  s.view->scrollViewDidEndEvent();
  s.Settle();
  EXPECT_TRUE(errors.names.empty());
  ASSERT_TRUE(s.view->layout());
}

TEST(MVKPDFView, ADocumentWithoutPagesShowsAnEmptyGalley) {
  // No pages; a catalog that is not a dictionary; a Pages that is a number
  // (whose page count the engine refuses to read).
  const std::string without_pages = pdf::testing::BuildPages({});
  const std::string numeric_catalog =
      morvane::pdf::store::testing::BuildPdfFile({{1, "5"}, {2, "<< /Type /Pages >>"}});
  const std::string numeric_pages = morvane::pdf::store::testing::BuildPdfFile(
      {{1, "<< /Type /Catalog /Pages 2 0 R >>"}, {2, "7"}});
  for (const std::string* bytes : {&without_pages, &numeric_catalog, &numeric_pages}) {
    ViewScene s({300, 300}, 1);
    platform::ui::testing::ErrorLog errors;
    auto doc = pdf::testing::OpenDocument(*bytes);
    ASSERT_TRUE(doc);
    s.view->setPdfDoc(doc);
    s.Settle();
    s.view->SetZoomScale(2);
    s.view->scrollViewDidEndEvent();
    s.Settle();
    EXPECT_TRUE(s.view->page_views().empty());
    EXPECT_TRUE(s.view->visible_pages().empty());
    EXPECT_TRUE(errors.names.empty());
  }
}

TEST(MVKPDFView, AMemoryWarningEmptiesThePoolEvenWithoutADocument) {
  ViewScene s({300, 300}, 1);
  ::testing::internal::CaptureStderr();
  s.view->didReceiveMemoryWarning();
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "memory warning!\n");
  s.view->setPdfDoc(pdf::testing::OpenDocument(pdf::testing::BuildPages(MixedPages())));
  s.Settle();
  // Tiles shown by page views survive; the rest may go.
  std::size_t shown = 0;
  for (const auto& [page, view] : s.view->page_views()) shown += view->shown_tiles().size();
  ASSERT_GT(shown, 0u);
  ::testing::internal::CaptureStderr();
  s.view->didReceiveMemoryWarning();
  ::testing::internal::GetCapturedStderr();
  EXPECT_GE(cgimage_pool::get().bytes_in_use().load(), 1u);
}

// Real files: the first page as the view shows it at 72 dpi passes
// render-check's rule against pdftoppm (as close as the engine's own
// drawing, or 30 dB) and is the engine's own drawing, tile by tile.
TEST(MVKPDFView, CorpusPagesAsPeersDrawThem) {
  FOLIVO_CORPUS_OR_SKIP(corpus);
  FOLIVO_PROGRAM_OR_SKIP("pdftoppm");
  for (const char* name : {"pypdf/002-trivial-libre-office-writer/002-trivial-libre-office-writer.pdf",
                           "pypdf/003-pdflatex-image/pdflatex-image.pdf",
                           "pypdf/011-google-doc-document/google-doc-document.pdf",
                           "pypdf/009-pdflatex-geotopo/GeoTopo-komprimiert.pdf"}) {
    SCOPED_TRACE(name);
    const std::string pdf = folivo::testing::ReadFile(corpus / name);
    auto doc = pdf::testing::OpenDocument(pdf);
    ASSERT_NE(doc, nullptr);
    ViewScene s({640, 860}, 1);
    s.view->setPdfDoc(doc);
    s.Settle();
    s.ZoomToOneAtTheTop();
    ASSERT_TRUE(s.view->page_views().count(0));
    const PageView& page = *s.view->page_views().at(0);
    const Picture shown = PageArea(s.screen.Snapshot(), page, 1);
    DumpWhenAsked(s, std::filesystem::path(name).stem().string());
    const Picture peer = Pdftoppm(pdf, 0, 72);
    morvane::pdf::render::testing::RecordingClient client;
    const Picture engine = morvane::pdf::render::testing::DrawToPicture(*doc, 0, 72, client);
    const double engine_to_peer = Psnr(engine, peer);
    const double view_to_peer = Psnr(shown, peer);
    std::printf("%s: view to pdftoppm %.1f dB, engine to pdftoppm %.1f dB, view to engine %.1f dB\n",
                name, view_to_peer, engine_to_peer, Psnr(shown, engine));
    EXPECT_GE(view_to_peer, std::min(30.0, engine_to_peer) - 0.5);
    EXPECT_GE(Psnr(shown, engine), 45);
  }
}

}  // namespace
}  // namespace mvk::gui

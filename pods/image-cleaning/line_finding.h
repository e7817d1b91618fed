// Finding a photographed page's sides: candidate straight lines for each
// side by a Hough transform restricted to ±30° around the axis, each rated
// by how much of the stroke mask it follows, duplicates removed, and the
// combination of one top, bottom, left and right line chosen whose inside
// and outside colours separate best.
#pragma once

#include <cstdint>

#include "pods/image-cleaning/cleaning_records.h"

namespace Brightwash {

class CBaseBitmap;
class CMonoBitmap;
class CRGBABitmap;

// Lines a FindLines list holds.
inline constexpr std::uint32_t kLineListCapacity = 10;
// Accumulators with more counters than this are refused (no lines): a
// detection image that was not reduced (one side of 103 pixels or fewer)
// could otherwise ask for gigabytes.
inline constexpr std::uint64_t kMaxHoughCounters = std::uint64_t{1} << 24;

// Lines of the stroke mask in a band of the image (from and to, clamped to
// 0..1, of the rows for horizontal lines, of the columns for vertical ones)
// into out (capacity kLineListCapacity), at most max_count of them, in
// descending rating; the substitute on the band's nearer border comes last.
// size supplies only the width and height. The count written; 0 when a
// working buffer cannot be had or the image is too large.
std::uint32_t FindLines(const CBaseBitmap& size, _LineInfo* out, std::uint32_t max_count,
                        bool horizontal, const CMonoBitmap& mask, double from, double to);

// Fills strength, weights and rating of the line from the mask it was found
// in; strongest_votes is the vote count of the strongest peak.
void RateLine(const CBaseBitmap& size, _LineInfo* line, std::uint32_t strongest_votes,
              const CMonoBitmap& mask);

// Keeps the first line and then at most max_kept − 1 more, in order, that
// are neither border lines (when skip_border) nor duplicates of a kept one;
// compacts the list and returns its new count.
std::uint32_t DeduplicateLines(_LineInfo* lines, std::uint32_t count, std::uint32_t width,
                               std::uint32_t height, std::uint32_t max_kept, bool skip_border);

// The intersection rounded half away from zero; (0, 0) for parallel lines.
void IntersectLines(const _LineInfo& l1, const _LineInfo& l2, std::int64_t* x, std::int64_t* y);

// The best quadrilateral of at most max_per_side lines a side on the
// downsampled image, written as out[0..3] = top, bottom, left, right. The
// lists are deduplicated in place (their counts updated). False when no
// candidate survives, any list is empty, or no score is a number below 999.
bool ChooseQuadrilateral(const CRGBABitmap& image, _LineInfo* top, std::uint32_t* top_count,
                         _LineInfo* bottom, std::uint32_t* bottom_count, _LineInfo* left,
                         std::uint32_t* left_count, _LineInfo* right, std::uint32_t* right_count,
                         _LineInfo out[4], std::uint32_t max_per_side, bool skip_border,
                         std::uint32_t band);

// The candidate test of two opposite sides' angles (degrees): for angles of
// opposite signs (product below opposite_below: 0 for top and bottom, 8 for
// left and right) they disagree when their magnitudes differ by 4 or more
// and sum to 8 or more; otherwise when they differ by 8 or more.
bool SideAnglesDisagree(double theta1, double theta2, double opposite_below);

// A candidate quadrilateral's score (the lowest wins): its colour cost
// scaled by the magnitude of the largest cost of all candidates, plus how
// far its four lines' ratings fall short of 1. Scaling by the largest cost
// itself would turn the order round when every cost is negative.
double QuadrilateralScore(double cost, double largest_cost, const double ratings[4]);

// CIE L*a*b* (D65, double precision, each value rounded up) of an sRGB
// colour, as the band colours are compared.
void BandColourToLab(std::uint32_t r, std::uint32_t g, std::uint32_t b, double lab[3]);

}  // namespace Brightwash

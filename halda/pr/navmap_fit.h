// The fit-all preview: a small map of a navigation plan image (a procedure being chosen, an airway
// being previewed) centred and scaled from the map range table so that the whole image fits, with
// its legs, points and labels, and the chosen range as a label text for the caller. The legs are
// drawn like the map's (navmapDrawLeg), the points and labels with the plan drawing's pieces
// (navmap_plan.h).
//
// Threads: navmapFitAll runs on the calling page's thread (procedure page, flight-plan page) with
// that thread's projection; its point list is that thread's own. No lock.
#pragma once

#include <cstddef>
#include <cstdint>

#include "geo_types.h"
#include "gfx.h"
#include "pathdef.h"
#include "sysmode.h"

constexpr double kFitMargin = 1.36;

// What the calling page draws over its preview once the map is drawn: its frame, two filled
// rectangles of the context (a band across the top, a column down the right side; context
// pixels, the far edges excluded), and the range text and north mark right-aligned at marksX
// (navmapDrawFitCover).
struct FitCover {
    ScreenArea band;
    ScreenArea column;
    int32_t marksX;
};

// Draws the preview into `dc` (the caller has set the window and draws its frame afterwards).
// lastLegMode 0 fits the whole image, 1 its last leg (airway preview). rangeLabel receives the
// chosen range with its unit ("0.25nm", "100nm"). `mode` gives the distance unit and the
// variation for the label sides (nullptr: nautical miles, no variation). A point's label goes to
// the first side, in the plan drawing's order, where it reads whole: inside the context, clear of
// the labels placed before it and of what `cover` names (nothing when nullptr); a label with no
// such side, or whose identifier already stands at the same point, is left off.
void navmapFitAll(DisplayContext* dc, const NavPlanImage& image, float rotation, int32_t lastLegMode,
                  char* rangeLabel, size_t labelSize, const SysModeData* mode = nullptr,
                  const FitCover* cover = nullptr);
// What the page draws over its preview: the cover's two rectangles filled with `fill`, then the
// range text (font 1) at y 50, the north arrow and "N" (font 8) at y 65 and 85, right-aligned at
// marksX, framed, in colour 11.
void navmapDrawFitCover(DisplayContext* dc, const FitCover& cover, const PenStyle& fill, const char* rangeLabel);

// The pieces, for the callers' tests.
struct FitCentre {
    Semicircle lat = 0;
    Semicircle lon = 0;
    double rangeNm = 0.0;   // margin included
    bool fits = false;
};
// The centre of the fixes' bounding box and the largest distance to a fix (stopping at the first
// one that reaches the limit), times the margin; no fit at or beyond `limitNm`.
FitCentre navmapFitBounds(const NavPlanImage& image, double limitNm);
// Without a fit: the midpoint of the first and last fix, or the point `limitNm` along the route's
// initial bearing when they lie 2 x limitNm or more apart.
FitCentre navmapFitRadius(const NavPlanImage& image, double limitNm);
// Last-leg mode: centred on the last leg's to fix, the largest distance to leg 1's from fix and to
// every leg's to fix from leg 1 on, times the margin.
FitCentre navmapLastLegRange(const NavPlanImage& image);
// The table index of range `r` (in the row's unit): the smallest entry of 1..19 above it, else 19;
// clamped to 9..16 in last-leg mode.
uint8_t navmapFitRangeIndex(int row, double r, int32_t lastLegMode);

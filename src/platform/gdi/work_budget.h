// The work of drawing one slide, counted in what devices really pay for, and
// the budget that bounds it. Shows come from the web: a few bytes can name one
// figure a million times, fill a shape a million rows tall or stroke a dotted
// line millions of pixels long, so whatever a slide asks, drawing it must end
// in about a second.
//
// The slide driver makes one WorkBudget for each slide it draws; every figure
// of the slide plays with it, and the device context charges each drawing call
// before handing it to its device (device_context.h, SetWorkBudget). Costs are
// estimated above the backend, from the call's geometry and what is visible of
// it, so that every device (an image, a document, the trace, the measuring
// device) stops a slide at the same place. Once a charge does not fit, the
// budget is spent: that call and all later ones are refused, the player ends
// the figure, and the driver ends the slide there.
#pragma once

#include <cstdint>
#include <span>

#include "platform/gdi/types.h"

namespace qsx::gdi {

// What drawing asks of a device, by kind. Rows, pixels and dash lengths are
// device units of the call; the budget converts them to the reference slide.
struct WorkCount {
  int64_t entries = 0;      // slide entries walked
  int64_t records = 0;      // figure records interpreted
  int64_t calls = 0;        // device calls (a gradient paints one per row)
  int64_t points = 0;       // points handed to the device
  double edgeRows = 0;      // for each edge of an outline, the device rows it crosses
  double crossings = 0;     // pairs of edges that share a row (what an ordered rasteriser pays)
  double dashes = 0;        // dash segments of styled pens on what can be seen, by their ink
  double pixels = 0;        // device pixels a call covers or composites
  double bitmapPixels = 0;  // bitmap pixels decoded or converted (not device pixels)
  int64_t textBytes = 0;    // text decoded, measured or drawn

  WorkCount& operator+=(const WorkCount& o);
};

// The size against which a slide's rows and pixels are counted: a slide drawn
// larger pays for the same drawing at the size of this one.
constexpr Size kReferenceSlide{1024, 768};

// Units of one item of each kind: a unit is about a nanosecond of drawing on
// an image of the reference size in the release build (bench/work_bench.cpp
// measures them); calls and text weigh what they cost on the devices and in
// the commands where they cost most.
struct WorkWeights {
  double entry;
  double record;
  double call;
  double point;
  double edgeRow;
  double crossing;
  double dash;
  double pixel;
  double bitmapPixel;
  double textByte;
};
extern const WorkWeights kWorkWeights;

// The work one slide may take: under a second at the reference size for the
// dearest kind of work (crowded outlines stroked run by run pay about 1.2 ns
// a unit, and a loaded machine more), well under it for the others.
constexpr int64_t kSlideWorkUnits = 640'000'000;

class WorkBudget {
 public:
  // `slide`: the size of the slide in device units (an empty size counts as
  // the reference).
  explicit WorkBudget(int64_t units = kSlideWorkUnits, Size slide = kReferenceSlide);

  // Takes the cost of `count`; false, taking nothing, when it goes beyond
  // what is left. From the first refusal on the budget is spent and refuses
  // everything.
  bool Take(const WorkCount& count);
  bool Spent() const { return spent_; }

  int64_t Limit() const { return limit_; }
  // Units taken so far.
  double Used() const { return used_; }
  // What was taken, and the first ask that was refused (zero until then).
  const WorkCount& Taken() const { return taken_; }
  const WorkCount& Refused() const { return refused_; }
  // The units `count` costs on this budget's slide.
  double Units(const WorkCount& count) const;
  // Reference units of length per device unit of this budget's slide.
  double LineScale() const { return lineScale_; }
  // `count` with its rows, lengths and pixels as on the reference slide: what
  // a report shows, the same on every device.
  WorkCount OnReferenceSlide(const WorkCount& count) const;

 private:
  int64_t limit_;
  double lineScale_;   // reference length per device unit
  double pixelScale_;  // reference pixels per device pixel
  double used_ = 0;
  bool spent_ = false;
  WorkCount taken_;
  WorkCount refused_;
};

// --- what calls cost, estimated from their geometry --------------------------
// `visible` is the part of the device the call can change (device units);
// every estimate counts only what lies in it. `lineScale` is the budget's
// (WorkBudget::LineScale): whether an outline is crowded is decided as on the
// reference slide, so that it costs the same there on every device.

// Filling an outline of edges between consecutive points (closed back to the
// first).
WorkCount FillCost(std::span<const Point> points, const Rect& visible, double lineScale = 1);
// Filling the closed outlines together, by one rule.
WorkCount FillCost(std::span<const std::span<const Point>> outlines, const Rect& visible,
                   double lineScale = 1);
// Stroking the segments between consecutive points with a pen `width` wide
// (1 for cosmetic pens) and `dashes` (on and off lengths; empty: solid).
// A device strokes an outline crowded beyond kCrowdedCrossings a few
// segments at a time (kCrowdedStrokeRun), each run on its own.
WorkCount StrokeCost(std::span<const Point> points, bool closed, double width,
                     std::span<const double> dashes, const Rect& visible, double lineScale = 1);
// Filling and outlining a shape inscribed in `box` (rectangles, ellipses,
// round rectangles, pies): two edges on every row, its outline as long as
// the box's border.
WorkCount BoxFillCost(const Rect& box, const Rect& visible);
WorkCount BoxStrokeCost(const Rect& box, double width, std::span<const double> dashes,
                        const Rect& visible);
// Copying pixels into `dest`, converting `bitmapPixels` of a bitmap first.
WorkCount BlitCost(const Rect& dest, double bitmapPixels, const Rect& visible);
// Drawing `bytes` characters of `emPixels` em in a line that starts at `at`.
WorkCount TextCost(size_t bytes, double emPixels, const Rect& visible);

}  // namespace qsx::gdi

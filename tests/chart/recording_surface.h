#pragma once

#include <string>
#include <vector>

#include "chart/surface.h"

/// What a Surface was asked to draw, with the pen as it stood at each operation.
struct SurfaceOp {
  enum Kind { kFill, kRect, kMove, kLine, kText } kind;
  int x1 = 0, y1 = 0, x2 = 0, y2 = 0;  ///< lines: from the pen position to (x2, y2)
  uint32_t colour = 0;                 ///< pen colour; font colour for text
  int width = 1;                       ///< pen width; point size for text
  PenStyle style = PenStyle::kSolid;
  PenMode mode = PenMode::kCopy;
  std::string text;  ///< kText: the text and its font family
  std::string font;
};

class RecordingSurface : public Surface {
 public:
  std::vector<SurfaceOp> ops;

  void SetPenColour(uint32_t rgb) override { colour_ = rgb; }
  void SetPenWidth(int width) override { width_ = width; }
  void SetPenStyle(PenStyle style) override { style_ = style; }
  void SetPenMode(PenMode mode) override { mode_ = mode; }
  void SetBrush(BrushStyle, uint32_t) override {}
  void FillRect(int l, int t, int r, int b) override { Add(SurfaceOp::kFill, l, t, r, b); }
  void Rectangle(int l, int t, int r, int b) override { Add(SurfaceOp::kRect, l, t, r, b); }
  void MoveTo(int x, int y) override {
    Add(SurfaceOp::kMove, x_, y_, x, y);
    x_ = x;
    y_ = y;
  }
  void LineTo(int x, int y) override {
    Add(SurfaceOp::kLine, x_, y_, x, y);
    x_ = x;
    y_ = y;
  }
  void SetFont(const std::string& family, int point_size, uint32_t rgb) override {
    font_ = family;
    font_size_ = point_size;
    font_colour_ = rgb;
  }
  void TextOut(int x, int y, const std::string& text) override {
    SurfaceOp op{SurfaceOp::kText, x, y, x, y, font_colour_, font_size_, style_, mode_, text, font_};
    ops.push_back(op);
  }

  /// Moves and lines drawn with one pen colour and style, in order.
  std::vector<SurfaceOp> PenOps(uint32_t colour, PenStyle style) const {
    std::vector<SurfaceOp> out;
    for (const auto& op : ops) {
      if ((op.kind == SurfaceOp::kMove || op.kind == SurfaceOp::kLine) && op.colour == colour && op.style == style)
        out.push_back(op);
    }
    return out;
  }
  std::vector<SurfaceOp> Lines(uint32_t colour, PenStyle style) const {
    std::vector<SurfaceOp> out;
    for (const auto& op : PenOps(colour, style)) {
      if (op.kind == SurfaceOp::kLine) out.push_back(op);
    }
    return out;
  }

 private:
  void Add(SurfaceOp::Kind kind, int x1, int y1, int x2, int y2) {
    ops.push_back(SurfaceOp{kind, x1, y1, x2, y2, colour_, width_, style_, mode_, {}, {}});
  }
  uint32_t colour_ = 0;
  int width_ = 1;
  PenStyle style_ = PenStyle::kSolid;
  PenMode mode_ = PenMode::kCopy;
  int x_ = 0, y_ = 0;
  std::string font_;
  int font_size_ = 0;
  uint32_t font_colour_ = 0;
};

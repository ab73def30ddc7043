#pragma once

#include <cstdint>
#include <string>

#include "chart/surface.h"

/// A Surface that writes an SVG document instead of pixels, so a picture drawn for the screen can
/// be served as it is. Lines drawn one after another with the same pen become one path. Exclusive
/// or drawing has no counterpart and draws as a copy.
class SvgSurface : public Surface {
 public:
  SvgSurface(int width, int height);

  void SetPenColour(uint32_t rgb) override;
  void SetPenWidth(int width) override;
  void SetPenStyle(PenStyle style) override;
  void SetPenMode(PenMode) override {}
  void SetBrush(BrushStyle style, uint32_t rgb) override;
  void FillRect(int left, int top, int right, int bottom) override;
  void Rectangle(int left, int top, int right, int bottom) override;
  void MoveTo(int x, int y) override;
  void LineTo(int x, int y) override;
  void SetFont(const std::string& family, int point_size, uint32_t rgb) override;
  void TextOut(int x, int y, const std::string& text) override;

  /// The whole document, UTF-8.
  std::string Finish();

 private:
  void FlushPath();
  std::string body_;
  std::string path_;  ///< the path being drawn with the current pen
  int width_, height_;
  uint32_t pen_ = 0;
  int pen_width_ = 1;
  PenStyle style_ = PenStyle::kSolid;
  bool brush_solid_ = true;
  uint32_t brush_ = 0xFFFFFF;
  int x_ = 0, y_ = 0;
  bool path_at_pen_ = false;  ///< the path's last point is the pen position
  std::string font_ = "sans-serif";
  int font_size_ = 8;
  uint32_t font_colour_ = 0;
};

/// `text` with &, <, >, " and ' as XML entities.
std::string XmlEscape(const std::string& text);

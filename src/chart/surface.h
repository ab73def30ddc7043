#pragma once

#include <cstdint>
#include <string>

enum class PenStyle { kSolid, kDotted, kDashed };
enum class PenMode { kCopy, kXor };  ///< kXor: drawing the same line twice restores the pixels
enum class BrushStyle { kSolid, kClear };

/// The drawing operations the chart needs, in client pixels (x right, y down). Colours are
/// 0xRRGGBB. Rectangles take their right and bottom edges exclusive.
class Surface {
 public:
  virtual ~Surface() = default;
  virtual void SetPenColour(uint32_t rgb) = 0;
  virtual void SetPenWidth(int width) = 0;
  virtual void SetPenStyle(PenStyle style) = 0;
  virtual void SetPenMode(PenMode mode) = 0;
  virtual void SetBrush(BrushStyle style, uint32_t rgb) = 0;
  /// Fills with the brush, no outline.
  virtual void FillRect(int left, int top, int right, int bottom) = 0;
  /// Fills with the brush and outlines with the pen; a pen wider than 1 grows outward.
  virtual void Rectangle(int left, int top, int right, int bottom) = 0;
  virtual void MoveTo(int x, int y) = 0;
  /// A line from the pen position to (x, y), both ends included; the pen then rests at (x, y).
  virtual void LineTo(int x, int y) = 0;
  virtual void SetFont(const std::string& family, int point_size, uint32_t rgb) = 0;
  /// UTF-8 text with its top left corner at (x, y), background left as it is.
  virtual void TextOut(int x, int y, const std::string& text) = 0;
};

#pragma once

#include <QColor>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QPoint>
#include <QRegion>

#include "chart/surface.h"

/// The chart's Surface over a QImage, aliased so that every pixel lands where the chart's
/// integer geometry says. The window keeps the image and blits what Dirty() names.
class QPainterSurface : public Surface {
 public:
  explicit QPainterSurface(QImage& image);

  void SetPenColour(uint32_t rgb) override;
  void SetPenWidth(int width) override;
  void SetPenStyle(PenStyle style) override;
  void SetPenMode(PenMode mode) override;
  void SetBrush(BrushStyle style, uint32_t rgb) override;
  void FillRect(int left, int top, int right, int bottom) override;
  void Rectangle(int left, int top, int right, int bottom) override;
  void MoveTo(int x, int y) override;
  void LineTo(int x, int y) override;
  void SetFont(const std::string& family, int point_size, uint32_t rgb) override;
  void TextOut(int x, int y, const std::string& text) override;

  /// Everything painted so far: a cursor move names only its 1-pixel strips.
  const QRegion& Dirty() const { return dirty_; }

 private:
  void ApplyPen();
  void FillRegion(const QRegion& region, const QColor& colour);

  QPainter painter_;
  QColor pen_colour_{Qt::black};
  int pen_width_ = 1;
  PenStyle pen_style_ = PenStyle::kSolid;
  PenMode pen_mode_ = PenMode::kCopy;
  bool brush_solid_ = true;
  QColor brush_colour_{Qt::white};
  QPoint pos_;
  QFont font_;
  QColor font_colour_{Qt::black};
  QRegion dirty_;
};

#include "ui/qpainter_surface.h"

#include <QFontMetrics>
#include <QPen>
#include <QString>
#include <algorithm>

#include "ui/adapters/text.h"

namespace {

QColor Rgb(uint32_t rgb) {
  return QColor::fromRgb((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF);
}

// Moves may name far-away points (a mean far outside the box); keep QRect arithmetic in range.
int Bounded(int v) {
  return std::clamp(v, -(1 << 20), 1 << 20);
}

}  // namespace

QPainterSurface::QPainterSurface(QImage& image) : painter_(&image) {
  painter_.setRenderHint(QPainter::Antialiasing, false);
  ApplyPen();
}

void QPainterSurface::ApplyPen() {
  QPen pen(pen_colour_);
  pen.setWidth(pen_width_);
  pen.setCapStyle(Qt::SquareCap);
  switch (pen_style_) {
    case PenStyle::kSolid:
      pen.setStyle(Qt::SolidLine);
      break;
    case PenStyle::kDotted:
      pen.setStyle(Qt::DotLine);
      break;
    case PenStyle::kDashed:
      pen.setStyle(Qt::DashLine);
      break;
  }
  painter_.setPen(pen);
  painter_.setCompositionMode(pen_mode_ == PenMode::kXor ? QPainter::RasterOp_SourceXorDestination
                                                         : QPainter::CompositionMode_SourceOver);
}

void QPainterSurface::SetPenColour(uint32_t rgb) {
  pen_colour_ = Rgb(rgb);
  ApplyPen();
}

void QPainterSurface::SetPenWidth(int width) {
  pen_width_ = std::max(1, width);
  ApplyPen();
}

void QPainterSurface::SetPenStyle(PenStyle style) {
  pen_style_ = style;
  ApplyPen();
}

void QPainterSurface::SetPenMode(PenMode mode) {
  pen_mode_ = mode;
  ApplyPen();
}

void QPainterSurface::SetBrush(BrushStyle style, uint32_t rgb) {
  brush_solid_ = style == BrushStyle::kSolid;
  brush_colour_ = Rgb(rgb);
}

void QPainterSurface::FillRegion(const QRegion& region, const QColor& colour) {
  // Region rectangles never overlap, so an XOR fill touches each pixel once.
  for (const QRect& r : region)
    painter_.fillRect(r, colour);
  dirty_ += region;
}

void QPainterSurface::FillRect(int left, int top, int right, int bottom) {
  if (!brush_solid_ || right <= left || bottom <= top) return;
  FillRegion(QRegion(QRect(QPoint(left, top), QPoint(right - 1, bottom - 1))), brush_colour_);
}

void QPainterSurface::Rectangle(int left, int top, int right, int bottom) {
  if (right <= left || bottom <= top) return;
  const QRect outline(QPoint(left, top), QPoint(right - 1, bottom - 1));
  const int grow = pen_width_ - 1;
  const QRect outer = outline.adjusted(-grow, -grow, grow, grow);
  const QRect inner = outline.adjusted(1, 1, -1, -1);
  if (brush_solid_ && inner.isValid()) FillRegion(QRegion(inner), brush_colour_);
  FillRegion(QRegion(outer).subtracted(QRegion(inner)), pen_colour_);
}

void QPainterSurface::MoveTo(int x, int y) {
  pos_ = QPoint(Bounded(x), Bounded(y));
}

void QPainterSurface::LineTo(int x, int y) {
  const QPoint to(Bounded(x), Bounded(y));
  if (to == pos_) {
    painter_.drawPoint(to);  // a band of no height still shows its one pixel
  } else {
    painter_.drawLine(pos_, to);
  }
  // A 1-pixel pen covers exactly the points of the line; wider ones spread around them.
  const int pad = pen_width_ > 1 ? pen_width_ : 0;
  dirty_ += QRect(pos_, to).normalized().adjusted(-pad, -pad, pad, pad);
  pos_ = to;
}

void QPainterSurface::SetFont(const std::string& family, int point_size, uint32_t rgb) {
  font_ = QFont(ToQt(family));
  font_.setPointSize(std::max(1, point_size));
  font_colour_ = Rgb(rgb);
}

void QPainterSurface::TextOut(int x, int y, const std::string& text) {
  const QString s = ToQt(text);
  const QFontMetrics metrics(font_, painter_.device());
  painter_.save();
  painter_.setCompositionMode(QPainter::CompositionMode_SourceOver);
  painter_.setFont(font_);
  painter_.setPen(font_colour_);
  // The point names the text's top left corner; Qt draws from the baseline.
  painter_.drawText(QPoint(x, y + metrics.ascent()), s);
  painter_.restore();
  dirty_ += metrics.boundingRect(s).translated(x, y + metrics.ascent()).adjusted(-2, -2, 2, 2);
}

#include "chart/svg_surface.h"

#include <cstdio>

namespace {

std::string Colour(uint32_t rgb) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "#%06X", static_cast<unsigned>(rgb & 0xFFFFFF));
  return buf;
}

std::string Int(int v) {
  return std::to_string(v);
}

}  // namespace

std::string XmlEscape(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&apos;";
        break;
      default:
        // Control characters have no place in XML 1.0.
        if (static_cast<unsigned char>(c) >= 0x20 || c == '\t' || c == '\n') out += c;
    }
  }
  return out;
}

SvgSurface::SvgSurface(int width, int height) : width_(width), height_(height) {}

void SvgSurface::FlushPath() {
  if (path_.empty()) return;
  body_ += "<path d=\"" + path_ + "\" stroke=\"" + Colour(pen_) + "\"";
  if (pen_width_ != 1) body_ += " stroke-width=\"" + Int(pen_width_) + "\"";
  if (style_ == PenStyle::kDotted) body_ += " stroke-dasharray=\"1 1\"";
  if (style_ == PenStyle::kDashed) body_ += " stroke-dasharray=\"4 2\"";
  body_ += "/>\n";
  path_.clear();
  path_at_pen_ = false;
}

void SvgSurface::SetPenColour(uint32_t rgb) {
  if (rgb != pen_) FlushPath();
  pen_ = rgb;
}

void SvgSurface::SetPenWidth(int width) {
  if (width != pen_width_) FlushPath();
  pen_width_ = width < 1 ? 1 : width;
}

void SvgSurface::SetPenStyle(PenStyle style) {
  if (style != style_) FlushPath();
  style_ = style;
}

void SvgSurface::SetBrush(BrushStyle style, uint32_t rgb) {
  brush_solid_ = style == BrushStyle::kSolid;
  brush_ = rgb;
}

void SvgSurface::FillRect(int left, int top, int right, int bottom) {
  if (!brush_solid_ || right <= left || bottom <= top) return;
  FlushPath();
  // Pixel edges, not centres: undo the half-pixel shift of the lines.
  body_ += "<rect x=\"" + Int(left) + "\" y=\"" + Int(top) + "\" width=\"" + Int(right - left) + "\" height=\"" +
           Int(bottom - top) + "\" fill=\"" + Colour(brush_) + "\" transform=\"translate(-0.5,-0.5)\"/>\n";
}

void SvgSurface::Rectangle(int left, int top, int right, int bottom) {
  if (right <= left || bottom <= top) return;
  FlushPath();
  body_ += "<rect x=\"" + Int(left) + "\" y=\"" + Int(top) + "\" width=\"" + Int(right - left - 1) + "\" height=\"" +
           Int(bottom - top - 1) + "\" fill=\"" + (brush_solid_ ? Colour(brush_) : std::string("none")) +
           "\" stroke=\"" + Colour(pen_) + "\" stroke-width=\"" + Int(pen_width_) + "\"/>\n";
}

namespace {

void AppendPoint(std::string& path, char command, int x, int y) {
  path += command;
  path += Int(x);
  path += ' ';
  path += Int(y);
}

}  // namespace

void SvgSurface::MoveTo(int x, int y) {
  x_ = x;
  y_ = y;
  path_at_pen_ = false;
}

void SvgSurface::LineTo(int x, int y) {
  // Appended piece by piece: mingw's GCC 12 sees a false overlap in "M" + temporary at -O3.
  if (!path_at_pen_) AppendPoint(path_, 'M', x_, y_);
  // A line ends on its last pixel: a zero-length one still marks one, as the square caps show.
  AppendPoint(path_, 'L', x, y);
  x_ = x;
  y_ = y;
  path_at_pen_ = true;
}

void SvgSurface::SetFont(const std::string& family, int point_size, uint32_t rgb) {
  font_ = family;
  font_size_ = point_size;
  font_colour_ = rgb;
}

void SvgSurface::TextOut(int x, int y, const std::string& text) {
  FlushPath();
  // The point names the text's top left corner; SVG places the baseline.
  const int px = (font_size_ * 4 + 2) / 3;
  body_ += "<text x=\"" + Int(x) + "\" y=\"" + Int(y + px * 4 / 5) + "\" font-family=\"" + XmlEscape(font_) +
           ", sans-serif\" font-size=\"" + Int(px) + "\" fill=\"" + Colour(font_colour_) + "\">" + XmlEscape(text) +
           "</text>\n";
}

std::string SvgSurface::Finish() {
  FlushPath();
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" +
         Int(width_) + "\" height=\"" + Int(height_) + "\" viewBox=\"0 0 " + Int(width_) + " " + Int(height_) +
         "\">\n<g transform=\"translate(0.5,0.5)\" fill=\"none\" stroke-linecap=\"square\" "
         "shape-rendering=\"crispEdges\">\n" +
         body_ + "</g>\n</svg>\n";
}

// A small vector rasteriser for the dashboard pictures: shapes are point tests,
// painted in order onto an RGBA canvas with 4 x 4 supersampling, and written
// as an 8-bit RGBA PNG.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

struct rgba {
  std::uint8_t r, g, b, a;
};

// A region of the plane (pixel units, y down) with a bounding box that
// encloses every point the test accepts.
struct shape {
  double x0, y0, x1, y1;
  std::function<bool(double, double)> contains;
};

struct point {
  double x, y;
};

shape circle(double cx, double cy, double r);
shape ring(double cx, double cy, double inner, double outer);
// Axis-aligned rectangle with corners rounded by radius.
shape rounded_rect(double x0, double y0, double x1, double y1, double radius);
// A line of the given width with round ends.
shape stroke(double x0, double y0, double x1, double y1, double width);
// Even-odd polygon fill.
shape polygon(std::vector<point> points);
// Part of a ring between two angles, in degrees, clockwise from the positive x axis.
shape sector(double cx, double cy, double inner, double outer, double from_deg, double to_deg);
shape minus(shape a, shape b);

// Text in the built-in 5 x 7 font: each font cell is `cell` pixels square,
// characters advance by six cells. (x, y) is the top left corner.
shape text(double x, double y, double cell, std::string_view s);
// Width in pixels of `s` drawn by text().
double text_width(double cell, std::string_view s);
// The text drawn centred on (cx, cy).
shape centred_text(double cx, double cy, double cell, std::string_view s);
// Whether the font has a glyph for c (space included).
bool font_has(char c);

class canvas {
 public:
  canvas(int width, int height, rgba background);
  void paint(const shape& s, rgba colour);
  int width() const { return width_; }
  int height() const { return height_; }
  // Final pixels, row by row, four bytes each, averaged over the subsamples.
  std::vector<std::uint8_t> pixels() const;

 private:
  static constexpr int samples = 4;
  int width_, height_;
  // Premultiplied subsample colours, 0..1.
  std::vector<float> colour_;
};

// The pixels (RGBA, row by row) as PNG file bytes.
std::vector<std::uint8_t> png_bytes(int width, int height, const std::vector<std::uint8_t>& pixels);
void write_file(const std::string& path, const std::vector<std::uint8_t>& bytes);

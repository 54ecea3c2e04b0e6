#include "emulator/web/tools/raster.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <fstream>
#include <stdexcept>

namespace {

constexpr double pi = 3.14159265358979323846;

// The 5 x 7 font, one string per row, '#' for a lit cell.
struct glyph {
  char c;
  std::array<const char*, 7> rows;
};

constexpr glyph font[] = {
    {' ', {".....", ".....", ".....", ".....", ".....", ".....", "....."}},
    {'0', {".###.", "#...#", "#..##", "#.#.#", "##..#", "#...#", ".###."}},
    {'1', {"..#..", ".##..", "..#..", "..#..", "..#..", "..#..", ".###."}},
    {'2', {".###.", "#...#", "....#", "...#.", "..#..", ".#...", "#####"}},
    {'3', {"####.", "....#", "....#", ".###.", "....#", "....#", "####."}},
    {'4', {"...#.", "..##.", ".#.#.", "#..#.", "#####", "...#.", "...#."}},
    {'5', {"#####", "#....", "####.", "....#", "....#", "#...#", ".###."}},
    {'6', {"..##.", ".#...", "#....", "####.", "#...#", "#...#", ".###."}},
    {'7', {"#####", "....#", "...#.", "..#..", ".#...", ".#...", ".#..."}},
    {'8', {".###.", "#...#", "#...#", ".###.", "#...#", "#...#", ".###."}},
    {'9', {".###.", "#...#", "#...#", ".####", "....#", "...#.", ".##.."}},
    {'A', {".###.", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"}},
    {'B', {"####.", "#...#", "#...#", "####.", "#...#", "#...#", "####."}},
    {'C', {".###.", "#...#", "#....", "#....", "#....", "#...#", ".###."}},
    {'D', {"####.", "#...#", "#...#", "#...#", "#...#", "#...#", "####."}},
    {'E', {"#####", "#....", "#....", "####.", "#....", "#....", "#####"}},
    {'F', {"#####", "#....", "#....", "####.", "#....", "#....", "#...."}},
    {'G', {".###.", "#...#", "#....", "#.###", "#...#", "#...#", ".####"}},
    {'H', {"#...#", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"}},
    {'I', {".###.", "..#..", "..#..", "..#..", "..#..", "..#..", ".###."}},
    {'J', {"..###", "...#.", "...#.", "...#.", "...#.", "#..#.", ".##.."}},
    {'K', {"#...#", "#..#.", "#.#..", "##...", "#.#..", "#..#.", "#...#"}},
    {'L', {"#....", "#....", "#....", "#....", "#....", "#....", "#####"}},
    {'M', {"#...#", "##.##", "#.#.#", "#.#.#", "#...#", "#...#", "#...#"}},
    {'N', {"#...#", "#...#", "##..#", "#.#.#", "#..##", "#...#", "#...#"}},
    {'O', {".###.", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."}},
    {'P', {"####.", "#...#", "#...#", "####.", "#....", "#....", "#...."}},
    {'Q', {".###.", "#...#", "#...#", "#...#", "#.#.#", "#..#.", ".##.#"}},
    {'R', {"####.", "#...#", "#...#", "####.", "#.#..", "#..#.", "#...#"}},
    {'S', {".####", "#....", "#....", ".###.", "....#", "....#", "####."}},
    {'T', {"#####", "..#..", "..#..", "..#..", "..#..", "..#..", "..#.."}},
    {'U', {"#...#", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."}},
    {'V', {"#...#", "#...#", "#...#", "#...#", "#...#", ".#.#.", "..#.."}},
    {'W', {"#...#", "#...#", "#...#", "#.#.#", "#.#.#", "#.#.#", ".#.#."}},
    {'X', {"#...#", "#...#", ".#.#.", "..#..", ".#.#.", "#...#", "#...#"}},
    {'Y', {"#...#", "#...#", ".#.#.", "..#..", "..#..", "..#..", "..#.."}},
    {'Z', {"#####", "....#", "...#.", "..#..", ".#...", "#....", "#####"}},
    {'/', {"....#", "....#", "...#.", "..#..", ".#...", "#....", "#...."}},
    {'.', {".....", ".....", ".....", ".....", ".....", ".##..", ".##.."}},
    {'-', {".....", ".....", ".....", "#####", ".....", ".....", "....."}},
    {':', {".....", ".##..", ".##..", ".....", ".##..", ".##..", "....."}},
    {'!', {"..#..", "..#..", "..#..", "..#..", "..#..", ".....", "..#.."}},
};

const glyph* find_glyph(char c) {
  for (const glyph& g : font)
    if (g.c == c) return &g;
  return nullptr;
}

// Angle of (x, y) about the centre, degrees clockwise from +x (y grows down), 0..360.
double angle_of(double x, double y) {
  double a = std::atan2(y, x) * 180.0 / pi;
  return a < 0 ? a + 360.0 : a;
}

}  // namespace

shape circle(double cx, double cy, double r) {
  return {cx - r, cy - r, cx + r, cy + r,
          [=](double x, double y) { return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r; }};
}

shape ring(double cx, double cy, double inner, double outer) {
  return {cx - outer, cy - outer, cx + outer, cy + outer, [=](double x, double y) {
            double d = (x - cx) * (x - cx) + (y - cy) * (y - cy);
            return d <= outer * outer && d >= inner * inner;
          }};
}

shape rounded_rect(double x0, double y0, double x1, double y1, double radius) {
  return {x0, y0, x1, y1, [=](double x, double y) {
            if (x < x0 || x > x1 || y < y0 || y > y1) return false;
            double dx = std::max({x0 + radius - x, 0.0, x - (x1 - radius)});
            double dy = std::max({y0 + radius - y, 0.0, y - (y1 - radius)});
            return dx * dx + dy * dy <= radius * radius;
          }};
}

shape stroke(double x0, double y0, double x1, double y1, double width) {
  double h = width / 2;
  return {std::min(x0, x1) - h, std::min(y0, y1) - h, std::max(x0, x1) + h, std::max(y0, y1) + h,
          [=](double x, double y) {
            double vx = x1 - x0, vy = y1 - y0;
            double len2 = vx * vx + vy * vy;
            double t = len2 > 0 ? ((x - x0) * vx + (y - y0) * vy) / len2 : 0.0;
            t = std::clamp(t, 0.0, 1.0);
            double dx = x - (x0 + t * vx), dy = y - (y0 + t * vy);
            return dx * dx + dy * dy <= h * h;
          }};
}

shape polygon(std::vector<point> points) {
  if (points.size() < 3) throw std::invalid_argument("polygon needs three points");
  double x0 = points[0].x, x1 = x0, y0 = points[0].y, y1 = y0;
  for (const point& p : points) {
    x0 = std::min(x0, p.x);
    x1 = std::max(x1, p.x);
    y0 = std::min(y0, p.y);
    y1 = std::max(y1, p.y);
  }
  return {x0, y0, x1, y1, [pts = std::move(points)](double x, double y) {
            bool inside = false;
            for (std::size_t i = 0, j = pts.size() - 1; i < pts.size(); j = i++) {
              const point &a = pts[i], &b = pts[j];
              if ((a.y > y) != (b.y > y) && x < (b.x - a.x) * (y - a.y) / (b.y - a.y) + a.x)
                inside = !inside;
            }
            return inside;
          }};
}

shape sector(double cx, double cy, double inner, double outer, double from_deg, double to_deg) {
  double from = std::fmod(std::fmod(from_deg, 360.0) + 360.0, 360.0);
  double span = to_deg - from_deg;
  return {cx - outer, cy - outer, cx + outer, cy + outer, [=](double x, double y) {
            double d = (x - cx) * (x - cx) + (y - cy) * (y - cy);
            if (d > outer * outer || d < inner * inner) return false;
            double a = angle_of(x - cx, y - cy) - from;
            if (a < 0) a += 360.0;
            return a <= span;
          }};
}

shape minus(shape a, shape b) {
  return {a.x0, a.y0, a.x1, a.y1, [a = a.contains, b = b.contains](double x, double y) {
            return a(x, y) && !b(x, y);
          }};
}

bool font_has(char c) { return find_glyph(c) != nullptr; }

double text_width(double cell, std::string_view s) {
  return s.empty() ? 0.0 : (6.0 * static_cast<double>(s.size()) - 1.0) * cell;
}

shape text(double x, double y, double cell, std::string_view s) {
  std::vector<const glyph*> glyphs;
  for (char c : s) {
    const glyph* g = find_glyph(c);
    if (!g) throw std::invalid_argument(std::string("no glyph for '") + c + "'");
    glyphs.push_back(g);
  }
  return {x, y, x + text_width(cell, s), y + 7 * cell,
          [=](double px, double py) {
            if (px < x || py < y) return false;
            auto col = static_cast<std::size_t>((px - x) / cell);
            auto row = static_cast<std::size_t>((py - y) / cell);
            std::size_t index = col / 6, column = col % 6;
            if (index >= glyphs.size() || column >= 5 || row >= 7) return false;
            return glyphs[index]->rows[row][column] == '#';
          }};
}

shape centred_text(double cx, double cy, double cell, std::string_view s) {
  return text(cx - text_width(cell, s) / 2, cy - 3.5 * cell, cell, s);
}

canvas::canvas(int width, int height, rgba background)
    : width_(width), height_(height),
      colour_(static_cast<std::size_t>(width) * height * samples * samples * 4) {
  float a = background.a / 255.0f;
  for (std::size_t i = 0; i < colour_.size(); i += 4) {
    colour_[i] = background.r / 255.0f * a;
    colour_[i + 1] = background.g / 255.0f * a;
    colour_[i + 2] = background.b / 255.0f * a;
    colour_[i + 3] = a;
  }
}

void canvas::paint(const shape& s, rgba colour) {
  const int n = samples;
  int sx0 = std::max(0, static_cast<int>(std::floor(s.x0 * n)));
  int sy0 = std::max(0, static_cast<int>(std::floor(s.y0 * n)));
  int sx1 = std::min(width_ * n - 1, static_cast<int>(std::ceil(s.x1 * n)));
  int sy1 = std::min(height_ * n - 1, static_cast<int>(std::ceil(s.y1 * n)));
  float a = colour.a / 255.0f;
  float r = colour.r / 255.0f * a, g = colour.g / 255.0f * a, b = colour.b / 255.0f * a;
  for (int sy = sy0; sy <= sy1; ++sy) {
    for (int sx = sx0; sx <= sx1; ++sx) {
      if (!s.contains((sx + 0.5) / n, (sy + 0.5) / n)) continue;
      float* c = &colour_[(static_cast<std::size_t>(sy) * width_ * n + sx) * 4];
      c[0] = r + c[0] * (1 - a);
      c[1] = g + c[1] * (1 - a);
      c[2] = b + c[2] * (1 - a);
      c[3] = a + c[3] * (1 - a);
    }
  }
}

std::vector<std::uint8_t> canvas::pixels() const {
  const int n = samples;
  std::vector<std::uint8_t> out(static_cast<std::size_t>(width_) * height_ * 4);
  for (int y = 0; y < height_; ++y) {
    for (int x = 0; x < width_; ++x) {
      float sum[4] = {0, 0, 0, 0};
      for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) {
          const float* c = &colour_[((static_cast<std::size_t>(y) * n + j) * width_ * n + x * n + i) * 4];
          for (int k = 0; k < 4; ++k) sum[k] += c[k];
        }
      std::uint8_t* p = &out[(static_cast<std::size_t>(y) * width_ + x) * 4];
      float alpha = sum[3] / (n * n);
      for (int k = 0; k < 3; ++k) {
        float v = alpha > 0 ? sum[k] / (n * n) / alpha : 0.0f;
        p[k] = static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f));
      }
      p[3] = static_cast<std::uint8_t>(std::lround(std::clamp(alpha, 0.0f, 1.0f) * 255.0f));
    }
  }
  return out;
}

namespace {

void put_u32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(v >> shift));
}

void put_chunk(std::vector<std::uint8_t>& out, const char type[4], const std::vector<std::uint8_t>& data) {
  put_u32(out, static_cast<std::uint32_t>(data.size()));
  std::size_t start = out.size();
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), data.begin(), data.end());
  uLong crc = crc32(0L, out.data() + start, static_cast<uInt>(out.size() - start));
  put_u32(out, static_cast<std::uint32_t>(crc));
}

}  // namespace

std::vector<std::uint8_t> png_bytes(int width, int height, const std::vector<std::uint8_t>& pixels) {
  const std::size_t row = static_cast<std::size_t>(width) * 4;
  if (width <= 0 || height <= 0 || pixels.size() != row * height)
    throw std::invalid_argument("pixel count does not match the picture size");

  // Every row with filter type 0 (none).
  std::vector<std::uint8_t> raw;
  raw.reserve((row + 1) * height);
  for (int y = 0; y < height; ++y) {
    raw.push_back(0);
    raw.insert(raw.end(), pixels.begin() + y * row, pixels.begin() + (y + 1) * row);
  }
  uLongf packed_size = compressBound(static_cast<uLong>(raw.size()));
  std::vector<std::uint8_t> packed(packed_size);
  if (compress2(packed.data(), &packed_size, raw.data(), static_cast<uLong>(raw.size()), 9) != Z_OK)
    throw std::runtime_error("zlib compression failed");
  packed.resize(packed_size);

  std::vector<std::uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::vector<std::uint8_t> header;
  put_u32(header, static_cast<std::uint32_t>(width));
  put_u32(header, static_cast<std::uint32_t>(height));
  header.insert(header.end(), {8, 6, 0, 0, 0});  // 8 bits, RGBA, deflate, adaptive filters, no interlace
  put_chunk(out, "IHDR", header);
  put_chunk(out, "IDAT", packed);
  put_chunk(out, "IEND", {});
  return out;
}

void write_file(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  f.close();
  if (!f) throw std::runtime_error("Cannot write " + path);
}

// Draws the dashboard's pictures and writes them into every folder named on
// the command line: logo.png, cockpit.png and ignition-key.png.
#include <cmath>
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "emulator/web/tools/raster.h"

namespace {

constexpr double pi = 3.14159265358979323846;

constexpr rgba transparent{0, 0, 0, 0};
constexpr rgba navy{23, 38, 63, 255};
constexpr rgba orange{255, 122, 26, 255};
constexpr rgba white{236, 240, 245, 255};
constexpr rgba frame{58, 65, 80, 255};
constexpr rgba panel{22, 26, 33, 255};
constexpr rgba face{14, 17, 22, 255};
constexpr rgba silver{195, 201, 210, 255};
constexpr rgba groove{142, 150, 163, 255};
constexpr rgba pale{201, 209, 220, 255};
constexpr rgba green{53, 196, 106, 255};
constexpr rgba amber{242, 181, 29, 255};
constexpr rgba red{229, 69, 58, 255};
constexpr rgba lcd{159, 184, 160, 255};
constexpr rgba lcd_ink{28, 40, 30, 255};

std::vector<point> hexagon(double cx, double cy, double r) {
  std::vector<point> p;
  for (int i = 0; i < 6; ++i) {
    double a = (60.0 * i - 90.0) * pi / 180.0;
    p.push_back({cx + r * std::cos(a), cy + r * std::sin(a)});
  }
  return p;
}

point on_circle(double cx, double cy, double r, double deg) {
  double a = deg * pi / 180.0;
  return {cx + r * std::cos(a), cy + r * std::sin(a)};
}

struct picture {
  const char* name;
  canvas image;
};

// A hexagonal badge with a spark over the lettering.
canvas draw_logo() {
  canvas c(128, 128, transparent);
  c.paint(polygon(hexagon(64, 64, 62)), navy);
  c.paint(minus(polygon(hexagon(64, 64, 56)), polygon(hexagon(64, 64, 51))), orange);
  c.paint(polygon({{71, 16}, {52, 42}, {62, 42}, {56, 58}, {77, 31}, {66, 31}, {74, 16}}), orange);
  c.paint(centred_text(64, 72, 2.8, "DA660"), white);
  c.paint(centred_text(64, 100, 2, "ECU"), orange);
  return c;
}

// The instrument cluster: speedometer dial, tachometer bar, gear and odometer
// windows and three warning lamps.
canvas draw_cockpit() {
  canvas c(640, 320, transparent);
  c.paint(rounded_rect(0, 0, 640, 320, 36), frame);
  c.paint(rounded_rect(6, 6, 634, 314, 31), panel);

  // Speedometer: 0..180 km/h over 240 degrees, clockwise from lower left.
  const double cx = 196, cy = 162;
  c.paint(circle(cx, cy, 140), groove);
  c.paint(circle(cx, cy, 133), face);
  auto angle = [](double kmh) { return 150.0 + kmh / 180.0 * 240.0; };
  c.paint(sector(cx, cy, 123, 127, angle(0), angle(180)), pale);
  for (int kmh = 0; kmh <= 180; kmh += 10) {
    bool major = kmh % 20 == 0;
    point a = on_circle(cx, cy, major ? 105 : 113, angle(kmh));
    point b = on_circle(cx, cy, 123, angle(kmh));
    c.paint(stroke(a.x, a.y, b.x, b.y, major ? 4 : 2), major ? white : pale);
    if (major) {
      point t = on_circle(cx, cy, 86, angle(kmh));
      c.paint(centred_text(t.x, t.y, 2, std::to_string(kmh)), white);
    }
  }
  point tip = on_circle(cx, cy, 114, angle(50));
  point tail = on_circle(cx, cy, -20, angle(50));
  c.paint(stroke(tail.x, tail.y, tip.x, tip.y, 6), orange);
  c.paint(circle(cx, cy, 14), frame);
  c.paint(circle(cx, cy, 6), face);
  c.paint(centred_text(cx, cy + 62, 2, "KM/H"), pale);

  // Tachometer bar: twelve segments, green, amber, red.
  for (int i = 0; i < 12; ++i) {
    double x = 380 + i * 19;
    rgba colour = i < 8 ? green : i < 10 ? amber : red;
    c.paint(rounded_rect(x, 60, x + 15, 96, 3), colour);
  }
  c.paint(text(380, 106, 2, "RPM X1000"), pale);

  // Gear window and odometer.
  c.paint(rounded_rect(380, 140, 462, 232, 10), frame);
  c.paint(rounded_rect(384, 144, 458, 228, 8), face);
  c.paint(centred_text(421, 156, 1.5, "GEAR"), pale);
  c.paint(centred_text(421, 196, 6, "N"), green);
  c.paint(rounded_rect(480, 140, 608, 232, 10), frame);
  c.paint(rounded_rect(484, 144, 604, 228, 8), lcd);
  c.paint(centred_text(544, 160, 1.5, "ODO KM"), lcd_ink);
  c.paint(centred_text(544, 196, 3.2, "000.0"), lcd_ink);

  // Warning lamps: neutral, engine warning, fuel injection.
  c.paint(circle(412, 274, 18), green);
  c.paint(centred_text(412, 274, 2.4, "N"), face);
  c.paint(circle(472, 274, 18), amber);
  c.paint(centred_text(472, 274, 2.4, "!"), face);
  c.paint(circle(532, 274, 18), red);
  c.paint(centred_text(532, 274, 2, "FI"), face);
  return c;
}

// A key with a dark head (ring hole, lettering) and a toothed blade.
canvas draw_key() {
  canvas c(192, 192, transparent);
  c.paint(rounded_rect(94, 80, 114, 112, 4), frame);
  c.paint(polygon({{110, 84}, {170, 84}, {184, 95}, {176, 106}, {168, 116}, {160, 106},
                   {152, 118}, {144, 106}, {136, 114}, {128, 106}, {110, 106}}),
          silver);
  c.paint(stroke(116, 93, 166, 93, 3), groove);
  shape hole = circle(30, 96, 10);
  c.paint(minus(circle(62, 96, 48), hole), frame);
  c.paint(minus(circle(62, 96, 44), circle(30, 96, 13)), panel);
  c.paint(ring(30, 96, 10, 13), silver);
  c.paint(centred_text(72, 96, 3, "DA"), orange);
  return c;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "Usage: %s output-folder...\n", argv[0]);
    return 1;
  }
  try {
    std::vector<picture> pictures;
    pictures.push_back({"logo.png", draw_logo()});
    pictures.push_back({"cockpit.png", draw_cockpit()});
    pictures.push_back({"ignition-key.png", draw_key()});
    for (const picture& p : pictures) {
      std::vector<std::uint8_t> png = png_bytes(p.image.width(), p.image.height(), p.image.pixels());
      for (int i = 1; i < argc; ++i) write_file(std::string(argv[i]) + "/" + p.name, png);
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  return 0;
}

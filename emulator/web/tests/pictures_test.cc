// The dashboard pictures as the build wrote them, read back by a decoder of
// their own: structure, checksums, size of the image data, and content.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

namespace {

std::filesystem::path binary_dir() {
  const char* dir = std::getenv("DA660_BINARY_DIR");
  return dir ? dir : ".";
}

std::vector<std::uint8_t> read_bytes(const std::filesystem::path& path) {
  std::ifstream f(path, std::ios::binary);
  // Stream buffer iterators take raw bytes without skipping white space. A file that cannot be
  // opened gives an empty vector, which both tests check for.
  return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

// Most significant byte first, as PNG stores its numbers: 00 00 02 80 is 640. The casts come
// before the shifts because a byte of 0x80 or more shifted by 24 would not fit an int. at() throws
// instead of reading past the end.
std::uint32_t be32(const std::vector<std::uint8_t>& b, std::size_t at) {
  return std::uint32_t(b.at(at)) << 24 | std::uint32_t(b.at(at + 1)) << 16 |
         std::uint32_t(b.at(at + 2)) << 8 | b.at(at + 3);
}

// rgba stays empty when decoding stops early, while inflated_size is already set if just the size
// of the data was wrong.
struct decoded {
  std::uint32_t width = 0, height = 0;
  int depth = 0, colour_type = 0;
  std::size_t inflated_size = 0;
  std::vector<std::uint8_t> rgba;  // unfiltered, four bytes a pixel
};

// Picks whichever of left (a), above (b) and upper left (c) lies closest to a + b - c. For 10, 20,
// 10 the estimate is 20, so b wins. Ties go to a, then b; another order would decode some rows
// wrongly.
int paeth(int a, int b, int c) {
  int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
  return pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
}

// Decodes an 8-bit RGBA, non-interlaced PNG, failing the test on any fault.
decoded decode(const std::vector<std::uint8_t>& file) {
  decoded d;
  const std::uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  EXPECT_GE(file.size(), 8u);
  // EXPECT does not leave the function, so the early return is what protects the comparison below.
  if (file.size() < 8) return d;
  EXPECT_TRUE(std::equal(signature, signature + 8, file.begin())) << "signature";

  std::vector<std::uint8_t> idat;
  std::vector<std::string> types;
  std::size_t at = 8;
  // A chunk has 12 bytes besides its body: length, type and CRC, four each.
  while (at + 12 <= file.size()) {
    std::uint32_t length = be32(file, at);
    if (at + 12 + length > file.size()) {
      ADD_FAILURE() << "chunk runs past the end of the file";
      return d;
    }
    std::string type(file.begin() + at + 4, file.begin() + at + 8);
    const std::uint8_t* body = file.data() + at + 8;
    // The CRC covers the type and the body but not the length field, hence the start at + 4 and
    // the size length + 4.
    uLong crc = crc32(0L, file.data() + at + 4, length + 4);
    EXPECT_EQ(crc, be32(file, at + 8 + length)) << "CRC of chunk " << type;
    if (type == "IHDR") {
      EXPECT_EQ(length, 13u);
      d.width = be32(file, at + 8);
      d.height = be32(file, at + 12);
      d.depth = body[8];
      d.colour_type = body[9];
      EXPECT_EQ(body[10], 0) << "compression method";
      EXPECT_EQ(body[11], 0) << "filter method";
      EXPECT_EQ(body[12], 0) << "interlace method";
    } else if (type == "IDAT") {
      // The image data may be split over several IDAT chunks; joined in file order they form one
      // zlib stream.
      idat.insert(idat.end(), body, body + length);
    }
    types.push_back(type);
    at += 12 + length;
    // Stopping here leaves at just past IEND, so trailing bytes show up in the size comparison
    // below.
    if (type == "IEND") break;
  }
  EXPECT_EQ(at, file.size()) << "bytes after IEND";
  EXPECT_FALSE(types.empty());
  if (types.empty()) return d;
  EXPECT_EQ(types.front(), "IHDR");
  EXPECT_EQ(types.back(), "IEND");
  EXPECT_EQ(d.depth, 8);
  EXPECT_EQ(d.colour_type, 6);
  if (d.depth != 8 || d.colour_type != 6 || d.width == 0 || d.height == 0) return d;

  // Inflate everything, so that extra data shows up as a size mismatch.
  std::vector<std::uint8_t> raw;
  // Zeroing the structure sets its allocator fields to null, which makes zlib use its defaults.
  z_stream z{};
  EXPECT_EQ(inflateInit(&z), Z_OK);
  z.next_in = idat.data();
  z.avail_in = static_cast<uInt>(idat.size());
  int status = Z_OK;
  std::uint8_t buffer[65536];
  // Each pass empties the 64 KiB buffer into raw. A truncated stream ends the loop with a status
  // other than Z_STREAM_END, which the check below reports.
  while (status == Z_OK) {
    z.next_out = buffer;
    z.avail_out = sizeof buffer;
    status = inflate(&z, Z_NO_FLUSH);
    raw.insert(raw.end(), buffer, buffer + (sizeof buffer - z.avail_out));
    if (status == Z_BUF_ERROR && z.avail_in == 0) break;
  }
  EXPECT_EQ(status, Z_STREAM_END) << "the zlib stream is complete";
  EXPECT_EQ(z.avail_in, 0u) << "nothing follows the zlib stream";
  inflateEnd(&z);
  d.inflated_size = raw.size();

  const std::size_t stride = std::size_t(d.width) * 4;
  // Each row is one filter byte plus its pixels. For 640 by 320 that is 320 * 2561 = 819520 bytes.
  if (raw.size() != d.height * (1 + stride)) return d;
  d.rgba.assign(stride * d.height, 0);
  for (std::size_t y = 0; y < d.height; ++y) {
    int filter = raw[y * (1 + stride)];
    EXPECT_LE(filter, 4) << "filter type of row " << y;
    const std::uint8_t* in = &raw[y * (1 + stride) + 1];
    std::uint8_t* out = &d.rgba[y * stride];
    const std::uint8_t* up = y ? out - stride : nullptr;
    for (std::size_t i = 0; i < stride; ++i) {
      // Neighbours come from the bytes already rebuilt in out, not from the filtered input, and
      // count as 0 outside the picture. The left neighbour is four bytes back, the same channel of
      // the previous pixel.
      int a = i >= 4 ? out[i - 4] : 0, b = up ? up[i] : 0, c = up && i >= 4 ? up[i - 4] : 0;
      int p = filter == 1 ? a : filter == 2 ? b : filter == 3 ? (a + b) / 2 : filter == 4 ? paeth(a, b, c) : 0;
      // The cast wraps modulo 256, as PNG filtering requires: 250 + 10 becomes 4.
      out[i] = static_cast<std::uint8_t>(in[i] + p);
    }
  }
  return d;
}

struct colour {
  int r, g, b;
};

struct picture_case {
  const char* name;
  std::uint32_t width, height;
  bool transparent_corner;
  std::vector<colour> colours;  // each must appear, opaque, within a small tolerance
};

// Orange 255,122,26 accepts 249,128,20, for instance, but a half-transparent pixel of the exact
// colour does not count.
bool near(const std::uint8_t* p, colour c) {
  return p[3] == 255 && std::abs(p[0] - c.r) <= 6 && std::abs(p[1] - c.g) <= 6 && std::abs(p[2] - c.b) <= 6;
}

const colour white{236, 240, 245}, orange{255, 122, 26}, navy{23, 38, 63}, green{53, 196, 106},
    amber{242, 181, 29}, red{229, 69, 58}, silver{195, 201, 210};

const picture_case pictures[] = {
    {"logo.png", 128, 128, true, {navy, orange, white}},
    {"cockpit.png", 640, 320, true, {orange, white, green, amber, red}},
    {"ignition-key.png", 192, 192, true, {silver, orange}},
};

TEST(DashboardPictures, ValidPngsOfTheirSizeWithContent) {
  for (const picture_case& c : pictures) {
    SCOPED_TRACE(c.name);
    std::filesystem::path path = binary_dir() / "emulator/web" / c.name;
    std::vector<std::uint8_t> file = read_bytes(path);
    ASSERT_FALSE(file.empty()) << path;
    decoded d = decode(file);
    EXPECT_EQ(d.width, c.width);
    EXPECT_EQ(d.height, c.height);
    // Fatal, so a picture with the wrong amount of data also ends the test for the pictures after
    // it.
    ASSERT_EQ(d.inflated_size, std::size_t(d.height) * (1 + std::size_t(d.width) * 4));

    std::set<std::uint32_t> distinct;
    std::size_t opaque = 0, clear = 0;
    for (std::size_t i = 0; i < d.rgba.size(); i += 4) {
      const std::uint8_t* p = &d.rgba[i];
      // Packs the four channels into one number, so pixels that differ just in alpha count as
      // distinct.
      distinct.insert(std::uint32_t(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3]);
      opaque += p[3] == 255;
      clear += p[3] == 0;
    }
    const std::size_t pixels = d.rgba.size() / 4;
    EXPECT_GT(distinct.size(), 30u) << "shapes and smoothed edges";
    // Integer division: the 128 by 128 logo has 16384 pixels, so more than 3276 must be opaque.
    EXPECT_GT(opaque, pixels / 5) << "a fifth or more drawn";
    if (c.transparent_corner) {
      // Index 3 is the alpha byte of the first pixel.
      EXPECT_EQ(d.rgba[3], 0) << "top left corner is transparent";
      EXPECT_GT(clear, 0u);
    }
    for (colour want : c.colours) {
      bool found = false;
      for (std::size_t i = 0; i < d.rgba.size() && !found; i += 4) found = near(&d.rgba[i], want);
      EXPECT_TRUE(found) << "colour " << want.r << "," << want.g << "," << want.b;
    }
  }
}

TEST(DashboardPictures, BothRootsHoldTheSameFiles) {
  for (const picture_case& c : pictures) {
    SCOPED_TRACE(c.name);
    std::vector<std::uint8_t> a = read_bytes(binary_dir() / "emulator/web" / c.name);
    std::vector<std::uint8_t> b = read_bytes(binary_dir() / "bin/emulator/web" / c.name);
    // Two missing files would compare equal, so one of them has to be shown to have content.
    EXPECT_FALSE(a.empty());
    EXPECT_EQ(a, b);
  }
}

}  // namespace

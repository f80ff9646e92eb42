// Draws the four pictures of the HotSync action dialog (bitmaps 103-106 of
// the conduit) as 48 x 24, 16-colour, uncompressed BMP files:
//
//   bitmapgen OUTPUT_DIR
//
// writes synchronize.bmp, desktop_overwrites.bmp, handheld_overwrites.bmp
// and do_nothing.bmp. Each shows a handheld on the left and a desktop
// computer on the right; a side that is overwritten is drawn grey. Light
// grey (192, 192, 192) is the background: the dialog maps it to the button
// face colour. Build: c++ -std=c++17 -o bitmapgen bitmapgen.cpp
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr int kWidth = 48;
constexpr int kHeight = 24;

// The sixteen colours of the standard VGA palette, in index order.
enum Colour : uint8_t {
  kBlack, kMaroon, kGreen, kOlive, kNavy, kPurple, kTeal, kLightGrey,
  kGrey, kRed, kLime, kYellow, kBlue, kFuchsia, kAqua, kWhite
};
const uint8_t kPalette[16][3] = {  // red, green, blue
    {0, 0, 0},       {128, 0, 0},   {0, 128, 0},   {128, 128, 0},
    {0, 0, 128},     {128, 0, 128}, {0, 128, 128}, {192, 192, 192},
    {128, 128, 128}, {255, 0, 0},   {0, 255, 0},   {255, 255, 0},
    {0, 0, 255},     {255, 0, 255}, {0, 255, 255}, {255, 255, 255}};

class Picture {
 public:
  Picture() : pixels_(kWidth * kHeight, kLightGrey) {}

  void Set(int x, int y, uint8_t c) {
    if (x >= 0 && x < kWidth && y >= 0 && y < kHeight) pixels_[y * kWidth + x] = c;
  }
  void Fill(int x0, int y0, int x1, int y1, uint8_t c) {
    for (int y = y0; y <= y1; ++y)
      for (int x = x0; x <= x1; ++x) Set(x, y, c);
  }
  void Frame(int x0, int y0, int x1, int y1, uint8_t line, uint8_t fill) {
    Fill(x0, y0, x1, y1, line);
    Fill(x0 + 1, y0 + 1, x1 - 1, y1 - 1, fill);
  }

  // Rows are stored bottom-up, two pixels a byte, high nibble first; a row
  // of 48 pixels is 24 bytes, already a multiple of four.
  bool Write(const std::string& path) const {
    const uint32_t row_bytes = kWidth / 2;
    const uint32_t image_size = row_bytes * kHeight;
    const uint32_t offset = 14 + 40 + 16 * 4;
    std::vector<uint8_t> out;
    auto put16 = [&out](uint32_t v) {
      out.push_back(static_cast<uint8_t>(v));
      out.push_back(static_cast<uint8_t>(v >> 8));
    };
    auto put32 = [&put16](uint32_t v) {
      put16(v & 0xFFFF);
      put16(v >> 16);
    };
    out.push_back('B');
    out.push_back('M');
    put32(offset + image_size);
    put32(0);
    put32(offset);
    put32(40);          // BITMAPINFOHEADER
    put32(kWidth);
    put32(kHeight);     // positive: bottom-up
    put16(1);           // planes
    put16(4);           // bits per pixel
    put32(0);           // BI_RGB, uncompressed
    put32(image_size);
    put32(3780);        // 96 dpi
    put32(3780);
    put32(16);          // colours used
    put32(16);          // colours important
    for (const auto& rgb : kPalette) {
      out.push_back(rgb[2]);
      out.push_back(rgb[1]);
      out.push_back(rgb[0]);
      out.push_back(0);
    }
    for (int y = kHeight - 1; y >= 0; --y) {
      for (int x = 0; x < kWidth; x += 2) {
        out.push_back(static_cast<uint8_t>(pixels_[y * kWidth + x] << 4 |
                                           pixels_[y * kWidth + x + 1]));
      }
    }
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) return false;
    bool ok = std::fwrite(out.data(), 1, out.size(), f) == out.size();
    return std::fclose(f) == 0 && ok;
  }

 private:
  std::vector<uint8_t> pixels_;
};

// A handheld: dark case, green screen, four blue buttons; grey when it is
// the side that gets overwritten.
void DrawHandheld(Picture* p, bool grey) {
  uint8_t line = grey ? kGrey : kBlack;
  p->Frame(3, 1, 14, 22, line, grey ? kLightGrey : kGrey);
  p->Frame(5, 3, 12, 13, line, grey ? kWhite : kLime);
  for (int x = 5; x <= 11; x += 3) p->Fill(x, 16, x + 1, 17, grey ? kGrey : kBlue);
  p->Fill(6, 19, 11, 20, line);  // scroll button
}

// A desktop computer: monitor with a blue screen, stand, keyboard.
void DrawDesktop(Picture* p, bool grey) {
  uint8_t line = grey ? kGrey : kBlack;
  p->Frame(31, 1, 46, 15, line, grey ? kLightGrey : kGrey);
  p->Frame(33, 3, 44, 13, line, grey ? kWhite : kBlue);
  p->Fill(37, 16, 40, 17, line);
  p->Frame(30, 18, 47, 22, line, grey ? kLightGrey : kWhite);
  for (int x = 32; x <= 45; x += 2) p->Set(x, 20, line);
}

// An arrow two pixels thick from x 17 to 28 along rows y and y + 1.
void DrawArrow(Picture* p, int y, bool to_right, uint8_t c) {
  for (int x = 17; x <= 28; ++x) {
    int k = to_right ? x - 25 : 20 - x;  // position within the head
    if (k < 0) {
      p->Fill(x, y, x, y + 1, c);
    } else {
      int spread = 3 - k;
      p->Fill(x, y - spread, x, y + 1 + spread, c);
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: bitmapgen OUTPUT_DIR\n");
    return 2;
  }
  std::string dir = argv[1];
  Picture sync, desktop, handheld, nothing;

  DrawHandheld(&sync, false);
  DrawDesktop(&sync, false);
  DrawArrow(&sync, 6, true, kRed);
  DrawArrow(&sync, 14, false, kRed);

  DrawHandheld(&desktop, true);
  DrawDesktop(&desktop, false);
  DrawArrow(&desktop, 10, false, kRed);

  DrawHandheld(&handheld, false);
  DrawDesktop(&handheld, true);
  DrawArrow(&handheld, 10, true, kRed);

  DrawHandheld(&nothing, true);
  DrawDesktop(&nothing, true);
  nothing.Fill(19, 6, 21, 17, kBlack);
  nothing.Fill(24, 6, 26, 17, kBlack);

  bool ok = sync.Write(dir + "/synchronize.bmp") &&
            desktop.Write(dir + "/desktop_overwrites.bmp") &&
            handheld.Write(dir + "/handheld_overwrites.bmp") &&
            nothing.Write(dir + "/do_nothing.bmp");
  if (!ok) {
    std::fprintf(stderr, "bitmapgen: cannot write the pictures into %s\n", dir.c_str());
    return 1;
  }
  return 0;
}

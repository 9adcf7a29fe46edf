// Screenshots: the frame on screen enlarged into a PNG, row by row, and
// written as a new file that never replaces another.
#include "services/screenshot.h"

#include <png.h>

#include <algorithm>
#include <new>
#include <optional>

#include "services/platform.h"
#include "services/view.h"
#include "system/system.h"

namespace {

// Screenshots taken in one second get the numbers 2, 3, ... up to this.
constexpr int kMostInOneSecond = 1000;

std::optional<int64_t> noticeShownAt;

// ---- The PNG ------------------------------------------------------------------------

struct TpngOutput {
  std::vector<uint8_t> bytes;
  std::string error;
};

// libpng leaves by a long jump, so no exception may cross its frames: a
// message that cannot be kept is simply not kept.
void NoteError(png_structp png, png_const_charp message) {
  try {
    static_cast<TpngOutput*>(png_get_error_ptr(png))->error = message;
  } catch (const std::bad_alloc&) {
  }
  png_longjmp(png, 1);
}

void IgnoreWarning(png_structp, png_const_charp) {}

void Append(png_structp png, png_bytep data, png_size_t length) {
  auto* output = static_cast<TpngOutput*>(png_get_io_ptr(png));
  bool appended = true;
  try {
    output->bytes.insert(output->bytes.end(), data, data + length);
  } catch (const std::bad_alloc&) {
    appended = false;
  }
  if (!appended) png_error(png, "out of memory");
}

void Flush(png_structp) {}

// One canvas row, each pixel `block` times, as RGB bytes.
void EnlargeRow(const Tpixel* source, int block, png_bytep row) {
  for (int x = 0; x < kCanvasWidth; ++x) {
    const Tpixel p = source[x];
    const png_byte rgb[3] = {static_cast<png_byte>(p >> 16), static_cast<png_byte>(p >> 8),
                             static_cast<png_byte>(p)};
    for (int k = 0; k < block; ++k, row += 3) std::copy_n(rgb, 3, row);
  }
}

// Holds nothing that needs destroying, as libpng may leave it by a long jump.
bool WriteImage(png_structp png, png_infop info, const Tpixel* canvas, int block, png_bytep row) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_set_IHDR(png, info, static_cast<png_uint_32>(kCanvasWidth * block),
               static_cast<png_uint_32>(kCanvasHeight * block), 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  // The lines of a block repeat the one above: "up" makes them zeros, which
  // cost almost nothing to compress. A light compression keeps the pause in
  // play short (15-25 ms at scales 3 and 4, bench/screenshot_bench.cpp) for
  // files a fifth larger than the default's.
  png_set_compression_level(png, 3);
  png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE | PNG_FILTER_UP);
  png_write_info(png, info);
  for (int y = 0; y < kCanvasHeight; ++y) {
    EnlargeRow(canvas + static_cast<ptrdiff_t>(y) * kCanvasWidth, block, row);
    for (int line = 0; line < block; ++line) png_write_row(png, row);
  }
  png_write_end(png, info);
  return true;
}

// ---- Telling the player ----------------------------------------------------------------

void ReportFailure(const std::string& what, const std::string& reason) {
  WriteStderrLine("cannot save the screenshot " + what + ": " + reason);
  ShowTitleNotice("screenshot not saved: " + reason);
}

// The local time now; the start of the clock's count where the system cannot tell it.
std::tm LocalTimeNow() {
  const std::time_t now = std::time(nullptr);
  const std::tm* local = std::localtime(&now);
  return local != nullptr ? *local : std::tm{};
}

}  // namespace

std::string ScreenshotName(const std::tm& when, int nth) {
  char stamp[64];
  const size_t length = std::strftime(stamp, sizeof stamp, "%Y-%m-%d_%H-%M-%S", &when);
  std::string name(stamp, length);
  if (nth > 1) name.append(1, '_').append(std::to_string(nth));
  return name.append(".png");
}

std::vector<uint8_t> EncodeEnlargedPng(const Tpixel* canvas, int block, std::string& error) {
  block = std::clamp(block, 1, kLargestScreenshotBlock);
  TpngOutput output;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &output, NoteError, IgnoreWarning);
  png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
  if (info == nullptr) {
    png_destroy_write_struct(&png, nullptr);
    error = "libpng could not start";
    return {};
  }
  png_set_write_fn(png, &output, Append, Flush);
  std::vector<png_byte> row(static_cast<size_t>(3 * kCanvasWidth * block));
  const bool written = WriteImage(png, info, canvas, block, row.data());
  png_destroy_write_struct(&png, &info);
  if (written) return std::move(output.bytes);
  error = output.error;
  return {};
}

void TakeScreenshot() {
  std::string reason;
  const std::vector<uint8_t> png = EncodeEnlargedPng(PresentedPixels(), CanvasView().scale, reason);
  if (png.empty()) return ReportFailure("as a picture", reason);
  const std::string pictures = PicturesDirectory();
  if (pictures.empty()) return ReportFailure("anywhere", "no pictures folder or home folder is known");
  const std::string folder = SysJoin(pictures, kScreenshotFolderName);
  SysMakeFolders(folder);
  const std::tm now = LocalTimeNow();
  for (int nth = 1; nth <= kMostInOneSecond; ++nth) {
    const std::string name = ScreenshotName(now, nth);
    const std::string file = SysJoin(folder, name);
    switch (SysWriteNewFile(file, png, reason)) {
      case kNewFileWritten: return ShowTitleNotice("screenshot saved as " + name);
      case kNewFileNameTaken: continue;
      case kNewFileFailed: return ReportFailure("\"" + file + "\"", reason);
    }
  }
  ReportFailure("in \"" + folder + "\"", "every name for this second is taken");
}

void ShowTitleNotice(std::string_view text) {
  SetWindowTitle((std::string(kGameTitle) + " - " + std::string(text)).c_str());
  noticeShownAt = ClockMillis();
}

void EndTitleNoticeWhenDue() {
  if (!noticeShownAt || MillisSince(*noticeShownAt) < kTitleNoticeMillis) return;
  SetWindowTitle(kGameTitle);
  noticeShownAt.reset();
}

void ResetScreenshots() { noticeShownAt.reset(); }

// Screenshots: the frame on screen as a PNG at the window's scale, every
// virtual pixel a sharp block, in a PIGMENTBURGH folder of the player's
// pictures; the window's title says for a moment how it went.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

#include "services/services.h"

// The folder screenshots go in, inside the player's pictures folder.
constexpr const char* kScreenshotFolderName = "PIGMENTBURGH";
// The largest block a screenshot is enlarged by: 7680 by 4320 pixels, the
// whole of an 8K display. A window at a larger scale, which only a display
// reported absurdly large could give, is pictured at this one.
constexpr int kLargestScreenshotBlock = 16;
// How long the window's title tells how a screenshot went.
constexpr int64_t kTitleNoticeMillis = 2000;

// Takes a screenshot of the frame on screen (F2). The player learns how it
// went from the window's title; a failure also on standard error. Never stops
// the game.
void TakeScreenshot();

// The file name of the `nth` screenshot taken in the second `when` (local
// time): "2024-05-01_14-03-22.png", then "2024-05-01_14-03-22_2.png", ...
std::string ScreenshotName(const std::tm& when, int nth);
// The canvas enlarged to `block` by `block` squares, as an 8-bit RGB PNG.
// Empty, with libpng's reason in `error`, when it cannot be made.
std::vector<uint8_t> EncodeEnlargedPng(const Tpixel* canvas, int block, std::string& error);

// Shows "PIGMENTBURGH - `text`" as the window's title for kTitleNoticeMillis.
void ShowTitleNotice(std::string_view text);
// Puts the title back once the notice's time is up.
void EndTitleNoticeWhenDue();

// Forgets any notice, as at start-up (for tests).
void ResetScreenshots();

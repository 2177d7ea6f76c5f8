#pragma once

#include <QRect>

#include "common/Twips.h"

// Placement of the main window's pieces, in twips. The window's size is its
// outer size; frame, caption and menu bar take 100 twips of the width and
// 675 of the height.
namespace mainlayout {

constexpr int kTwipsPerPixel = twips::kPerPixel;
constexpr int kListWidth = 2415;  // as designed; the splitter changes it
constexpr int kMinListWidth = 1200;
constexpr int kSplitterWidth = 60;  // the gap between the list and the viewer
constexpr int kGotoHeight = 315;
constexpr int kTabHeight = 345;
constexpr int kTabWidth = 1215;
constexpr int kMinWidth = 8670;
constexpr int kFrameWidth = 100;
constexpr int kFrameHeight = 675;

struct Input {
  int width = 0;   // outer width
  int height = 0;  // outer height
  bool listShown = true;
  bool gotoShown = true;
  bool toolBarShown = true;
  int listWidth = kListWidth;
};

struct Result {
  QRect viewer;
  QRect gotoBar;
  QRect list;        // the add-cam panel takes the same place
  QRect tabAdd;      // opt(0)
  QRect tabList;     // opt(1)
  QRect splitter;    // the handle in the gap right of the list
  int minWidth = 0;  // outer; 0 for none
};

Result place(const Input& in);

// The list width a splitter drag may give for an outer window width: at least
// kMinListWidth, and leaving the viewer the room its toolbar needs.
int allowedListWidth(int wanted, int windowWidth);

using twips::toPixels;

}  // namespace mainlayout

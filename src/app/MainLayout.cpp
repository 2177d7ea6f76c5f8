#include "app/MainLayout.h"

#include <algorithm>

namespace mainlayout {

namespace {
// What the viewer needs beside the list for its toolbar: the minimum width without the list.
constexpr int kViewerMinWidth = kMinWidth - kListWidth;
}  // namespace

int allowedListWidth(int wanted, int windowWidth) {
  return std::max(kMinListWidth, std::min(wanted, windowWidth - kViewerMinWidth));
}

Result place(const Input& in) {
  Result r;
  const int listWidth = std::max(kMinListWidth, in.listWidth);
  if (in.toolBarShown) r.minWidth = in.listShown ? kViewerMinWidth + listWidth : kViewerMinWidth;
  const int width = std::max(in.width, r.minWidth);

  const int left = in.listShown ? listWidth + kSplitterWidth : 0;
  const int viewerWidth = width - (in.listShown ? listWidth + 70 : 0) - 100;
  const int viewerHeight = in.height - (in.gotoShown ? kGotoHeight + 60 : 0) - 675;
  r.viewer = QRect(left, 0, std::max(0, viewerWidth), std::max(0, viewerHeight));
  r.gotoBar = QRect(left, r.viewer.height() + 60, r.viewer.width(), kGotoHeight);

  const int listHeight = std::max(0, in.height - kTabHeight - 680);
  r.list = QRect(0, 0, listWidth, listHeight);
  // The two tabs share the list's width, overlapping by 15 as designed (1215 + 1200).
  const int tabWidth = (listWidth + 15) / 2;
  r.tabAdd = QRect(listWidth - tabWidth, listHeight, tabWidth, kTabHeight);
  r.tabList = QRect(0, listHeight, tabWidth, kTabHeight);
  r.splitter = QRect(listWidth, 0, kSplitterWidth, listHeight + kTabHeight);
  return r;
}

}  // namespace mainlayout

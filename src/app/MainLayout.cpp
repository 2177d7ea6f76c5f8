#include "app/MainLayout.h"

#include <algorithm>

namespace mainlayout {

Result place(const Input& in) {
  Result r;
  if (in.toolBarShown) r.minWidth = in.listShown ? kMinWidth : kMinWidth - kListWidth;
  const int width = std::max(in.width, r.minWidth);

  const int left = in.listShown ? kListWidth + 60 : 0;
  const int viewerWidth = width - (in.listShown ? kListWidth + 70 : 0) - 100;
  const int viewerHeight = in.height - (in.gotoShown ? kGotoHeight + 60 : 0) - 675;
  r.viewer = QRect(left, 0, std::max(0, viewerWidth), std::max(0, viewerHeight));
  r.gotoBar = QRect(left, r.viewer.height() + 60, r.viewer.width(), kGotoHeight);

  const int listHeight = std::max(0, in.height - kTabHeight - 680);
  r.list = QRect(0, 0, kListWidth, listHeight);
  r.tabAdd = QRect(1200, listHeight, kTabWidth, kTabHeight);
  r.tabList = QRect(0, listHeight, kTabWidth, kTabHeight);
  return r;
}

}  // namespace mainlayout

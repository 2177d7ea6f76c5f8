/*
 * Finds a cam's name by address, asking the cam list before the favorites.
 */
#include "app/CamNames.h"

#include "app/Favorites.h"
#include "camlist/CamStore.h"
#include "net/CamUrl.h"

namespace camnames {

QString nameOf(const QString& url, const CamStore& list, const Favorites& favorites) {
  for (const QString& key : {url, QStringLiteral("http://") + url})
    if (const CamNode* n = list.find(key); n && n->isCam()) return n->text;
  for (const Favorites::Item& item : favorites.items())
    if (!item.favorite.name.isEmpty() && camurl::normalizeUrl(item.favorite.url) == url)
      return item.favorite.name;
  return {};
}

}  // namespace camnames

/*
 * Holds the favorites as a list that is never empty and moves it to and from one section of an ini
 * file. Loading and rebuilding replace the whole list, adding appends to it, and saving writes
 * only what compacted() lets through, so the stored indexes run from 0 without gaps.
 */
#include "app/Favorites.h"

#include "common/IniFile.h"

namespace {
const QString kSection = QStringLiteral("FAVORITES");
QString indexed(const char* word, int i) {
  return QStringLiteral("%1[%2]").arg(QLatin1String(word)).arg(i);
}
}  // namespace

Favorites::Favorites() { m_items.append(Item{}); }

bool Favorites::add(const QString& name, const QString& url) {
  if (name.isEmpty() || url.isEmpty()) return false;
  // On a fresh list the hidden item 0 stays where it is, so the first favorite added lands at
  // index 1; once saved and loaded again it is at index 0.
  m_items.append({{name, url}, true});
  return true;
}

void Favorites::rebuild(const QList<Favorite>& favorites) {
  m_items.clear();
  m_items.append(Item{});
  for (qsizetype i = 0; i < favorites.size(); ++i) {
    if (i == 0)
      m_items[0] = {favorites[0], true};
    else
      m_items.append({favorites[i], true});
  }
}

QList<Favorite> Favorites::compacted() const {
  QList<Favorite> out;
  for (const Item& item : m_items)
    if (!item.favorite.name.isEmpty() && !item.favorite.url.isEmpty()) out.append(item.favorite);
  return out;
}

std::optional<int> Favorites::parseCount(const QString& text) {
  const QString t = text.trimmed();
  // Nine digits fit an int, so toInt() below cannot overflow. The length counts leading zeros too:
  // "0000000005" is refused.
  if (t.isEmpty() || t.size() > 9) return std::nullopt;
  for (QChar c : t)
    if (c < QLatin1Char('0') || c > QLatin1Char('9')) return std::nullopt;
  const int n = t.toInt();
  if (n > kMaxCount) return std::nullopt;
  return n;
}

void Favorites::load(const IniFile& ini) {
  const std::optional<int> count = parseCount(ini.value(kSection, QStringLiteral("count")));
  // Without a usable count the present items stay, which keeps item 0 in existence.
  if (!count || *count == 0) return;
  // Entries missing from the file still give (empty) items, as the count says;
  // they are dropped again when stored.
  m_items.clear();
  for (int i = 0; i < *count; ++i)
    m_items.append(
        {{ini.value(kSection, indexed("name", i)), ini.value(kSection, indexed("url", i))}, true});
}

void Favorites::save(IniFile& ini) const {
  const QList<Favorite> stored = compacted();
  for (int i = 0; i < stored.size(); ++i) {
    ini.setValue(kSection, indexed("NAME", i), stored[i].name);
    ini.setValue(kSection, indexed("URL", i), stored[i].url);
  }
  ini.setValue(kSection, QStringLiteral("COUNT"), QString::number(stored.size()));
}

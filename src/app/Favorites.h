#pragma once

#include <QList>
#include <QString>
#include <optional>

class IniFile;

// One item of the Favorites menu: its caption and the cam's URL field.
struct Favorite {
  QString name;
  QString url;
  friend bool operator==(const Favorite&, const Favorite&) = default;
};

// The Favorites menu's items as data. Item 0 always exists; it is hidden and
// empty until favorites are loaded or rebuilt into it. Items with an empty
// name or URL are not stored.
class Favorites {
 public:
  // A stored COUNT above this loads nothing: no one keeps that many, and a
  // broken file must not build a huge menu.
  static constexpr int kMaxCount = 1000;

  struct Item {
    Favorite favorite;
    bool visible = false;
  };

  Favorites();

  const QList<Item>& items() const { return m_items; }

  // Appends an item when both texts are given; false otherwise.
  bool add(const QString& name, const QString& url);
  // Item 0 empty and hidden, then one visible item per favorite, from index 0.
  void rebuild(const QList<Favorite>& favorites);
  // The items that would be stored, in order.
  QList<Favorite> compacted() const;

  // Section FAVORITES: COUNT, NAME[i], URL[i].
  void load(const IniFile& ini);
  void save(IniFile& ini) const;

  // Parses COUNT: a whole decimal number from 0 to kMaxCount, else nothing.
  static std::optional<int> parseCount(const QString& text);

 private:
  QList<Item> m_items;
};

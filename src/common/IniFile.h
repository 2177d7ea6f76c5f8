#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>

#include "common/AtomicSave.h"

// A private-profile (INI) file kept as its own bytes, so that writing a key
// leaves every other line exactly as it was. Text is Windows-1252.
//
// - sections and keys are looked up without regard to case;
// - a missing file, section or key reads as the empty text;
// - values are cut to their first 749 characters when read;
// - setting a key replaces its line in place, adds it at the end of its
//   section, or creates the section at the end of the file;
// - lines end in CR LF when written; LF-only files read as well.
//
// A line break inside a value would end the line and let the rest of the value
// pose as keys of its own, so CR and LF inside values are stored as the bytes
// 0x0E and 0x0F and turned back when read.
class QIODevice;

class IniFile {
 public:
  static constexpr int kMaxValueLength = 749;
  // Larger files are taken as unreadable: reads give empty texts, saves fail.
  static constexpr qint64 kMaxFileSize = 16 * 1024 * 1024;

  IniFile() = default;
  explicit IniFile(const QByteArray& bytes);

  // A missing file gives an empty, loaded IniFile; an unreadable or oversized
  // one gives an empty IniFile whose isReadable() is false.
  static IniFile load(const QString& path);
  // The same from an open device, asking it for its size plus one byte
  // (a device that goes on past its size is read on, up to the cap).
  static IniFile read(QIODevice& device);

  bool isReadable() const { return m_readable; }

  QString value(const QString& section, const QString& key) const;
  void setValue(const QString& section, const QString& key, const QString& value);

  QByteArray toBytes() const;

  // Replaces the file whole through the save helper. Fails with the reason
  // when the file or its folder cannot be written, and for a file that could
  // not be read (it is not replaced by what little was read); the file is
  // then left as it was.
  atomicsave::Result save(const QString& path) const;

 private:
  struct Line {
    QByteArray text;
    // Lower-cased section name this line belongs to, and for a key line its
    // lower-cased key; empty key for section headers, blank and other lines.
    QString section;
    QString key;
    bool isHeader = false;
  };

  void parse(const QByteArray& bytes);
  void reindex();
  static QString lookupKey(const QString& section, const QString& key);

  QList<Line> m_lines;
  QHash<QString, qsizetype> m_index;  // first line of each "section\nkey"
  bool m_readable = true;
  QString m_unreadable;  // why the file could not be read
};

// The program's only INI access, named as the rest of the program knows it.
QString GetFromINI(const QString& section, const QString& key, const QString& fileName);
// Writes the key in upper case. False when the file could not be written.
bool WriteToINI(const QString& section, const QString& key, const QString& value,
                const QString& fileName);

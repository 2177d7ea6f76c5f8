#pragma once

#include <QString>

class IniFile;

// How a cam's stream is played beyond its URL field, which list.dat has no
// room for: section STREAMS of pref.ini, one key per cam named by its URL
// field, with the value "tcp" or "udp", then a comma and the sub-stream.
struct StreamPrefs {
  // A second, smaller stream of the cam for the wall; empty: the cam's own.
  // Never with a password.
  QString sub;
  // RTP over UDP instead of interleaved in the RTSP connection.
  bool udp = false;

  bool isEmpty() const { return sub.isEmpty() && !udp; }
  bool operator==(const StreamPrefs&) const = default;

  // Nothing stored reads as empty.
  static StreamPrefs read(const IniFile& ini, const QString& urlField);
  // The sub-stream loses any password; empty prefs clear the cam's entry.
  static void write(IniFile& ini, const QString& urlField, const StreamPrefs& prefs);

  // The key a URL field is stored under: the field itself, with "%" and what
  // an INI line cannot hold in a key ("=", ";", "[", "]", spaces, control
  // characters) percent-encoded, so any field reads back byte for byte.
  static QString keyOf(const QString& urlField);
  static QString fieldOfKey(const QString& key);
};

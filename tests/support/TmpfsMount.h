#pragma once

#include <QByteArray>
#include <QString>

// A small tmpfs mounted over a folder, to save onto a real file system that
// is full. Mounting needs root; available() says why not otherwise.
class TmpfsMount {
 public:
  // Mounts sizeKib of tmpfs over folder (created when missing).
  TmpfsMount(const QString& folder, int sizeKib);
  ~TmpfsMount();
  TmpfsMount(const TmpfsMount&) = delete;
  TmpfsMount& operator=(const TmpfsMount&) = delete;

  bool available() const { return m_mounted; }
  QString whyNot() const { return m_whyNot; }

  // Writes a filler file until the file system has no room left.
  bool fill();

 private:
  QString m_folder;
  QString m_whyNot;
  bool m_mounted = false;
};

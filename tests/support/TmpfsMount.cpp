/*
 * Puts a small tmpfs over a folder for as long as the object lives, so a test can save onto a disk
 * that is really full. The constructor either mounts it or leaves the reason in m_whyNot. Ask
 * available() before calling fill(), which would otherwise write into the ordinary folder.
 */
#include "support/TmpfsMount.h"

#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <cerrno>

TmpfsMount::TmpfsMount(const QString& folder, int sizeKib) : m_folder(folder) {
  if (::geteuid() != 0) {
    m_whyNot = QStringLiteral("mounting a small tmpfs needs root");
    return;
  }
  QDir().mkpath(folder);
  const QByteArray path = QFile::encodeName(folder);
  ::umount2(path.constData(), MNT_DETACH);  // left by a test that crashed
  const QByteArray options = "size=" + QByteArray::number(sizeKib) + "k,nr_inodes=1000,mode=0755";
  if (::mount("tmpfs", path.constData(), "tmpfs", 0, options.constData()) != 0) {
    m_whyNot = QStringLiteral("cannot mount a tmpfs here: ") + qt_error_string(errno);
    return;
  }
  m_mounted = true;
}

TmpfsMount::~TmpfsMount() {
  if (m_mounted) ::umount2(QFile::encodeName(m_folder).constData(), MNT_DETACH);
}

bool TmpfsMount::fill() {
  const QByteArray path = QFile::encodeName(m_folder + QStringLiteral("/filler"));
  const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  const QByteArray block(4096, 'f');
  bool full = false;
  // At most 2^20 blocks of 4096 bytes, 4 GiB, are tried, and an error other than ENOSPC does not
  // count as full.
  for (int i = 0; i < 1 << 20 && !full; ++i)
    if (::write(fd, block.constData(), size_t(block.size())) < 0) full = errno == ENOSPC;
  // The last part of a page still fits byte by byte.
  while (full && ::write(fd, "f", 1) == 1) {
  }
  ::close(fd);
  return full;
}

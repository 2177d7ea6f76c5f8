/*
 * Lets an export write to a file that does not yet carry the target's name, then moves it into
 * place with one rename. The order is open(), writing through writePath(), then finish(), which
 * returns EBADF if no file is open. Without a successful finish() the destructor closes the
 * descriptor and unlinks any temporary name in m_named, and an older target stays as it was.
 */
#include "record/ExportFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstdlib>
#include <utility>

ExportFile::ExportFile(QString target) : m_target(std::move(target)) {}

ExportFile::~ExportFile() {
  if (m_fd >= 0) ::close(m_fd);
  if (!m_named.isEmpty()) ::unlink(QFile::encodeName(m_named).constData());
}

int ExportFile::open() {
  const QByteArray folder = QFile::encodeName(QFileInfo(m_target).absolutePath());
  m_fd = ::open(folder.constData(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0644);
  if (m_fd >= 0) {
    m_writePath = QStringLiteral("/proc/self/fd/%1").arg(m_fd);
    return 0;
  }
  // These errno values mean that unnamed files are not supported here; others, such as EACCES, go
  // back to the caller.
  if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) return errno;
  QByteArray name = QFile::encodeName(m_target) + ".ovisto-save-XXXXXX";
  m_fd = ::mkostemp(name.data(), O_CLOEXEC);
  if (m_fd < 0) return errno;
  ::fchmod(m_fd, 0644);
  m_named = QFile::decodeName(name);
  m_writePath = m_named;
  return 0;
}

int ExportFile::finish() {
  if (m_fd < 0) return EBADF;
  if (::fsync(m_fd) != 0 && errno != EINVAL) return errno;
  const QByteArray target = QFile::encodeName(m_target);
  if (m_named.isEmpty()) {
    // An unnamed file gets a temporary name first: linkat cannot replace a file.
    QByteArray name = target + ".ovisto-save-";
    static const char kDigits[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    for (int attempt = 0; attempt < 100; ++attempt) {
      QByteArray candidate = name;
      for (int i = 0; i < 6; ++i) candidate += kDigits[std::rand() % 36];
      // The link goes through the /proc path, which AT_SYMLINK_FOLLOW resolves to the open file.
      const QByteArray proc = QFile::encodeName(m_writePath);
      if (::linkat(AT_FDCWD, proc.constData(), AT_FDCWD, candidate.constData(),
                   AT_SYMLINK_FOLLOW) == 0) {
        m_named = QFile::decodeName(candidate);
        break;
      }
      if (errno != EEXIST) return errno;
    }
    if (m_named.isEmpty()) return EEXIST;
  }
  if (::rename(QFile::encodeName(m_named).constData(), target.constData()) != 0) return errno;
  // Cleared so that the destructor does not unlink a name this file no longer has.
  m_named.clear();
  ::close(m_fd);
  m_fd = -1;
  return 0;
}

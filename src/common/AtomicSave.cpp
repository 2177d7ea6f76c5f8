#include "common/AtomicSave.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <atomic>
#include <cerrno>
#include <cstring>

namespace atomicsave {
namespace {

using Step = StepHook::Step;

std::atomic<StepHook*> g_hook{nullptr};

const QString kTag = QStringLiteral(".ovisto-save-");
constexpr int kRandomLetters = 6;
// A long name is cut in the temporary's name so that the tag still fits.
constexpr qsizetype kMaxBaseBytes = 200;
// Several writes for a large file, so a kill can land between any two.
constexpr qsizetype kChunk = 256 * 1024;

// errno of the hook for this step, 0 to run it.
int injected(Step step, const QString& target) {
  StepHook* hook = g_hook.load();
  return hook ? hook->before(step, target) : 0;
}

Result failure(int code) {
  if (code == 0) code = EIO;
  return {qt_error_string(code), code};
}

// The file a link chain ends in; the path itself when it is no link.
QString finalTarget(const QString& path) {
  QFileInfo info(path);
  for (int depth = 0; depth < 128 && info.isSymLink(); ++depth) info.setFile(info.symLinkTarget());
  return info.isSymLink() ? path : info.filePath();
}

QByteArray randomLetters() {
  static const char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  QByteArray out(kRandomLetters, '\0');
  for (char& c : out) c = kLetters[QRandomGenerator::global()->bounded(int(sizeof(kLetters) - 1))];
  return out;
}

// Opens a new temporary file beside target; -1 with errno set on failure.
int createTemporary(const QString& target, QByteArray* name) {
  const QFileInfo info(target);
  const QByteArray folder = QFile::encodeName(info.absolutePath());
  const QByteArray base = QFile::encodeName(info.fileName()).left(kMaxBaseBytes);
  for (int attempt = 0; attempt < 100; ++attempt) {
    *name = folder + '/' + base + QFile::encodeName(kTag) + randomLetters();
    // The umask applies as for any new file.
    const int fd = ::open(name->constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  errno = EEXIST;
  return -1;
}

int writeAll(int fd, QByteArrayView bytes, const QString& target) {
  qsizetype done = 0;
  while (done < bytes.size()) {
    if (const int code = injected(Step::Write, target)) return code;
    const qsizetype want = qMin(kChunk, bytes.size() - done);
    const ssize_t n = ::write(fd, bytes.data() + done, size_t(want));
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (n == 0) return EIO;
    done += n;
  }
  return 0;
}

int syncFile(int fd, const QString& target) {
  if (const int code = injected(Step::Sync, target)) return code;
  while (::fsync(fd) != 0) {
    if (errno == EINTR) continue;
    // A file system that cannot sync has nothing more to write out.
    if (errno == EINVAL || errno == ENOTSUP) return 0;
    return errno;
  }
  return 0;
}

int closeFile(int fd, const QString& target) {
  const int code = injected(Step::Close, target);
  // Closed even when the step is made to fail, as a failing close does.
  const int result = ::close(fd);
  if (code) return code;
  // After EINTR the descriptor is closed on Linux and the data was synced.
  return result != 0 && errno != EINTR ? errno : 0;
}

void syncFolder(const QByteArray& folder) {
  const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);  // the rename is done; a folder that cannot sync changes nothing
  ::close(fd);
}

}  // namespace

Result save(const QString& path, QByteArrayView bytes) {
  if (path.isEmpty()) return failure(ENOENT);
  const QString target = finalTarget(path);
  const QByteArray targetName = QFile::encodeName(target);

  struct stat old = {};
  const bool existed = ::stat(targetName.constData(), &old) == 0;
  if (existed && S_ISDIR(old.st_mode)) return failure(EISDIR);
  // A device or a pipe is not replaced by a plain file.
  if (existed && !S_ISREG(old.st_mode)) return {QStringLiteral("Not a regular file")};
  // A read-only file is not replaced behind the user's back.
  if (existed && ::access(targetName.constData(), W_OK) != 0) return failure(errno);

  if (const int code = injected(Step::Create, target)) return failure(code);
  QByteArray temporary;
  const int fd = createTemporary(target, &temporary);
  if (fd < 0) return failure(errno);

  int code = 0;
  if (existed && ::fchmod(fd, old.st_mode & 07777) != 0) code = errno;
  if (!code) code = writeAll(fd, bytes, target);
  if (!code) code = syncFile(fd, target);
  if (const int closed = closeFile(fd, target); !code) code = closed;
  if (!code) code = injected(Step::Rename, target);
  if (!code && ::rename(temporary.constData(), targetName.constData()) != 0) code = errno;
  if (code) {
    ::unlink(temporary.constData());
    return failure(code);
  }
  syncFolder(QFile::encodeName(QFileInfo(target).absolutePath()));
  return {};
}

Result remove(const QString& path) {
  if (::unlink(QFile::encodeName(path).constData()) == 0 || errno == ENOENT) return {};
  return failure(errno);
}

QString failureText(const QString& path, const Result& result) {
  return QStringLiteral("Could not save %1: %2.").arg(QDir::toNativeSeparators(path), result.error);
}

QString pictureNotEncoded() { return QStringLiteral("The picture could not be encoded"); }

bool isTemporaryName(const QString& fileName) {
  static const QRegularExpression pattern(
      QStringLiteral("^.+\\.ovisto-save-[A-Za-z0-9]{%1}$").arg(kRandomLetters));
  return pattern.match(fileName).hasMatch();
}

int removeLeftOvers(const QString& folder, std::chrono::seconds minAge) {
  const QDir dir(folder);
  const QDateTime before = QDateTime::currentDateTimeUtc().addSecs(-minAge.count());
  int removed = 0;
  const QFileInfoList entries =
      dir.entryInfoList({QStringLiteral("*") + kTag + QStringLiteral("*")},
                        QDir::Files | QDir::Hidden | QDir::NoSymLinks);
  for (const QFileInfo& entry : entries) {
    if (!isTemporaryName(entry.fileName()) || entry.lastModified().toUTC() > before) continue;
    if (QFile::remove(entry.filePath())) ++removed;
  }
  return removed;
}

void setStepHook(StepHook* hook) { g_hook.store(hook); }

}  // namespace atomicsave

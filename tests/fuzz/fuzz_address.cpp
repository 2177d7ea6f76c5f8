// The address parser on any URL field and any Location: the goto bar's text
// leads back to the same cam, a redirect never carries the extra header, and
// request lines hold printable ASCII only.
#include <QByteArray>
#include <QString>
#include <cstdint>
#include <cstdlib>

#include "common/Cp1252.h"
#include "net/CamUrl.h"
#include "net/HttpRequest.h"

namespace {

void checkPath(const QString& path) {
  const QString sent = httprequest::encodePath(path);
  for (const QChar c : sent) {
    if (c.unicode() <= 0x20 || c.unicode() >= 0x7F) abort();
  }
  // Encoding what is already encoded changes nothing.
  if (httprequest::encodePath(sent) != sent) abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
  // A URL field, then after the first 0xFE byte a Location.
  const qsizetype split = bytes.indexOf('\xfe');
  const QString field = cp1252::decode(split < 0 ? bytes : bytes.left(split));
  const QByteArray location = split < 0 ? QByteArray() : bytes.mid(split + 1);

  const CamUrl a = CamUrl::parse(field);
  if (a.hostPart.contains(QLatin1Char('/')) || !a.path.startsWith(QLatin1Char('/'))) abort();
  if (a.host.contains(QChar(1)) || a.path.contains(QChar(1))) abort();
  checkPath(a.path);

  // What ImageChange shows, typed into the goto bar, is the same cam (unless
  // the field names a scheme twice, "http://http://...", which no cam does).
  const QString rest = a.hostPart + a.path;
  const bool twice = rest.startsWith(QLatin1String("http://"), Qt::CaseInsensitive) ||
                     rest.startsWith(QLatin1String("https://"), Qt::CaseInsensitive);
  const CamUrl again = CamUrl::parse(camurl::normalizeUrl(a.eventAddress()));
  if (!twice && (again.tls != a.tls || again.host != a.host || again.port() != a.port() ||
                 again.path != a.path || !again.extraHeader.isEmpty()))
    abort();

  // The parser lets only safe Locations through; resolved against a host
  // that is itself safe, they never bring a header or a dirty host.
  if (!location.isEmpty() && httprequest::isSafeValue(location) &&
      httprequest::isSafeValue(a.hostPart)) {
    const QString next = camurl::resolveLocation(cp1252::decode(location), a);
    if (next.contains(QChar(1))) abort();
    const CamUrl target = CamUrl::parse(next);
    if (!target.extraHeader.isEmpty()) abort();
    checkPath(target.path);
    // The path goes out percent-encoded; the host must be clean and present.
    if (!twice && (!httprequest::isSafeValue(target.hostPart) ||
                   (!next.isEmpty() && !a.host.isEmpty() && target.host.isEmpty())))
      abort();
  }
  return 0;
}

// The URL field's parser on any text: the value formatted back as a field
// parses to the same value, and the parts never hold what ends them.
#include <QString>
#include <cstdint>

#include "FuzzCheck.h"
#include "common/Cp1252.h"
#include "net/CamUrl.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QString field = cp1252::decode(fuzzBytes(data, size));
  const CamUrl url = CamUrl::parse(field);
  FUZZ_CHECK(url.path.startsWith(QLatin1Char('/')));
  FUZZ_CHECK(!url.hostPart.contains(QLatin1Char('/')) && !url.hostPart.contains(QChar(1)));
  FUZZ_CHECK(url.tls ==
             (url.scheme == CamUrl::Scheme::Https || url.scheme == CamUrl::Scheme::Rtsps));
  const QString again = url.toField();
  FUZZ_CHECK(CamUrl::parse(again) == url);
  FUZZ_CHECK(CamUrl::parse(again).toField() == again);
  return 0;
}

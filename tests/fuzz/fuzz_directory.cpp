// The directory's reply: the header block has no say in the records, every
// address comes once, and the records survive the zipped cam list they are
// imported through.
#include "FuzzCheck.h"
#include "camlist/ListFile.h"
#include "common/Cp1252.h"
#include "net/DirectoryProtocol.h"

// Parses the input as a reply, then checks the result against a second parse and a trip through
// the list file.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QString reply = cp1252::decode(fuzzBytes(data, size));
  const directory::Reply parsed = directory::parseReply(reply);
  if (parsed.noCams) FUZZ_CHECK(parsed.records.isEmpty());

  QStringList urls;
  for (const directory::Record& r : parsed.records) {
    FUZZ_CHECK(!urls.contains(r.url));
    urls << r.url;
  }

  // The first blank line ends the header block; + 4 skips its CR LF CR LF.
  const qsizetype headerEnd = reply.indexOf(QLatin1String("\r\n\r\n"));
  if (headerEnd >= 0) {
    const QString body = reply.mid(headerEnd + 4);
    // The same body behind a fixed header must give the same result.
    const directory::Reply other = directory::parseReply(
        QStringLiteral("HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nConnection: close\r\n\r\n") +
        body);
    FUZZ_CHECK(other.noCams == parsed.noCams);
    FUZZ_CHECK(other.records == parsed.records);
  } else {
    // Without a blank line there is no body, so not even noCams may be set.
    FUZZ_CHECK(!parsed.noCams && parsed.records.isEmpty());
  }

  std::vector<listfile::Record> ticked;
  for (const directory::Record& r : parsed.records) ticked.push_back({r.category, r.name, r.url});
  const listfile::Parsed imported = listfile::parse(listfile::encode(ticked, true), true);
  FUZZ_CHECK(imported.records.size() == ticked.size());
  for (size_t i = 0; i < ticked.size(); ++i) {
    // The list file writes its separator 0xFF as a plain y, so equality here also means that no
    // directory field holds that character.
    FUZZ_CHECK(imported.records[i].category == ticked[i].category);
    FUZZ_CHECK(imported.records[i].name == ticked[i].name);
    FUZZ_CHECK(imported.records[i].urlField == ticked[i].urlField);
  }
  return 0;
}

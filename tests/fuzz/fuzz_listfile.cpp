// list.dat and the zipped cam list: what a read gives is saved byte for byte
// the same after a second round, also through the cam store, and a list the
// program wrote reads back as the records it was written from.
#include <fuzzer/FuzzedDataProvider.h>

#include "FuzzCheck.h"
#include "camlist/CamStore.h"
#include "camlist/ListFile.h"
#include "common/Cp1252.h"

namespace {

bool sameRecords(const std::vector<listfile::Record>& a, const std::vector<listfile::Record>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (a[i].category != b[i].category || a[i].name != b[i].name || a[i].urlField != b[i].urlField)
      return false;
  return true;
}

void readThenSave(const QByteArray& bytes, bool zipped) {
  const listfile::Parsed first = listfile::parse(bytes, zipped);
  if (zipped && !bytes.startsWith(listfile::kZipMagic)) {
    FUZZ_CHECK(first.kind == listfile::Parsed::Kind::NotZipped);
    FUZZ_CHECK(first.records.empty());
    return;
  }
  const QByteArray saved = listfile::encode(first.records, zipped);
  FUZZ_CHECK(saved.isEmpty() == first.records.empty());
  const listfile::Parsed again = listfile::parse(saved, zipped);
  FUZZ_CHECK(sameRecords(again.records, first.records));
  FUZZ_CHECK(listfile::encode(again.records, zipped) == saved);
}

// list.dat goes through the store: loaded cam by cam as the cam list does,
// saved in store order.
QByteArray loadAndSave(const QByteArray& listDat) {
  CamStore store;
  for (const listfile::Record& r : listfile::parse(listDat, false).records)
    store.addCam(r.name, r.urlField, r.category);
  return listfile::encode(store);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QByteArray bytes = fuzzBytes(data, size);
  readThenSave(bytes, false);
  readThenSave(bytes, true);
  // The zipped form is the plain text behind the magic.
  FUZZ_CHECK(sameRecords(listfile::parse(listfile::kZipMagic + bytes, true).records,
                         listfile::parse(bytes, false).records));
  // save(load(save(x))) == save(x)
  const QByteArray saved = loadAndSave(bytes);
  FUZZ_CHECK(loadAndSave(saved) == saved);

  // Records as the program holds them, any Windows-1252 text in each field.
  FuzzedDataProvider in(data, size);
  std::vector<listfile::Record> records;
  while (in.remaining_bytes() > 0) {
    listfile::Record r;
    r.category = cp1252::decode(QByteArray::fromStdString(in.ConsumeRandomLengthString(40)));
    r.name = cp1252::decode(QByteArray::fromStdString(in.ConsumeRandomLengthString(40)));
    r.urlField = cp1252::decode(QByteArray::fromStdString(in.ConsumeRandomLengthString(80)));
    records.push_back(std::move(r));
  }
  for (const bool zipped : {false, true}) {
    const QByteArray written = listfile::encode(records, zipped);
    const listfile::Parsed read = listfile::parse(written, zipped);
    // The separator cannot stand inside a field; it is written as a plain y.
    std::vector<listfile::Record> expected = records;
    for (listfile::Record& r : expected)
      for (QString* f : {&r.category, &r.name, &r.urlField}) f->replace(QChar(0xFF), u'y');
    FUZZ_CHECK(sameRecords(read.records, expected));
    FUZZ_CHECK(listfile::encode(read.records, zipped) == written);
  }
  return 0;
}

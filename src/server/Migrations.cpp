#include "server/Migrations.h"

namespace migrations {

QList<Step> sqlite() {
  return {
      {1,
       {
           QStringLiteral("CREATE TABLE cams (seq INTEGER PRIMARY KEY, category TEXT NOT NULL, "
                          "name TEXT NOT NULL, url TEXT NOT NULL, words TEXT NOT NULL, "
                          "approved_at INTEGER NOT NULL)"),
           "CREATE UNIQUE INDEX cams_url ON cams (url)",
           "CREATE INDEX cams_category ON cams (category, seq)",
           // The index is filled by the program, in one statement per change:
           // FTS5 writes out its pending terms at the end of every statement,
           // so a trigger would make one index segment per imported cam.
           QStringLiteral("CREATE VIRTUAL TABLE cams_fts USING fts5(words, content='cams', "
                          "content_rowid='seq', "
                          "tokenize='unicode61 remove_diacritics 0', detail=none, columnsize=0)"),
           QStringLiteral("CREATE TRIGGER cams_fts_delete AFTER DELETE ON cams BEGIN "
                          "INSERT INTO cams_fts (cams_fts, rowid, words) VALUES ('delete', "
                          "old.seq, old.words); "
                          "END"),
           QStringLiteral("CREATE TABLE pending (id INTEGER PRIMARY KEY, category TEXT NOT NULL, "
                          "name TEXT NOT NULL, url TEXT NOT NULL, address TEXT NOT NULL, "
                          "submitted_at INTEGER NOT NULL)"),
           "CREATE UNIQUE INDEX pending_url ON pending (url)",
           "CREATE TABLE attempts (address TEXT NOT NULL, at INTEGER NOT NULL)",
           "CREATE INDEX attempts_address ON attempts (address, at)",
           "CREATE INDEX attempts_at ON attempts (at)",
           "CREATE TABLE meta (key TEXT PRIMARY KEY, value INTEGER NOT NULL)",
           "INSERT INTO meta (key, value) VALUES ('published', 0)",
       }},
      // Duplicates are found by the URL's key; the program fills the keys
      // of existing rows before the unique indexes of step 3.
      {2,
       {
           "ALTER TABLE cams ADD COLUMN url_key TEXT",
           "ALTER TABLE pending ADD COLUMN url_key TEXT",
           QStringLiteral("CREATE TABLE refused (id INTEGER PRIMARY KEY, category TEXT NOT NULL, "
                          "name TEXT NOT NULL, url TEXT NOT NULL, address TEXT NOT NULL, "
                          "submitted_at INTEGER NOT NULL, reason TEXT NOT NULL)"),
       }},
      {3,
       {
           "CREATE UNIQUE INDEX cams_url_key ON cams (url_key)",
           "CREATE UNIQUE INDEX pending_url_key ON pending (url_key)",
       }},
      {4, {"CREATE TABLE thumbnails (id TEXT PRIMARY KEY, jpeg BLOB NOT NULL)"}},
  };
}

// URLs may be longer than a B-tree entry, so uniqueness goes through md5.
// The search vector is made from the words as they are, without the text
// parser, so both engines match the same words.
QList<Step> postgresql() {
  return {
      {1,
       {
           QStringLiteral("CREATE TABLE cams (seq BIGSERIAL PRIMARY KEY, category TEXT NOT NULL, "
                          "name TEXT NOT NULL, url TEXT NOT NULL, words TEXT NOT NULL, "
                          "approved_at BIGINT NOT NULL, "
                          "tsv tsvector GENERATED ALWAYS AS "
                          "(array_to_tsvector(string_to_array(words, ' '))) STORED)"),
           "CREATE UNIQUE INDEX cams_url ON cams (md5(url))",
           "CREATE INDEX cams_category ON cams (category, seq)",
           "CREATE INDEX cams_tsv ON cams USING gin (tsv)",
           QStringLiteral("CREATE TABLE pending (id BIGSERIAL PRIMARY KEY, category TEXT NOT NULL, "
                          "name TEXT NOT NULL, url TEXT NOT NULL, address TEXT NOT NULL, "
                          "submitted_at BIGINT NOT NULL)"),
           "CREATE UNIQUE INDEX pending_url ON pending (md5(url))",
           "CREATE TABLE attempts (address TEXT NOT NULL, at BIGINT NOT NULL)",
           "CREATE INDEX attempts_address ON attempts (address, at)",
           "CREATE INDEX attempts_at ON attempts (at)",
           "CREATE TABLE meta (key TEXT PRIMARY KEY, value BIGINT NOT NULL)",
           "INSERT INTO meta (key, value) VALUES ('published', 0)",
       }},
      {2,
       {
           "ALTER TABLE cams ADD COLUMN url_key TEXT",
           "ALTER TABLE pending ADD COLUMN url_key TEXT",
           QStringLiteral("CREATE TABLE refused (id BIGSERIAL PRIMARY KEY, category TEXT NOT NULL, "
                          "name TEXT NOT NULL, url TEXT NOT NULL, address TEXT NOT NULL, "
                          "submitted_at BIGINT NOT NULL, reason TEXT NOT NULL)"),
       }},
      {3,
       {
           "CREATE UNIQUE INDEX cams_url_key ON cams (md5(url_key))",
           "CREATE UNIQUE INDEX pending_url_key ON pending (md5(url_key))",
       }},
      {4, {"CREATE TABLE thumbnails (id TEXT PRIMARY KEY, jpeg BYTEA NOT NULL)"}},
  };
}

}  // namespace migrations

#pragma once

#include <QObject>
#include <QString>
#include <functional>

#include "server/Request.h"

class DirectoryStore;
class PictureCheck;

// Takes submitted cams: checks the fields, the sender's hourly allowance,
// duplicates and the picture, then queues the cam for an operator. Runs on
// the main thread; every socket it is given gets a one-line answer and is
// closed.
class SubmissionDesk : public QObject {
  Q_OBJECT
 public:
  using StoreFn = std::function<DirectoryStore*()>;  // null while the database is away
  SubmissionDesk(StoreFn store, PictureCheck& check, QString trustedProxy,
                 QObject* parent = nullptr);

  // The socket descriptor becomes the desk's.
  void take(int fd, const request::Query& query, const QString& peer);

  // The refusal for this submission before the picture is fetched; empty
  // when it may go on. Records the attempt.
  QString screen(const request::Query& query, const QString& address);

 private:
  void finish(int fd, int status, const QString& line);

  StoreFn m_store;
  PictureCheck& m_check;
  QString m_trustedProxy;
};

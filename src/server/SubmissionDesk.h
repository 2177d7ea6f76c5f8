#pragma once

#include <QObject>
#include <QString>
#include <deque>
#include <functional>

#include "server/CamRecord.h"
#include "server/Request.h"

class DirectoryStore;
class Metrics;
class PictureCheck;

// Takes submitted cams: checks the fields, the sender's hourly allowance and
// duplicates, answers at once, and then checks the picture and queues the cam
// for an operator. What the check finds goes to the log and the refused list,
// never to the sender, so the answer tells nothing about the addresses it
// reaches. Runs on the main thread; every socket it is given gets a one-line
// answer and is closed.
class SubmissionDesk : public QObject {
  Q_OBJECT
 public:
  using StoreFn = std::function<DirectoryStore*()>;  // null while the database is away
  SubmissionDesk(StoreFn store, PictureCheck& check, QString trustedProxy, Metrics& metrics,
                 QObject* parent = nullptr);

  static constexpr int kMaxInFlight = 16;
  static constexpr int kMaxQueued = 1000;

  // The socket descriptor becomes the desk's.
  void take(int fd, const request::Query& query, const QString& peer);

  // The refusal for this submission before the picture is fetched; empty
  // when it may go on. Records the attempt.
  QString screen(const request::Query& query, const QString& address);

 private:
  struct Job {
    CamRecord cam;
    QString address;
    qint64 submittedAt = 0;
  };
  void startChecks();
  void checked(const Job& job, const QString& refusal, const QByteArray& picture);
  void finish(int fd, int status, const QString& line, const QString& client,
              const QByteArray& requestLine);

  StoreFn m_store;
  PictureCheck& m_check;
  QString m_trustedProxy;
  Metrics& m_metrics;
  std::deque<Job> m_waiting;
  int m_inFlight = 0;
};

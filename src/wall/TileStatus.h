#pragma once

#include <QString>

// The texts a wall tile shows about its cam.
namespace tilestatus {

enum class Phase { Waiting, Connecting, Live, Failed };

// The age of the shown picture: "12 s ago", "3 min ago", "2 h ago"; empty
// when there is no picture (a negative age).
QString age(qint64 seconds);

// "Connecting", "Live", or the error with the retry countdown:
// "Timed out - retrying in 8 s". Waiting (nothing fetched yet) reads "Waiting".
QString state(Phase phase, const QString& error = QString(), int retryIn = 0);

}  // namespace tilestatus

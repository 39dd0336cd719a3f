#pragma once
// The status of a take's latest run, as stored in its record and carried by the status signals.

#include <QString>
#include <QStringList>

struct RunStatus {
    static inline const QString Empty = QString();                   // never run
    static inline const QString QUEUED = QStringLiteral("Queued");   // waiting for its turn (or uploads)
    static inline const QString RUNNING = QStringLiteral("Running"); // a job works on it
    static inline const QString COMPLETED = QStringLiteral("Completed");
    static inline const QString ABORTED = QStringLiteral("Aborted");
    static inline const QString ABORTING = QStringLiteral("Aborting"); // stop asked, job not yet noticed
    static inline const QString FAILED = QStringLiteral("Failed");

    static const QStringList& values();
    static bool isValid(const QString& value) { return values().contains(value); }
};

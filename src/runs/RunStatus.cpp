/*
 * Holds the lists of known status and run type texts, each built once on first call.
 */
#include "RunStatus.h"
#include "RunType.h"

const QStringList& RunStatus::values() {
    static const QStringList v{Empty, QUEUED, RUNNING, COMPLETED, ABORTED, ABORTING, FAILED};
    return v;
}

const QStringList& RunType::values() {
    static const QStringList v{ExtrinsicLocal, ExtrinsicCloud, ActionLocal, ActionCloud, UNDEFINED};
    return v;
}

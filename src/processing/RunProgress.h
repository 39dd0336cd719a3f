#pragma once
// The progress of a local run at an engine operation: its position among the operations switched on.

#include <QString>
#include <QStringList>

#include "YamlDocument.h"

namespace vorn::processing {

// The operations of ops that are switched on, in order.
QStringList switchedOnOps(const formats::YamlDocument& runConfig);
// base + i / count x 80, cut to an integer (base 20 for action runs, 10 for calibration runs); 10 when
// the operation is not among them.
int opsProgress(const QStringList& switchedOn, const QString& operation, int base);

} // namespace vorn::processing

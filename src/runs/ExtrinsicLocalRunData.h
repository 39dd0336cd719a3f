#pragma once
// The record of a local calibration run.

#include "ExtrinsicBaseRunData.h"

class ExtrinsicLocalRunData : public ExtrinsicBaseRunData {
    Q_OBJECT
public:
    using ExtrinsicBaseRunData::ExtrinsicBaseRunData;
};

// Errors of the engine step "OpsQualityMetrics".
#include "OpsErrorCodes.h"

#include "DefaultErrorCodes.h"

namespace vorn::errors {

// Gives the texts for a quality report that could not be made, through accessors that create their
// entry once and a list that points to those entries instead of copying them.
const OpsQualityMetricsErrorCodes& OpsQualityMetricsErrorCodes::instance() {
    static const OpsQualityMetricsErrorCodes table;
    return table;
}

const BaseErrorCode& OpsQualityMetricsErrorCodes::VN_060_030_0001() {
    static const BaseErrorCode entry =
        make_error_code("VN_060_030_0001", {"Please record a take of at least a few seconds"},
                        "The motion has too few frames for a quality report");
    return entry;
}

// The first hint says that the animation may be usable despite this error: what failed is the
// report on the motion, and a re-run is asked for only to get that report.
const BaseErrorCode& OpsQualityMetricsErrorCodes::VN_060_030_0999() {
    static const BaseErrorCode entry = make_error_code(
        "VN_060_030_0999",
        {"The animation may still be usable; please re-run the take to get the quality report",
         "If the problem persists, please collect the take diagnostic data and contact support"},
        "Failed to compute the quality report of the run");
    return entry;
}

const std::vector<const BaseErrorCode*>& OpsQualityMetricsErrorCodes::members() const {
    static const std::vector<const BaseErrorCode*> all{&VN_060_030_0001(), &VN_060_030_0999()};
    return all;
}

} // namespace vorn::errors

// Errors of the engine step "OpsZoroz".
#include "OpsErrorCodes.h"

#include "DefaultErrorCodes.h"

namespace vorn::errors {

// Gathers the errors of computing the motion of the actors. Four entries pair a recognised cause,
// in the settings, the model, the graphics card or the view, with a single remedy, while 0999 has
// two hints for the remaining case. The accessors keep the entries as statics, and members()
// points to those five objects.
const OpsZorozErrorCodes& OpsZorozErrorCodes::instance() {
    static const OpsZorozErrorCodes table;
    return table;
}

const BaseErrorCode& OpsZorozErrorCodes::VN_060_022_0001() {
    static const BaseErrorCode entry =
        make_error_code("VN_060_022_0001", {"Please check the number of actors in the take settings"},
                        "The number of actors in the videos does not match the take settings");
    return entry;
}

const BaseErrorCode& OpsZorozErrorCodes::VN_060_022_0002() {
    static const BaseErrorCode entry = make_error_code(
        "VN_060_022_0002", {"Please generate the inference engine again, or re-install the application"},
        "Failed to load the motion capture model");
    return entry;
}

const BaseErrorCode& OpsZorozErrorCodes::VN_060_022_0003() {
    static const BaseErrorCode entry = make_error_code(
        "VN_060_022_0003", {"Please close other programs that use the graphics card and try again"},
        "The graphics card ran out of memory");
    return entry;
}

// Shares its message with VN_060_036_0002, but the hint differs: here the actors have to be in
// view during the processed time window, so people seen only outside it do not help.
const BaseErrorCode& OpsZorozErrorCodes::VN_060_022_0004() {
    static const BaseErrorCode entry = make_error_code(
        "VN_060_022_0004",
        {"Please make sure the actors are in view of the cameras during the processed time window"},
        "No person found in the videos");
    return entry;
}

const BaseErrorCode& OpsZorozErrorCodes::VN_060_022_0999() {
    static const BaseErrorCode entry = make_error_code(
        "VN_060_022_0999",
        {"Please re-run the action take",
         "If the problem persists, please collect the take diagnostic data and contact support"},
        "Failed to compute the motion of the actors");
    return entry;
}

// The first call builds whichever entries do not exist yet; those already fetched through their
// accessors are reused, so the addresses match the references handed out before.
const std::vector<const BaseErrorCode*>& OpsZorozErrorCodes::members() const {
    static const std::vector<const BaseErrorCode*> all{
        &VN_060_022_0001(), &VN_060_022_0002(), &VN_060_022_0003(), &VN_060_022_0004(), &VN_060_022_0999()};
    return all;
}

} // namespace vorn::errors

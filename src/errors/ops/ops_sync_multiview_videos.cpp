// Errors of the engine step "OpsSyncMultiviewVideos".
#include "OpsErrorCodes.h"

#include "DefaultErrorCodes.h"

namespace vorn::errors {

// Lists the ways in which aligning the videos of several cameras can fail. Three entries name a
// specific cause and 0999 is worded for a failure without one. The accessors build their entries
// once on demand, and members() returns pointers to those same four objects.
const OpsSyncMultiviewVideosErrorCodes& OpsSyncMultiviewVideosErrorCodes::instance() {
    static const OpsSyncMultiviewVideosErrorCodes table;
    return table;
}

const BaseErrorCode& OpsSyncMultiviewVideosErrorCodes::VN_060_035_0001() {
    // The two adjacent string literals form a single hint: the space after "start" keeps the words
    // apart, and a comma between the literals would turn them into two hints.
    static const BaseErrorCode entry = make_error_code("VN_060_035_0001",
                                                       {"Please make sure all cameras record the same start "
                                                        "signal, such as a clap, or sync the videos by hand"},
                                                       "No common sync signal was found in the videos");
    return entry;
}

const BaseErrorCode& OpsSyncMultiviewVideosErrorCodes::VN_060_035_0002() {
    static const BaseErrorCode entry =
        make_error_code("VN_060_035_0002", {"Please check that all cameras were recording at the same time"},
                        "The videos do not overlap in time");
    return entry;
}

// Narrower than 0001, which speaks of any common sync signal: this one concerns a clap inside the
// window from the take settings, so its hint also offers to switch clap sync off.
const BaseErrorCode& OpsSyncMultiviewVideosErrorCodes::VN_060_035_0003() {
    static const BaseErrorCode entry = make_error_code(
        "VN_060_035_0003",
        {"Please clap once, loudly, inside the clap window of the take settings, or switch clap sync off"},
        "No clap was found in the clap window");
    return entry;
}

const BaseErrorCode& OpsSyncMultiviewVideosErrorCodes::VN_060_035_0999() {
    static const BaseErrorCode entry = make_error_code(
        "VN_060_035_0999",
        {"Please check that all cameras recorded the same take",
         "If the problem persists, please collect the take diagnostic data and contact support"},
        "Failed to synchronise the videos");
    return entry;
}

const std::vector<const BaseErrorCode*>& OpsSyncMultiviewVideosErrorCodes::members() const {
    static const std::vector<const BaseErrorCode*> all{&VN_060_035_0001(), &VN_060_035_0002(),
                                                       &VN_060_035_0003(), &VN_060_035_0999()};
    return all;
}

} // namespace vorn::errors

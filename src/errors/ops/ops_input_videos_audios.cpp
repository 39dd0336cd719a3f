// Errors of the engine step "OpsInputVideosAudios".
#include "OpsErrorCodes.h"

#include "DefaultErrorCodes.h"

namespace vorn::errors {

// Defines the errors of reading the recorded videos of a take, with three specific causes and one
// general failure, each built once on first request and returned by reference, while members()
// offers the same objects as a list.
const OpsInputVideosAudiosErrorCodes& OpsInputVideosAudiosErrorCodes::instance() {
    static const OpsInputVideosAudiosErrorCodes table;
    return table;
}

const BaseErrorCode& OpsInputVideosAudiosErrorCodes::VN_060_013_0001() {
    static const BaseErrorCode entry =
        make_error_code("VN_060_013_0001",
                        {"Please check that the video file exists and is not damaged, then import it again"},
                        "A video of the take could not be opened");
    return entry;
}

// This concerns the set of videos, not a single file: each can be playable alone and still differ
// in rate from the others, so the hint is about recording.
const BaseErrorCode& OpsInputVideosAudiosErrorCodes::VN_060_013_0002() {
    static const BaseErrorCode entry =
        make_error_code("VN_060_013_0002", {"Please record all cameras with the same frame rate"},
                        "The videos of the take have different frame rates");
    return entry;
}

// Distinct from the 0001 entry, where the file cannot be opened at all; here it opens but holds no
// frames, so importing it again would not help.
const BaseErrorCode& OpsInputVideosAudiosErrorCodes::VN_060_013_0003() {
    static const BaseErrorCode entry = make_error_code(
        "VN_060_013_0003", {"Please record the take again or remove the empty video from the take"},
        "A video of the take has no frames");
    return entry;
}

const BaseErrorCode& OpsInputVideosAudiosErrorCodes::VN_060_013_0999() {
    static const BaseErrorCode entry = make_error_code(
        "VN_060_013_0999",
        {"Please check that every video of the take can be played, and import it again if needed",
         "If the problem persists, please collect the take diagnostic data and contact support"},
        "Failed to read the input videos");
    return entry;
}

// The last group of an id is not an index into this list: 0003 sits at position 2 and 0999 at
// position 3. Search by entry, not by number.
const std::vector<const BaseErrorCode*>& OpsInputVideosAudiosErrorCodes::members() const {
    static const std::vector<const BaseErrorCode*> all{&VN_060_013_0001(), &VN_060_013_0002(),
                                                       &VN_060_013_0003(), &VN_060_013_0999()};
    return all;
}

} // namespace vorn::errors

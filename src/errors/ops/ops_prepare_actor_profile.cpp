// Errors of the engine step "OpsPrepareActorProfile".
#include "OpsErrorCodes.h"

#include "DefaultErrorCodes.h"

namespace vorn::errors {

// Describes what can go wrong while an actor profile is prepared, pairing a message with hints in
// entries that are created once on demand and shared by the accessors and the list from members().
const OpsPrepareActorProfileErrorCodes& OpsPrepareActorProfileErrorCodes::instance() {
    static const OpsPrepareActorProfileErrorCodes table;
    return table;
}

const BaseErrorCode& OpsPrepareActorProfileErrorCodes::VN_060_028_0001() {
    static const BaseErrorCode entry = make_error_code(
        "VN_060_028_0001", {"Please record the actor profile take again, with the actor fully visible"},
        "The actor profile take is missing or incomplete");
    return entry;
}

// Differs from 0001 in the remedy: an unreadable profile file only has to be created again, while
// a missing or incomplete take has to be recorded again.
const BaseErrorCode& OpsPrepareActorProfileErrorCodes::VN_060_028_0002() {
    static const BaseErrorCode entry =
        make_error_code("VN_060_028_0002", {"Please create the actor profile again"},
                        "The actor profile file could not be read");
    return entry;
}

const BaseErrorCode& OpsPrepareActorProfileErrorCodes::VN_060_028_0999() {
    static const BaseErrorCode entry = make_error_code(
        "VN_060_028_0999",
        {"Please check the actor profile of the take, or create it again",
         "If the problem persists, please collect the take diagnostic data and contact support"},
        "Failed to prepare the actor profile");
    return entry;
}

// The pointers are taken from references to static entries, so none is null and they stay valid
// between calls.
const std::vector<const BaseErrorCode*>& OpsPrepareActorProfileErrorCodes::members() const {
    static const std::vector<const BaseErrorCode*> all{&VN_060_028_0001(), &VN_060_028_0002(),
                                                       &VN_060_028_0999()};
    return all;
}

} // namespace vorn::errors

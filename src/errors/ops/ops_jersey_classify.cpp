// Errors of the engine step "OpsJerseyClassify".
#include "OpsErrorCodes.h"

#include "DefaultErrorCodes.h"

namespace vorn::errors {

// Defines the errors of telling players apart by jersey colour, one for colours that are too alike
// and one for failure in general, both built on demand and listed by members().
const OpsJerseyClassifyErrorCodes& OpsJerseyClassifyErrorCodes::instance() {
    static const OpsJerseyClassifyErrorCodes table;
    return table;
}

// Similar team colours cannot be fixed by running the take again, so the hint is about what the
// teams wear.
const BaseErrorCode& OpsJerseyClassifyErrorCodes::VN_060_014_0001() {
    static const BaseErrorCode entry =
        make_error_code("VN_060_014_0001", {"Please make sure the teams wear clearly different colours"},
                        "The jersey colours could not be told apart");
    return entry;
}

// Here the colours may differ well enough but be hard to see, which is why the first hint is about
// visibility in the videos.
const BaseErrorCode& OpsJerseyClassifyErrorCodes::VN_060_014_0999() {
    static const BaseErrorCode entry = make_error_code(
        "VN_060_014_0999",
        {"Please check that the jersey colours are clearly visible in the videos",
         "If the problem persists, please collect the take diagnostic data and contact support"},
        "Failed to tell the players apart by their jerseys");
    return entry;
}

const std::vector<const BaseErrorCode*>& OpsJerseyClassifyErrorCodes::members() const {
    static const std::vector<const BaseErrorCode*> all{&VN_060_014_0001(), &VN_060_014_0999()};
    return all;
}

} // namespace vorn::errors

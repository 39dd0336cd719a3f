// Errors of the engine step "OpsCalibrate".
#include "OpsErrorCodes.h"

#include "DefaultErrorCodes.h"

namespace vorn::errors {

// The table is built on first use. Accessors can be called without it, because they are static;
// members() cannot.
const OpsCalibrateErrorCodes& OpsCalibrateErrorCodes::instance() {
    static const OpsCalibrateErrorCodes table;
    return table;
}

const BaseErrorCode& OpsCalibrateErrorCodes::VN_060_003_0001() {
    // The entry is constant and shared by every caller, so details of one failure, such as which
    // camera it was, do not belong in it; VornError takes them through its own info, message or
    // data arguments.
    static const BaseErrorCode entry = make_error_code(
        "VN_060_003_0001",
        {"Please make sure the whole board is visible, well lit and not blurred in every camera"},
        "The calibration board was not found in enough frames");
    return entry;
}

const BaseErrorCode& OpsCalibrateErrorCodes::VN_060_003_0002() {
    // Two suggestions in a list whose order is kept as written: the check comes before the advice
    // to record again.
    static const BaseErrorCode entry =
        make_error_code("VN_060_003_0002",
                        {"Please check that the cameras did not move during the recording",
                         "Please record the calibration take again"},
                        "The calibration error is too large");
    return entry;
}

const BaseErrorCode& OpsCalibrateErrorCodes::VN_060_003_0003() {
    static const BaseErrorCode entry = make_error_code(
        "VN_060_003_0003",
        {"Please make sure every camera sees the board at the same time as at least one other camera"},
        "Some cameras could not be calibrated");
    return entry;
}

const BaseErrorCode& OpsCalibrateErrorCodes::VN_060_003_0004() {
    static const BaseErrorCode entry = make_error_code(
        "VN_060_003_0004",
        {"Please record the calibration take again, walking slowly through the whole capture area"},
        "The calibration did not converge");
    return entry;
}

const BaseErrorCode& OpsCalibrateErrorCodes::VN_060_003_0005() {
    static const BaseErrorCode entry = make_error_code(
        "VN_060_003_0005", {"Please check that every camera records its own view of the capture area"},
        "The cameras show identical views");
    return entry;
}

const BaseErrorCode& OpsCalibrateErrorCodes::VN_060_003_0999() {
    // The general failure of this step, with its own advice instead of the text of
    // get_default_error_code. The first literal is one suggestion despite its comma; the second
    // starts after the comma outside the quotes.
    static const BaseErrorCode entry = make_error_code(
        "VN_060_003_0999",
        {"Please record the calibration take again, moving the board slowly through the whole capture area",
         "If the problem persists, please collect the take diagnostic data and contact support"},
        "Camera calibration failed");
    return entry;
}

const std::vector<const BaseErrorCode*>& OpsCalibrateErrorCodes::members() const {
    // Six codes, with the general 0999 last. The vector stores addresses, which stay valid because
    // each entry is a function-local static; an entry returned by value or built as a plain local
    // would leave a dangling pointer here.
    static const std::vector<const BaseErrorCode*> all{&VN_060_003_0001(), &VN_060_003_0002(),
                                                       &VN_060_003_0003(), &VN_060_003_0004(),
                                                       &VN_060_003_0005(), &VN_060_003_0999()};
    return all;
}

} // namespace vorn::errors

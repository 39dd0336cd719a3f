/*
 * Builds ready-made error entries: the entry functions take only a code and pass fixed texts on to
 * make_error_code, which fills the record. The contact texts are built once and kept, while the
 * other texts are put together on each call.
 */
#include "DefaultErrorCodes.h"

#include "Utf8.h"
#include "VornErrorSettings.h"

#include <cstdlib>

namespace vorn::errors {

const std::string& CONTACT_SUPPORT_MESSAGE() {
    // Built on the first call, so the settings must be in place by then; a later change of the
    // address does not show.
    static const std::string text = "Please contact " + VornErrorSettings::get().support_email + ".";
    return text;
}

const std::string& UNKNOWN_ERROR_SUGGESTION_MESSAGE() {
    // Reaching the other text through its function builds it first if needed, so the order of the
    // calls does not matter.
    static const std::string text = "This is an unknown error. " + CONTACT_SUPPORT_MESSAGE();
    return text;
}

BaseErrorCode make_error_code(std::string code, std::vector<std::string> suggestions, std::string message,
                              bool isDisplay) {
    BaseErrorCode c;
    // The vector becomes a JSON array of strings; an empty one still gives the key, with an empty
    // array.
    c.info[SUGGESTIONS_LITERAL] = std::move(suggestions);
    c.code = std::move(code);
    c.is_display = isDisplay;
    c.message = std::move(message);
    return c;
}

BaseErrorCode get_default_error_code(std::string code) {
    return make_error_code(std::move(code), {UNKNOWN_ERROR_SUGGESTION_MESSAGE()},
                           std::string(UNKNOWN_ERROR_MESSAGE));
}

BaseErrorCode get_default_validation_error_code(std::string code) {
    return make_error_code(std::move(code),
                           {"Please verify that you've provided the correct data.",
                            "Please refer to the data key for invalid data related to this error.",
                            "Please check the api documentation for the correct data format at " +
                                VornErrorSettings::get().api_schema_url + "."},
                           "Data validation failed.");
}

BaseErrorCode get_default_error_code404(std::string code) {
    // Deliberately not a VornErrorSettings value: this name comes from SERVICE_NAME only. An empty
    // value would give "Resource not found in .", and a value that is not UTF-8 would break every
    // JSON file the message reaches, so both count as unset.
    const char* env = std::getenv("SERVICE_NAME");
    // The null test must come before the dereference. SERVICE_NAME=render gives "Resource not
    // found in render."; unset gives "Resource not found in Vornia."
    const std::string service = env && *env && utf8::isValid(env) ? env : "Vornia";
    return make_error_code(std::move(code), {"Please verify that the resource you're requesting exists."},
                           "Resource not found in " + service + ".");
}

BaseErrorCode get_default_bad_request_error_code(std::string code) {
    return make_error_code(std::move(code), {"Please verify that you've provided the correct data."},
                           "Bad request.", false);
}

std::string get_default_message() {
    return "Something went wrong in the " + VornErrorSettings::get().service + ". Please try again later.";
}

} // namespace vorn::errors

/*
 * Turns the account service's failure codes into short form texts, with a separate switch for each
 * form. A code that a form has no case for gets its general text, so kInvalidEmail reads "Invalid
 * Email" at sign-in but "Register Failed!" at registration.
 */
#include "game/accounts/account_messages.h"

#include "platform/account_service.h"

namespace kelp {

std::string SignInFailureText(int code) {
    switch (code) {
        case kInvalidEmail:
            return "Invalid Email";
        case kWrongPassword:
            return "Wrong Password";
        case kUserNotFound:
            return "Account does not exist";
        case kMissingEmail:
            return "Missing Email";
        case kMissingPassword:
            return "Missing Password";
        default:
            return "Login Failed!";
    }
}

std::string RegisterFailureText(int code) {
    switch (code) {
        case kEmailAlreadyInUse:
            return "Email Already In Use";
        case kWeakPassword:
            return "Weak Password";
        case kMissingEmail:
            return "Missing Email";
        case kMissingPassword:
            return "Missing Password";
        default:
            return "Register Failed!";
    }
}

}  // namespace kelp

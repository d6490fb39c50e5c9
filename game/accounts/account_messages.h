#pragma once
// What the account forms say for a failed sign-in or registration, by the service's code.
#include <string>

namespace kelp {

std::string SignInFailureText(int code);
std::string RegisterFailureText(int code);

}  // namespace kelp

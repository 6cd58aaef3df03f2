// How the physics layer reports a failure (a mass that is no number, a hull of too few points,
// the library's own errors): through the handler its user installs, which must not return (the
// engine's turns the text into its own exception); without one, Physics::Failure is thrown.
#pragma once

#include <stdexcept>
#include <string>

namespace Physics
{
class Failure : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// The handler is handed the whole text; it is expected to throw.
using FailureHandler = void (*)(const std::string& text);
void SetFailureHandler(FailureHandler handler);

[[noreturn]] void Fail(const std::string& text);
[[noreturn]] void Fail(const char* format, ...) __attribute__((format(printf, 1, 2)));
} // namespace Physics

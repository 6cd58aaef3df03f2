/*
 * Turns a failure text into a call of the installed handler and, if there is none or it returns,
 * into a thrown Failure; the printf form cuts its text at 1023 characters and goes the same way.
 */
#include "Platform/Physics/PhysicsFailure.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>

namespace Physics
{
namespace
{
std::atomic<FailureHandler> ourHandler{nullptr};
} // namespace

void SetFailureHandler(FailureHandler handler)
{
    ourHandler = handler;
}

void Fail(const std::string& text)
{
    if (FailureHandler handler = ourHandler)
        handler(text);
    throw Failure(text);
}

void Fail(const char* format, ...)
{
    char text[1024];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(text, sizeof(text), format, arguments);
    va_end(arguments);
    Fail(std::string(text));
}
} // namespace Physics

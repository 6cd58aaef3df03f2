// The engine's one exception class and the printf-style helpers that raise it.
#pragma once

#include <cstdarg>
#include <exception>
#include <string>

// Size of the buffer that exception and dialog messages are formatted into; longer
// texts are cut to one less than this.
inline constexpr unsigned int kExceptionMessageSize = 1024;

class Exception : public std::exception
{
public:
    explicit Exception(const std::string& message) : myMessage(message) {}
    ~Exception() override = default;

    const char* what() const noexcept override { return myMessage.c_str(); }

private:
    std::string myMessage;
};

// Raised in place of a processor fault (an integer divide by zero, say) that the engine
// catches with its catch-all handlers; it deliberately carries no useful message.
class ProcessorFault : public std::exception
{
public:
    const char* what() const noexcept override { return "processor fault"; }
};

// Formats into buffer[size], keeping at most size - 1 characters; always terminated.
// "%hs" (a narrow string in the original formats) is accepted and formats as "%s". Returns the
// length of the whole text, which is size or more when it was cut.
int VFormat(char* buffer, unsigned int size, const char* format, va_list arguments)
    __attribute__((format(printf, 3, 0)));

// std::string form of VFormat with a buffer of the given size.
std::string FormatV(unsigned int size, const char* format, va_list arguments)
    __attribute__((format(printf, 2, 0)));

[[noreturn]] void ThrowException(const char* format, ...) __attribute__((format(printf, 1, 2)));
[[noreturn]] void ThrowException(const std::string& message);

[[noreturn]] void ReleaseAssertFailed(const char* file, int line, const char* expression);

// An assertion that stays active in shipped builds; a failure throws Exception.
#define RELEASE_ASSERT(expression)                                                                           \
    do                                                                                                       \
    {                                                                                                        \
        if (!(expression))                                                                                   \
            ReleaseAssertFailed(__FILE__, __LINE__, #expression);                                            \
    } while (false)

#include "Core/Foundation/Exception.h"

#include <gtest/gtest.h>

#include <string>

TEST(ExceptionTest, ThrowExceptionFormatsItsMessage)
{
    try
    {
        ThrowException("Compulsory attribute %s doesn't exist", "size");
        FAIL();
    }
    catch (const std::exception& caught) // caught through the standard base
    {
        EXPECT_STREQ(caught.what(), "Compulsory attribute size doesn't exist");
    }
}

TEST(ExceptionTest, LongMessagesAreCutToTheBuffer)
{
    std::string longText(5000, 'x');
    try
    {
        ThrowException("%s", longText.c_str());
        FAIL();
    }
    catch (const Exception& caught)
    {
        EXPECT_EQ(std::string(caught.what()), longText.substr(0, kExceptionMessageSize - 1));
    }
}

TEST(ExceptionTest, EmptyMessageIsAnEmptyText)
{
    Exception empty{std::string()};
    ASSERT_NE(empty.what(), nullptr);
    EXPECT_STREQ(empty.what(), "");
    Exception copy(empty);
    EXPECT_STREQ(copy.what(), "");
}

TEST(ExceptionTest, ReleaseAssertReportsExpressionFileAndLine)
{
    std::vector<int> points;
    int line = __LINE__ + 3;
    try
    {
        RELEASE_ASSERT(points.size() > 0);
        FAIL();
    }
    catch (const Exception& caught)
    {
        // The file by its place in the source tree, not the path the build gave the compiler.
        std::string expected = std::string("RELEASE_ASSERT(points.size() > 0) failed...\nFile: ") +
                               "Tests/Core/Foundation/ExceptionTests.cpp\nLine: " + std::to_string(line) +
                               "\n";
        EXPECT_EQ(caught.what(), expected);
    }
}

TEST(ExceptionTest, VFormatAcceptsNarrowStringConversionAndCuts)
{
    struct Case
    {
        unsigned int size;
        const char* expected;
    };
    for (Case test : {Case{64, "[abc] 7 %"}, Case{5, "[abc"}, Case{1, ""}})
    {
        char buffer[64];
        auto format = [&](const char* text, ...)
        {
            va_list arguments;
            va_start(arguments, text);
            // The "%hs" format is the engine's own, which the compiler's check does not know.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
            VFormat(buffer, test.size, text, arguments);
#pragma GCC diagnostic pop
            va_end(arguments);
        };
        format("[%hs] %d %%", "abc", 7);
        EXPECT_STREQ(buffer, test.expected) << "size " << test.size;
    }
}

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
    // Around the length that is formatted without a buffer of its own, and beyond the size.
    for (std::size_t length : {511u, 512u, 513u, 700u, 5000u})
    {
        std::string longText(length, 'x');
        longText.back() = 'y';
        try
        {
            ThrowException("%s", longText.c_str());
            FAIL();
        }
        catch (const Exception& caught)
        {
            EXPECT_EQ(std::string(caught.what()), longText.substr(0, kExceptionMessageSize - 1)) << length;
        }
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
        int length = -1;
        char buffer[64];
        auto format = [&](const char* text, ...)
        {
            va_list arguments;
            va_start(arguments, text);
            // The "%hs" format is the engine's own, which the compiler's check does not know.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
            length = VFormat(buffer, test.size, text, arguments);
#pragma GCC diagnostic pop
            va_end(arguments);
        };
        format("[%hs] %d %%", "abc", 7);
        EXPECT_STREQ(buffer, test.expected) << "size " << test.size;
        EXPECT_EQ(length, 9) << "the whole text's length, cut or not";
    }
}

// Short texts are formatted on the stack and longer ones in a buffer of their own length:
// texts on both sides of that bound, and past the cap, keep every character up to the cap.
TEST(ExceptionTest, FormatVKeepsTextsUpToItsCapWhateverTheirLength)
{
    auto format = [](unsigned int cap, const char* text, ...)
    {
        va_list arguments;
        va_start(arguments, text);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
        std::string result = FormatV(cap, text, arguments);
#pragma GCC diagnostic pop
        va_end(arguments);
        return result;
    };
    for (std::size_t length : {0, 1, 510, 511, 512, 513, 1023, 1024, 1025, 70000})
    {
        std::string text(length, 'q');
        for (unsigned int cap : {1u, 512u, 1024u, 65535u})
            EXPECT_EQ(format(cap, "%s", text.c_str()), text.substr(0, cap - 1))
                << "length " << length << ", cap " << cap;
    }
    EXPECT_EQ(format(0, "%s", "x"), "");
}

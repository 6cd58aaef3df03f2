/*
 * Wraps a C stream as a file object and splits its bytes into tokens for the typed readers.
 * NextToken skips white space and # comments, picks a reader by the first character and lets it
 * collect text in myBuffer, which MakeToken copies into the token. Characters read too far go back
 * by seeking, so the stream's position is all that carries over from one token to the next. A
 * token points back to its file, which must still exist and be open when a getter rejects the
 * token, because the line number is counted only then.
 */
#include "Core/File/TextFile.h"

#include "Core/Foundation/Exception.h"
#include "Platform/Files/Files.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>

namespace
{
// This helper and the next three take the int that fgetc returns, not a char: a negative char is
// outside what the character functions accept.
bool IsDigit(int c)
{
    return c != EOF && std::isdigit(c);
}

bool IsLetter(int c)
{
    return c != EOF && std::isalpha(c);
}

bool IsIdentifierChar(int c)
{
    return c != EOF && (std::isalnum(c) || c == '_');
}

bool IsSpace(int c)
{
    return c != EOF && std::isspace(c);
}

std::string Lower(const std::string& text)
{
    std::string result = text;
    for (char& c : result)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return result;
}

// Binary modes keep offsets equal to byte counts, which PushBack and the line count need. Both w
// modes empty an existing file, while rb+ needs one to exist; an unknown mode gives null, which
// Open reports as a failure.
const char* OpenModeText(int mode)
{
    switch (mode)
    {
    case kFileModeRead:
        return "rb";
    case kFileModeWrite:
        return "wb";
    case kFileModeReadWrite:
        return "rb+";
    case kFileModeReadWriteCreate:
        return "wb+";
    default:
        return nullptr;
    }
}
} // namespace

TextFile::TextFile(const std::string& name, int mode)
{
    Open(name, mode);
}

TextFile::~TextFile()
{
    if (myStream)
        std::fclose(myStream);
}

void TextFile::CheckOpen() const
{
    if (!IsOpen())
        ThrowException("File not open");
}

int TextFile::Read(void* buffer, int count)
{
    CheckOpen();
    if (count <= 0)
        return 0;
    std::size_t got = std::fread(buffer, 1, static_cast<std::size_t>(count), myStream);
    if (std::ferror(myStream))
        ThrowException("Error reading from file");
    return static_cast<int>(got);
}

// In the read-write modes the C library needs a flush or a seek between writing and reading, which
// the caller has to make.
int TextFile::Write(const void* buffer, int count)
{
    CheckOpen();
    if (count <= 0)
        return 0;
    std::size_t put = std::fwrite(buffer, 1, static_cast<std::size_t>(count), myStream);
    if (std::ferror(myStream))
        ThrowException("Error writing to file");
    return static_cast<int>(put);
}

void TextFile::Open(const std::string& name, int mode)
{
    // The old file is closed first, so when opening throws, the object is left closed, with no
    // name or mode from either file.
    Close();
    const char* text = OpenModeText(mode);
    std::FILE* stream = text ? Files::OpenStream(name, text) : nullptr;
    if (!stream)
        ThrowException("Unable to open file '%s'", name.c_str());
    myStream = stream;
    myFileName = MakeFullFileName(name);
    myMode = mode;
}

bool TextFile::IsEof()
{
    // Compares positions instead of asking feof, so it is true as soon as the last byte is read,
    // and at once for an empty file.
    return GetPosition() >= GetSize();
}

void TextFile::Close()
{
    if (!myStream)
        return;
    std::fclose(myStream);
    myStream = nullptr;
    myFileName.clear();
    myMode = 0;
}

void TextFile::Flush()
{
    CheckOpen();
    if (std::fflush(myStream) != 0)
        ThrowException("Error flushing file");
}

int TextFile::GetSize()
{
    CheckOpen();
    long here = std::ftell(myStream);
    std::fseek(myStream, 0, SEEK_END);
    long size = std::ftell(myStream);
    std::fseek(myStream, here, SEEK_SET);
    return size > INT_MAX ? INT_MAX : static_cast<int>(size);
}

int TextFile::GetPosition()
{
    CheckOpen();
    long here = std::ftell(myStream);
    return here > INT_MAX ? INT_MAX : static_cast<int>(here);
}

int TextFile::Seek(int offset)
{
    CheckOpen();
    if (std::fseek(myStream, offset, SEEK_SET) != 0)
        ThrowException("Error setting seek position");
    return 0;
}

int TextFile::SeekRelative(int offset)
{
    CheckOpen();
    if (std::fseek(myStream, offset, SEEK_CUR) != 0)
        ThrowException("Error setting seek position");
    return 0;
}

// Unlike Seek, this and SeekToEnd hand back fseek's result, nonzero on failure, instead of
// throwing.
int TextFile::SeekToStart()
{
    CheckOpen();
    return std::fseek(myStream, 0, SEEK_SET);
}

int TextFile::SeekToEnd()
{
    CheckOpen();
    return std::fseek(myStream, 0, SEEK_END);
}

std::string TextFile::GetFileName() const
{
    CheckOpen();
    return myFileName;
}

int TextFile::GetChar()
{
    return std::fgetc(myStream);
}

// Seeks instead of using ungetc, which guarantees only one character, while NextToken may have to
// give back two. The end of the file consumes nothing, so callers must not count it.
void TextFile::PushBack(int count)
{
    if (count > 0)
        std::fseek(myStream, -count, SEEK_CUR);
}

TextFile::Token TextFile::MakeToken(int type, int offset)
{
    Token token;
    token.myFile = this;
    token.myType = type;
    token.myOffset = offset;
    token.myText.assign(myBuffer, static_cast<std::size_t>(myLength));
    return token;
}

TextFile::Token TextFile::NextToken()
{
    CheckOpen();
    myLength = 0;
    int c = GetChar();
    for (;;)
    {
        if (c == EOF)
        {
            Token token = MakeToken(kTokenEndOfFile, GetPosition());
            token.myText = "end-of-file";
            return token;
        }
        if (c == '#')
        {
            // Stops on the line feed, which the next round skips as white space; at the end of the
            // file that round returns the end token.
            while (c != EOF && c != '\n')
                c = GetChar();
            continue;
        }
        if (!IsSpace(c))
            break;
        c = GetChar();
    }
    // The first character is already consumed, so the token started one byte back.
    int offset = GetPosition() - 1;

    if (c == '"')
        return ReadQuoted(offset);
    if (IsLetter(c))
        return ReadIdentifierToken(c, offset);
    if (IsDigit(c))
    {
        myBuffer[myLength++] = static_cast<char>(c);
        return ReadNumberToken(false, offset);
    }
    if (c == '.')
    {
        int next = GetChar();
        if (IsDigit(next))
        {
            myBuffer[myLength++] = '.';
            myBuffer[myLength++] = static_cast<char>(next);
            return ReadNumberToken(true, offset);
        }
        PushBack(next == EOF ? 0 : 1);
    }
    else if (c == '-')
    {
        int next = GetChar();
        // A minus directly before a digit belongs to the number, so 1-2 gives the integers 1 and
        // -2 and no symbol.
        if (IsDigit(next))
        {
            myBuffer[myLength++] = '-';
            myBuffer[myLength++] = static_cast<char>(next);
            return ReadNumberToken(false, offset);
        }
        if (next == '.')
        {
            int after = GetChar();
            if (IsDigit(after))
            {
                myBuffer[myLength++] = '-';
                myBuffer[myLength++] = '.';
                myBuffer[myLength++] = static_cast<char>(after);
                return ReadNumberToken(true, offset);
            }
            // In -.x both the point and the x go back, leaving - as a symbol; at the end of the
            // file only the point was read.
            PushBack(after == EOF ? 1 : 2);
        }
        else
            PushBack(next == EOF ? 0 : 1);
    }
    // Whatever is left is a symbol of one character; _ is among them, as identifiers start with a
    // letter.
    myBuffer[myLength++] = static_cast<char>(c);
    return MakeToken(kTokenSymbol, offset);
}

// There are no escapes, and line feeds are part of the text. The quote is tested before the
// length, so 500 characters still make a string; at the 501st the token is bad and reading resumes
// at that character.
TextFile::Token TextFile::ReadQuoted(int offset)
{
    for (;;)
    {
        int c = GetChar();
        if (c == EOF)
            return MakeToken(kTokenBad, offset);
        if (c == '"')
            return MakeToken(kTokenString, offset);
        if (myLength == kTokenBufferSize)
        {
            PushBack(1);
            return MakeToken(kTokenBad, offset);
        }
        myBuffer[myLength++] = static_cast<char>(c);
    }
}

TextFile::Token TextFile::ReadIdentifierToken(int first, int offset)
{
    myBuffer[myLength++] = static_cast<char>(first);
    for (;;)
    {
        int c = GetChar();
        if (!IsIdentifierChar(c))
        {
            PushBack(c == EOF ? 0 : 1);
            return MakeToken(kTokenIdentifier, offset);
        }
        if (myLength == kTokenBufferSize)
        {
            PushBack(1);
            return MakeToken(kTokenBad, offset);
        }
        myBuffer[myLength++] = static_cast<char>(c);
    }
}

TextFile::Token TextFile::ReadNumberToken(bool isFloat, int offset)
{
    // One point at most: 1.2.3 gives 1.2 and then, since the second point goes back, .3 as another
    // float.
    bool pointAllowed = !isFloat;
    for (;;)
    {
        int c = GetChar();
        bool part = IsDigit(c) || (c == '.' && pointAllowed);
        if (!part)
        {
            PushBack(c == EOF ? 0 : 1);
            break;
        }
        // A number that does not fit the buffer is a bad token, like a long identifier.
        if (myLength == kTokenBufferSize)
        {
            PushBack(1);
            return MakeToken(kTokenBad, offset);
        }
        if (c == '.')
        {
            pointAllowed = false;
            isFloat = true;
        }
        myBuffer[myLength++] = static_cast<char>(c);
    }

    Token token = MakeToken(isFloat ? kTokenFloat : kTokenInteger, offset);
    if (isFloat)
        token.myFloat = std::strtof(token.myText.c_str(), nullptr);
    else
    {
        // Out-of-range integers saturate rather than wrap.
        errno = 0;
        long long value = std::strtoll(token.myText.c_str(), nullptr, 10);
        if (value > INT_MAX)
            value = INT_MAX;
        if (value < INT_MIN)
            value = INT_MIN;
        token.myInteger = static_cast<int>(value);
    }
    return token;
}

int TextFile::GetLineNumber()
{
    return GetLineNumberAt(GetPosition());
}

int TextFile::GetLineNumberAt(int offset)
{
    CheckOpen();
    long here = std::ftell(myStream);
    std::fseek(myStream, 0, SEEK_SET);
    int line = 1;
    for (int i = 0; i < offset; ++i)
    {
        int c = std::fgetc(myStream);
        if (c == EOF)
            break;
        if (c == '\n')
            ++line;
    }
    std::clearerr(myStream);
    std::fseek(myStream, here, SEEK_SET);
    return line;
}

void TextFile::Token::Expected(const char* what) const
{
    int line = myFile ? myFile->GetLineNumberAt(myOffset) : 0;
    ThrowException("Line %d: Expected %s, got '%s'", line, what, myText.c_str());
}

int TextFile::Token::GetInteger() const
{
    if (!IsInteger())
        Expected("integer");
    return myInteger;
}

// An integer token is refused: 3 throws here, while GetNumber gives 3.0.
float TextFile::Token::GetFloat() const
{
    if (!IsFloat())
        Expected("floating-point number");
    return myFloat;
}

float TextFile::Token::GetNumber() const
{
    if (IsFloat())
        return myFloat;
    // A float holds 24 bits of precision, so larger integers may round: 16777217 becomes 16777216.
    if (IsInteger())
        return static_cast<float>(myInteger);
    Expected("number");
}

// The token type decides first: a quoted "true" is a string and does not qualify.
bool TextFile::Token::IsBoolean() const
{
    if (!IsIdentifier())
        return false;
    std::string lower = Lower(myText);
    return lower == "true" || lower == "false";
}

bool TextFile::Token::GetBoolean() const
{
    if (!IsBoolean())
        Expected("boolean");
    return Lower(myText) == "true";
}

std::string TextFile::Token::GetString() const
{
    if (!IsString())
        Expected("string");
    return myText;
}

std::string TextFile::Token::GetIdentifier() const
{
    if (!IsIdentifier())
        Expected("identifier");
    return myText;
}

std::string TextFile::Token::GetSymbol() const
{
    if (!IsSymbol())
        Expected("symbol");
    return myText;
}

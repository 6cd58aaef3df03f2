// A file over a buffered standard stream, with a small tokenizer whose typed readers
// report the line of the offending token.
#pragma once

#include "Core/File/AbstractFile.h"

#include <cstdio>
#include <string>

// The longest token text kept; a longer identifier, string or number is a bad token.
inline constexpr int kTokenBufferSize = 500;

class TextFile : public AbstractFile
{
public:
    enum TokenType
    {
        kTokenInteger = 0,
        kTokenFloat = 1,
        kTokenString = 2,
        kTokenIdentifier = 3,
        kTokenSymbol = 4,
        kTokenBad = 5,
        kTokenEndOfFile = 6
    };

    struct Token
    {
        TextFile* myFile = nullptr;
        int myType = kTokenBad;
        int myInteger = 0;
        float myFloat = 0.0f;
        // As read; a string without its quotes; "end-of-file" at the end.
        std::string myText;
        // The position of the first character.
        int myOffset = 0;

        // Each throws "Line N: Expected ..., got '<text>'" for a token of another type.
        int GetInteger() const;
        float GetFloat() const;
        // A float, or an integer converted.
        float GetNumber() const;
        // An identifier that reads "true" or "false" in any letter case.
        bool GetBoolean() const;
        std::string GetString() const;
        std::string GetIdentifier() const;
        std::string GetSymbol() const;

        bool IsInteger() const { return myType == kTokenInteger; }
        bool IsFloat() const { return myType == kTokenFloat; }
        bool IsNumber() const { return IsInteger() || IsFloat(); }
        bool IsString() const { return myType == kTokenString; }
        bool IsIdentifier() const { return myType == kTokenIdentifier; }
        bool IsSymbol() const { return myType == kTokenSymbol; }
        bool IsEndOfFile() const { return myType == kTokenEndOfFile; }
        bool IsBoolean() const;

    private:
        [[noreturn]] void Expected(const char* what) const;
    };

    TextFile() = default;
    TextFile(const std::string& name, int mode);
    ~TextFile() override;
    TextFile(const TextFile&) = delete;
    TextFile& operator=(const TextFile&) = delete;

    int Read(void* buffer, int count) override;
    int Write(const void* buffer, int count) override;

    void Open(const std::string& name, int mode) override;
    bool IsOpen() const override { return myStream != nullptr; }
    bool IsEof() override;
    // Also sets the mode back to 0.
    void Close() override;
    void Flush() override;
    int GetSize() override;
    int GetPosition() override;
    // Both return 0.
    int Seek(int offset) override;
    int SeekRelative(int offset) override;
    int SeekToStart() override;
    int SeekToEnd() override;
    std::string GetFileName() const override;

    Token NextToken();
    int ReadInteger() { return NextToken().GetInteger(); }
    float ReadFloat() { return NextToken().GetFloat(); }
    float ReadNumber() { return NextToken().GetNumber(); }
    bool ReadBoolean() { return NextToken().GetBoolean(); }
    std::string ReadString() { return NextToken().GetString(); }
    std::string ReadIdentifier() { return NextToken().GetIdentifier(); }
    std::string ReadSymbol() { return NextToken().GetSymbol(); }

    // 1 plus the line feeds before the position; the file is read again from its start.
    int GetLineNumber();
    int GetLineNumberAt(int offset);

private:
    void CheckOpen() const;
    int GetChar();
    // Steps back over characters that were read (never over the end of the file).
    void PushBack(int count);
    Token MakeToken(int type, int offset);
    Token ReadQuoted(int offset);
    Token ReadIdentifierToken(int first, int offset);
    // The characters already taken (a sign, a digit, a "." and a digit) are in myBuffer.
    Token ReadNumberToken(bool isFloat, int offset);

    std::FILE* myStream = nullptr;
    std::string myFileName;
    char myBuffer[kTokenBufferSize + 1] = {};
    int myLength = 0;
};

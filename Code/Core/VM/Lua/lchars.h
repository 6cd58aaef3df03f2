// Character classes and case of the current locale, as <cctype> gives them. The pattern
// matcher and the case functions ask for one or more per byte of their text; in C++ every
// <cctype> test is a call into the C library, so with the GNU library these read its
// locale tables in line instead, the same tables its own functions read.
#pragma once

#include <cctype>
#include <cstdint>

namespace luachars
{
// The running thread's tables, found once for a run of tests (a pattern match, a change of
// case): each test then reads the table in force through them, without a call.
class Locale
{
public:
#if defined(__GLIBC__)
    // The class bits of a byte (0 .. 255).
    unsigned short Classes(int c) const
    {
        return (*myClasses)[c];
    }
    bool IsAlpha(int c) const
    {
        return (Classes(c) & _ISalpha) != 0;
    }
    bool IsControl(int c) const
    {
        return (Classes(c) & _IScntrl) != 0;
    }
    bool IsDigit(int c) const
    {
        return (Classes(c) & _ISdigit) != 0;
    }
    bool IsLower(int c) const
    {
        return (Classes(c) & _ISlower) != 0;
    }
    bool IsPunct(int c) const
    {
        return (Classes(c) & _ISpunct) != 0;
    }
    bool IsSpace(int c) const
    {
        return (Classes(c) & _ISspace) != 0;
    }
    bool IsUpper(int c) const
    {
        return (Classes(c) & _ISupper) != 0;
    }
    bool IsAlnum(int c) const
    {
        return (Classes(c) & _ISalnum) != 0;
    }
    bool IsHexDigit(int c) const
    {
        return (Classes(c) & _ISxdigit) != 0;
    }
    int ToLower(int c) const
    {
        return (*myLower)[c];
    }
    int ToUpper(int c) const
    {
        return (*myUpper)[c];
    }

    // The class bits that a pattern's class letter (in lower case) stands for, 0 for a
    // letter that names no class of the table ('z' among them).
    static unsigned short ClassBitsOf(int letter)
    {
        switch (letter)
        {
        case 'a':
            return _ISalpha;
        case 'c':
            return _IScntrl;
        case 'd':
            return _ISdigit;
        case 'l':
            return _ISlower;
        case 'p':
            return _ISpunct;
        case 's':
            return _ISspace;
        case 'u':
            return _ISupper;
        case 'w':
            return _ISalnum;
        case 'x':
            return _ISxdigit;
        default:
            return 0;
        }
    }

private:
    // The addresses of the thread's table pointers, which a change of locale rewrites.
    const unsigned short* const* myClasses = __ctype_b_loc();
    const int32_t* const* myLower = __ctype_tolower_loc();
    const int32_t* const* myUpper = __ctype_toupper_loc();
#else
    bool IsAlpha(int c) const
    {
        return std::isalpha(c) != 0;
    }
    bool IsControl(int c) const
    {
        return std::iscntrl(c) != 0;
    }
    bool IsDigit(int c) const
    {
        return std::isdigit(c) != 0;
    }
    bool IsLower(int c) const
    {
        return std::islower(c) != 0;
    }
    bool IsPunct(int c) const
    {
        return std::ispunct(c) != 0;
    }
    bool IsSpace(int c) const
    {
        return std::isspace(c) != 0;
    }
    bool IsUpper(int c) const
    {
        return std::isupper(c) != 0;
    }
    bool IsAlnum(int c) const
    {
        return std::isalnum(c) != 0;
    }
    bool IsHexDigit(int c) const
    {
        return std::isxdigit(c) != 0;
    }
    int ToLower(int c) const
    {
        return std::tolower(c);
    }
    int ToUpper(int c) const
    {
        return std::toupper(c);
    }
#endif
};
} // namespace luachars

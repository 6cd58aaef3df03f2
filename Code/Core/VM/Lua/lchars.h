// Character classes and case of the current locale, as <cctype> gives them. The pattern
// matcher and the case functions ask for one or more per byte of their text; in C++ every
// <cctype> test is a call into the C library, so with the GNU library these read its
// locale tables in line instead, the same tables its own functions read.
#pragma once

#include <cctype>
#include <cstdint>

namespace luachars
{
#if defined(__GLIBC__)
// The class bits of a byte (0 .. 255) in the running thread's locale.
inline unsigned short Classes(int c)
{
    return (*__ctype_b_loc())[c];
}
inline bool IsAlpha(int c)
{
    return (Classes(c) & _ISalpha) != 0;
}
inline bool IsControl(int c)
{
    return (Classes(c) & _IScntrl) != 0;
}
inline bool IsDigit(int c)
{
    return (Classes(c) & _ISdigit) != 0;
}
inline bool IsLower(int c)
{
    return (Classes(c) & _ISlower) != 0;
}
inline bool IsPunct(int c)
{
    return (Classes(c) & _ISpunct) != 0;
}
inline bool IsSpace(int c)
{
    return (Classes(c) & _ISspace) != 0;
}
inline bool IsUpper(int c)
{
    return (Classes(c) & _ISupper) != 0;
}
inline bool IsAlnum(int c)
{
    return (Classes(c) & _ISalnum) != 0;
}
inline bool IsHexDigit(int c)
{
    return (Classes(c) & _ISxdigit) != 0;
}
// The locale's case maps, indexed by a byte (0 .. 255).
inline const int32_t* LowerMap()
{
    return *__ctype_tolower_loc();
}
inline const int32_t* UpperMap()
{
    return *__ctype_toupper_loc();
}
inline int ToLower(int c)
{
    return LowerMap()[c];
}
inline int ToUpper(int c)
{
    return UpperMap()[c];
}
#else
inline bool IsAlpha(int c)
{
    return std::isalpha(c) != 0;
}
inline bool IsControl(int c)
{
    return std::iscntrl(c) != 0;
}
inline bool IsDigit(int c)
{
    return std::isdigit(c) != 0;
}
inline bool IsLower(int c)
{
    return std::islower(c) != 0;
}
inline bool IsPunct(int c)
{
    return std::ispunct(c) != 0;
}
inline bool IsSpace(int c)
{
    return std::isspace(c) != 0;
}
inline bool IsUpper(int c)
{
    return std::isupper(c) != 0;
}
inline bool IsAlnum(int c)
{
    return std::isalnum(c) != 0;
}
inline bool IsHexDigit(int c)
{
    return std::isxdigit(c) != 0;
}
inline int ToLower(int c)
{
    return std::tolower(c);
}
inline int ToUpper(int c)
{
    return std::toupper(c);
}
#endif
} // namespace luachars

#pragma once

#include <cstdlib>

// setenv and unsetenv, which MinGW's C library lacks.
namespace testenv
{
inline void set (const char* name, const char* value)
{
#ifdef _WIN32
    ::_putenv_s (name, value);
#else
    ::setenv (name, value, 1);
#endif
}

inline void unset (const char* name)
{
#ifdef _WIN32
    ::_putenv_s (name, "");   // an empty value removes the variable
#else
    ::unsetenv (name);
#endif
}
} // namespace testenv

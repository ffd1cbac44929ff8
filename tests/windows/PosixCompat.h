#pragma once
// The few POSIX calls the core suites use to set up their cases, for their
// Windows build (given to every file of it with -include).

#ifdef __cplusplus
#include <cstdio>
#include <cstdlib>

inline int setenv(const char* name, const char* value, int)
{
    return _putenv_s(name, value);
}

inline int unsetenv(const char* name)
{
    return _putenv_s(name, "");
}

inline FILE* popen(const char* command, const char* mode)
{
    return _popen(command, mode);
}

inline int pclose(FILE* stream)
{
    return _pclose(stream);
}
#endif

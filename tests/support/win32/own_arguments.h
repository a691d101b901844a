#pragma once
// The stand-in installers' own arguments: the command line behind the
// program's name, quoted or not, without the blanks that follow it.

#include <windows.h>

inline const char* OwnArguments() {
    const char* line = GetCommandLineA();
    if (*line == '"') {
        ++line;
        while (*line && *line != '"') ++line;
        if (*line) ++line;
    } else {
        while (*line && *line != ' ') ++line;
    }
    while (*line == ' ') ++line;
    return line;
}

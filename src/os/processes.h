#pragma once
// The processes role of the platform seam: our own process (command line,
// executable, environment, current folder, time) and the children we start.

#include "os/os_types.h"

namespace vexa {

class Processes {
public:
    // No system message box when a file or drive cannot be opened.
    virtual void suppressFileErrorBoxes() = 0;
    // The whole command line of the process as the system reports it.
    virtual const char* commandLine() = 0;
    // Full path of the launcher's executable; returns its length (0 on failure).
    virtual size_t executablePath(char* buffer, size_t capacity) = 0;
    virtual bool setEnvironmentVariable(const char* name, const char* value) = 0;
    // Expands %NAME% references; returns false when the result did not fit.
    virtual bool expandEnvironment(const char* text, char* buffer, size_t capacity) = 0;
    virtual bool setCurrentFolder(const char* path) = 0;

    // Starts program (a full path) with parameters; workingFolder may be null
    // (the child inherits ours). Returns null when the start failed.
    virtual ProcessHandle startProgram(const char* program, const char* parameters,
                                       const char* workingFolder) = 0;
    // The system's text for why the last startProgram failed; its length, 0 when none.
    virtual size_t lastStartFailure(char* buffer, size_t capacity) = 0;
    // Waits up to milliseconds; true when the process has ended.
    virtual bool waitForProcess(ProcessHandle process, uint32_t milliseconds) = 0;
    virtual uint32_t processExitCode(ProcessHandle process) = 0;
    virtual void closeProcess(ProcessHandle process) = 0;

    virtual void sleepMilliseconds(uint32_t milliseconds) = 0;
    // Milliseconds since the system started (GetTickCount); wraps after 49.7 days.
    virtual uint32_t tickCount() = 0;

protected:
    ~Processes() = default;
};

}  // namespace vexa

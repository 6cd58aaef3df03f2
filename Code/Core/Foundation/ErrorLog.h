// The error log: "/WendaxErrorLog.txt" in the HOME folder, started afresh each run.
#pragma once

#include <cstdarg>
#include <string>

// Formats the text and writes it with a newline to the error log, flushing at once.
// Writes are lost silently when the file cannot be opened.
void WriteErrorLog(const char* format, va_list arguments) __attribute__((format(printf, 1, 0)));
void WriteErrorLogText(const char* text);

namespace ErrorLog
{
// Where the log's folder comes from: the application shell installs the lookup of the
// HOME path variable. Without one, or when it gives "", the application-data folder is
// used, and when that is no folder either, the current folder.
using FolderSource = std::string (*)();
void SetHomeFolderSource(FolderSource source);

// The path the log is (or will be) written to; resolved on the first write, then kept.
std::string GetPath();

// Called once the HOME folder is known: removes the log an earlier run left there, unless this
// run has written to it already, so that a run without errors leaves no log of another run.
void StartAfresh();

// Test seam: closes the log and forgets its path, so the next write resolves it again.
void ResetForTesting();
} // namespace ErrorLog

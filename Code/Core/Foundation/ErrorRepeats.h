// One report per distinct error. A script error in a timer fires again at every tick of the
// timer; the user needs its first report in full and then how often it happened, not hundreds
// of copies. Two reports are the same error when their texts agree once the lines that name a
// receiving agent or machine by its address, and the traceback, are left out: the same file,
// line and message, however deep the calls that led there.
#pragma once

#include <string>

namespace ErrorRepeats
{
// Whether repeats are held back at all: the engine program turns it on at its start. Off, every
// report counts as a first one (library users and their tests see each report).
void HoldBack(bool on);

bool HoldingBack();

// True the first time a report is seen; after that the report is only counted.
bool IsFirst(const std::string& report);

// The report without the lines that only tell one agent or machine from another by address
// ("Receiving agent: ...", "Receiving VM: ...", "Sending VM: ..."): no use to a reader, and
// they would make every repeat a new error.
std::string WithoutAddressLines(const std::string& report);

// One line for each report seen more than once, naming its first line and how often it was
// reported; empty when nothing repeated. Each repeat is summed up once: a second call names
// only what repeated since the first.
std::string TakeSummary();

// For a line said again and again: whether its count is one to say (1, 10, 100, ...).
bool IsCountToSay(long count);

// Errors that went to standard error because nobody could answer a dialog: counted, so that a
// run that went wrong does not end as one that went right.
void NoteUnanswered();
int CountUnanswered();

// Test seam: forgets every report and count.
void ResetForTesting();
} // namespace ErrorRepeats

// Prepares a folder of content for the engine: the folder the program runs in gets every
// script (".ssx") and class file (".sax") of the content folder enciphered with a public key,
// and every other file copied as it is. The build prepares the engine's own content this way,
// and the run command a user's folder.
#pragma once

#include <iosfwd>
#include <string>

// The list of what the last staging wrote, kept in the staged folder. Only files named in it
// are ever removed, so a staged folder may hold the program, its key and the user's data too.
inline constexpr const char* kStagedListName = ".wendax-staged";

struct StageCounts
{
    int myEnciphered = 0;
    int myCopied = 0;
    int myUnchanged = 0;
    int myRemoved = 0;
};

// Whether the engine reads the file at this path enciphered (scripts and class files).
bool IsEncipheredContent(const std::string& path);

// Stages source into staged: new and changed files are enciphered or copied, files left unchanged
// since the last staging with the same key are not touched, and files an earlier staging wrote
// that are no longer in source are removed (and folders that this leaves empty). The staged
// folder keeps the source folder's path (ContentSource.h), so that messages can name the user's
// own files. Names that
// begin with "." are not content and are skipped. Each file written or removed is named on
// progress when it is given. Throws Exception naming the folder or file at fault.
StageCounts StageContent(const std::string& source, const std::string& staged,
                         const std::string& publicKeyFile, std::ostream* progress);

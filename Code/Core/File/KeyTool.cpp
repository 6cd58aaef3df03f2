/*
 * Runs the key tool's commands: making a key pair, enciphering or deciphering one file, and
 * staging a content folder. RunKeyTool takes the command from the first argument and lets
 * ParseOptions sort the rest into options and file names. It then checks the number of names and
 * calls the key and staging functions of the other modules. Usage mistakes return 2, an Exception
 * from the work returns 1, and success or requested help returns 0.
 */
#include "Core/File/KeyTool.h"

#include "Core/File/BinaryFile.h"
#include "Core/File/ContentStage.h"
#include "Core/File/Encipher.h"
#include "Core/Foundation/Exception.h"

#include <cstdlib>
#include <ostream>

namespace
{
struct Options
{
    // Empty means no key was named, and the command then picks its own default.
    std::string myKey;
    unsigned int myBits = kKeyToolDefaultBits;
    std::vector<std::string> myFiles;
};

// Starts at 1 because argument 0 is the command. Options may stand before, between or after the
// file names, and a repeated option keeps its last value. On failure error holds the message and
// options may be partly filled.
bool ParseOptions(const std::vector<std::string>& arguments, Options& options, std::string& error)
{
    for (std::size_t i = 1; i < arguments.size(); ++i)
    {
        const std::string& argument = arguments[i];
        if (argument == "--key" || argument == "--bits")
        {
            if (i + 1 >= arguments.size())
            {
                error = argument + " needs a value";
                return false;
            }
            // The next argument is taken as the value whatever it looks like, so "--key --bits"
            // names a key file "--bits".
            const std::string& value = arguments[++i];
            if (argument == "--key")
                options.myKey = value;
            else
            {
                char* end = nullptr;
                unsigned long bits = std::strtoul(value.c_str(), &end, 10);
                // The end pointer catches trailing text such as "2048x". Empty text needs its own
                // test, because strtoul would return 0 with nothing left over. A number too large
                // for strtoul comes back as its maximum and fails the upper limit.
                if (value.empty() || *end != '\0' || bits > 65536)
                {
                    error = "--bits needs a number, not '" + value + "'";
                    return false;
                }
                options.myBits = static_cast<unsigned int>(bits);
            }
        }
        else if (argument.size() > 1 && argument[0] == '-')
        {
            error = "unknown option " + argument;
            return false;
        }
        else
            options.myFiles.push_back(argument);
    }
    return true;
}

void WriteWholeFile(const std::string& name, const std::string& content)
{
    BinaryFile file(name, kFileModeWrite);
    // A short write counts as failure too, and the exception becomes the tool's exit code 1.
    if (file.Write(content.data(), static_cast<int>(content.size())) != static_cast<int>(content.size()))
        ThrowException("Error writing to file '%s'", name.c_str());
}
} // namespace

// The defaults are spelled out in this text, while the code takes them from constants; a change to
// one has to be made in the other.
std::string GetKeyToolUsage()
{
    return "usage:\n"
           "  wendax-keytool genkey [--bits N] [PRIVATE_KEY [PUBLIC_KEY]]\n"
           "      makes an RSA key pair (exponent 17, N bits, 2048 by default) as DER files;\n"
           "      defaults yt.eoo and yt.eoo.pub\n"
           "  wendax-keytool encipher [--key PUBLIC_KEY] INPUT OUTPUT\n"
           "      compresses INPUT with zlib and enciphers it with RSA-OAEP (SHA-1);\n"
           "      default key yt.eoo.pub\n"
           "  wendax-keytool decipher [--key PRIVATE_KEY] INPUT OUTPUT\n"
           "      the reverse; default key yt.eoo\n"
           "  wendax-keytool stage [--key PUBLIC_KEY] CONTENT_FOLDER RUN_FOLDER\n"
           "      makes RUN_FOLDER the content the engine reads: enciphers every script (.ssx)\n"
           "      and class (.sax), copies every other file, and removes what an earlier\n"
           "      stage put there that is no longer in CONTENT_FOLDER; default key yt.eoo.pub\n";
}

int RunKeyTool(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err)
{
    // Help that was asked for goes to out with 0; a call without arguments gets the same text on
    // err with 2.
    if (arguments.empty() || arguments[0] == "--help" || arguments[0] == "-h" || arguments[0] == "help")
    {
        (arguments.empty() ? err : out) << GetKeyToolUsage();
        return arguments.empty() ? 2 : 0;
    }
    const std::string& command = arguments[0];
    Options options;
    std::string error;
    // Options are parsed before the command is looked at, so an unknown option is reported ahead
    // of an unknown command.
    if (!ParseOptions(arguments, options, error))
    {
        err << "wendax-keytool: " << error << "\n" << GetKeyToolUsage();
        return 2;
    }

    try
    {
        if (command == "genkey")
        {
            // The names of both keys are given as plain arguments here, so --key is refused.
            if (options.myFiles.size() > 2 || !options.myKey.empty())
            {
                err << GetKeyToolUsage();
                return 2;
            }
            std::string privateName = options.myFiles.empty() ? kDefaultKeyFileName : options.myFiles[0];
            // With one name given, the public key's name is that name plus the default suffix,
            // which keeps the pair side by side.
            std::string publicName =
                options.myFiles.size() > 1 ? options.myFiles[1] : privateName + kDefaultPublicKeySuffix;
            GenerateKeyPair(options.myBits, privateName, publicName);
            out << "wrote " << privateName << " and " << publicName << "\n";
            return 0;
        }
        if (command == "encipher" || command == "decipher")
        {
            if (options.myFiles.size() != 2)
            {
                err << GetKeyToolUsage();
                return 2;
            }
            bool encipher = command == "encipher";
            std::string keyName = options.myKey;
            // Enciphering needs the public key and deciphering the private one. The defaults are
            // the names a plain genkey writes, so the commands work together in one folder without
            // --key.
            if (keyName.empty())
                keyName = encipher ? std::string(kDefaultKeyFileName) + kDefaultPublicKeySuffix
                                   : kDefaultKeyFileName;
            std::string result;
            if (encipher)
            {
                auto key = LoadEncryptionKey(keyName);
                result = key->EncryptBuffer(BinaryFile::ReadWholeFile(options.myFiles[0]));
            }
            else
            {
                auto key = LoadDecryptionKey(keyName);
                result = DecipherFile(*key, options.myFiles[0]);
            }
            // The output is opened only once the whole result is in memory, so a bad key or
            // unreadable input leaves an existing output file as it was.
            WriteWholeFile(options.myFiles[1], result);
            return 0;
        }
        if (command == "stage")
        {
            if (options.myFiles.size() != 2)
            {
                err << GetKeyToolUsage();
                return 2;
            }
            std::string keyName = options.myKey.empty()
                                      ? std::string(kDefaultKeyFileName) + kDefaultPublicKeySuffix
                                      : options.myKey;
            // Staging only enciphers, so its default is the public key. The summary below is
            // printed only when StageContent returns without throwing.
            StageCounts counts = StageContent(options.myFiles[0], options.myFiles[1], keyName, &out);
            out << "staged " << options.myFiles[0] << " into " << options.myFiles[1] << ": "
                << counts.myEnciphered << " enciphered, " << counts.myCopied << " copied, "
                << counts.myRemoved << " removed, " << counts.myUnchanged << " unchanged\n";
            return 0;
        }
        err << "wendax-keytool: unknown command " << command << "\n" << GetKeyToolUsage();
        return 2;
    }
    catch (const Exception& failure)
    {
        // Only Exception and types derived from it are turned into a message; anything else passes
        // on to the caller.
        err << "wendax-keytool: " << failure.what() << "\n";
        return 1;
    }
}

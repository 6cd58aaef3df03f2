// wendax-keytool: makes key pairs and enciphers and deciphers script and data files.
#include "Core/File/KeyTool.h"

#include <iostream>

int main(int argc, char** argv)
{
    std::vector<std::string> arguments(argv + 1, argv + argc);
    return RunKeyTool(arguments, std::cout, std::cerr);
}

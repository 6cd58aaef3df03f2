// Reading class files: scanning the subfolders of AGENTS, ordering the definitions base first,
// reloading one class and defining a class from script text.
#include "Core/File/FileSystem.h"
#include "Core/Foundation/Trace.h"
#include "Vozeru/Agents/AgentClass.h"
#include "Vozeru/Agents/AgentManager.h"

#include <algorithm>

namespace
{
// Folder trees deeper than this are not followed (a link loop would never end otherwise).
constexpr int kMaxScanDepth = 64;

// Definitions in base-first order: roots in list order, then, walking the result as it grows,
// the classes that specialize each entry. What has no base in the result stays in remaining.
std::vector<AgentClassDefinition> OrderBaseFirst(std::vector<AgentClassDefinition>& remaining)
{
    std::vector<AgentClassDefinition> ordered;
    auto moveChildrenOf = [&](const std::string& parent)
    {
        // Children of the given parent end up from split onwards; the stable form keeps both
        // groups in list order.
        auto split = std::stable_partition(remaining.begin(), remaining.end(),
                                           [&](const AgentClassDefinition& each)
                                           { return each.myParentName != parent; });
        std::move(split, remaining.end(), std::back_inserter(ordered));
        // Drops the moved-from elements, so remaining holds just what is still unplaced. Classes
        // that name each other as parent are never reached and stay there too.
        remaining.erase(split, remaining.end());
    };
    // For a list of Dog under Pet, then Rock and Pet under the root, this pass moves Rock and Pet;
    // the walk below finds Dog when it reaches Pet, giving Rock, Pet, Dog.
    moveChildrenOf(kRootClassName);
    for (std::size_t i = 0; i < ordered.size() && !remaining.empty(); i++)
    {
        std::string name = ordered[i].myClassName;
        moveChildrenOf(name);
    }
    return ordered;
}
} // namespace

void AgentManager::LoadClasses(bool recursive)
{
    std::string directory;
    // Without the path variable no class is loaded, and nothing is traced.
    if (!FileSystem::GetPathAlias("AGENTS", directory) || directory.empty())
        return;
    // ScanClassFiles appends folder names straight to this string, so it has to end in a
    // separator.
    if (directory.back() != '/' && directory.back() != '\\')
        directory += '/';
    std::vector<AgentClassDefinition> definitions;
    ScanClassFiles(definitions, directory, recursive, 0);

    std::vector<AgentClassDefinition> ordered = OrderBaseFirst(definitions);
    // Ordering moved out every definition it could place. One missing base leaves its whole
    // subtree here, since children are picked up only through a placed parent.
    if (!definitions.empty())
    {
        std::string line = "AgentManager: Base classes for the following agents could not be found: ";
        for (const AgentClassDefinition& orphan : definitions)
            line += orphan.myClassName + ", ";
        line += ".";
        TraceError("%s", line.c_str());
    }
    // CreateClass looks the parent up among the classes already made, so a refused class has its
    // descendants refused as well. When two files define the same name, the later one in this
    // order is refused.
    for (const AgentClassDefinition& definition : ordered)
        CreateClass(definition, true);
}

void AgentManager::ScanClassFiles(std::vector<AgentClassDefinition>& list, const std::string& directory,
                                  bool recursive, int depth)
{
    // The depth starts at 0, so levels 0 to 64 are scanned and a call with 65 returns at once.
    if (depth > kMaxScanDepth)
        return;
    std::vector<std::string> folders;
    FileSystem::ListDirectory(directory, "*", kListFolders, folders);
    for (const std::string& folder : folders)
    {
        std::string path = directory + folder + "/";
        std::vector<std::string> files;
        FileSystem::ListDirectory(path, std::string("*") + kClassFileExtension, kListFiles, files);
        for (const std::string& file : files)
        {
            AgentClassDefinition definition;
            std::string error;
            std::string filePath = path + file;
            if (!AgentClass::ReadClassFile(filePath, definition, myComponents, error))
                TraceError("AgentManager: %s\nAgent file: %s", error.c_str(), filePath.c_str());
            // Kept so that LoadClassFile can find the file again.
            definition.myDirectory = path;
            // The names must match exactly, case included, because LoadClassFile rebuilds the file
            // name from the class name.
            if (definition.myClassName + kClassFileExtension != file)
            {
                TraceError("Agent class name: %s does not match agent file name: %s. Skipping agent class.",
                           definition.myClassName.c_str(), file.c_str());
                continue;
            }
            list.push_back(std::move(definition));
        }
        if (recursive)
            ScanClassFiles(list, path, recursive, depth + 1);
    }
}

void AgentManager::LoadClassFile(const std::string& className)
{
    AgentClassDefinition definition;
    const GCPtr<AgentClass>& existing = GetClass(className);
    if (existing.IsValid())
    {
        // Copied, because DestroyClass below deletes the class that the definition belongs to.
        std::string directory = existing->GetDefinition().myDirectory;
        std::string path = directory + "\\" + className + kClassFileExtension;
        // The old class has to go before CreateClass, which refuses a name already in use. Its
        // descendants are destroyed with it and are not read again here.
        DestroyClass(className);
        std::string error;
        if (!AgentClass::ReadClassFile(path, definition, myComponents, error))
            TraceError("AgentManager: %s\nAgent file: %s", error.c_str(), path.c_str());
        definition.myDirectory = directory;
        if (definition.myClassName != className)
        {
            TraceError("Agent class name: %s does not match agent file name: %s. Skipping agent class.",
                       definition.myClassName.c_str(), className.c_str());
            return;
        }
    }
    CreateClass(definition, true);
}

bool AgentManager::CreateClassFromString(const std::string& text)
{
    AgentClassDefinition definition;
    // This text is the only source ParseDefinition gets. No directory is set, as there is no file
    // behind the class.
    definition.myScriptText = text;
    std::string error;
    if (!AgentClass::ParseDefinition(definition, myComponents, error))
    {
        TraceError("AgentManager: %s\nAgent class script string: %s", error.c_str(), text.c_str());
        return false;
    }
    CreateClass(definition, false);
    return true;
}

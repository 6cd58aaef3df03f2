/*
 * Gives each VM test a known starting point and supplies the helpers the tests share. One run
 * folder and one key pair are made on first use and last for the whole process, while each test
 * gets a subfolder. SetUp directs the static hooks of the error log, dialogs, configuration and
 * script loader to the current test, so tests in one process must not run at the same time.
 * Scripts are enciphered with the public key and read back by the loader with the private key
 * named in the configuration. TearDown expects the VMs to be gone.
 */
#include "VMTestSupport.h"

#include "Core/File/Encipher.h"
#include "Core/File/FileSystem.h"
#include "Core/Foundation/ErrorLog.h"
#include "Core/VM/CoreAccess.h"
#include "Core/VM/ScriptLoader.h"
#include "Platform/Dialogs/Dialogs.h"

#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>

namespace
{
// Small keys keep the run quick; the format does not depend on the size.
constexpr unsigned int kTestKeyBits = 1024;

// The folder is created on the first call and later calls return the same one. The clock value in
// its name keeps separate runs apart.
std::filesystem::path RunFolder()
{
    static std::filesystem::path ourFolder = []
    {
        std::filesystem::path folder =
            std::filesystem::temp_directory_path() /
            ("wendax-vm-" + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
        std::filesystem::create_directories(folder);
        return folder;
    }();
    return ourFolder;
}

void MakeKeys()
{
    static bool ourMade = false;
    if (ourMade)
        return;
    GenerateKeyPair(kTestKeyBits, (RunFolder() / "test.eoo").string(), (RunFolder() / "test.pub").string());
    // Set only after both files are written, so if key generation throws, the next call tries
    // again.
    ourMade = true;
}

// The error log takes a plain function, which cannot carry a test object, so the current folder is
// passed through this variable.
std::string ourHome;
std::string HomeSource()
{
    return ourHome;
}

void RecordDialog(const std::string&, const std::string& text)
{
    VMTest::ourDialogTexts.push_back(text);
}
} // namespace

// Static because the dialog observer is a plain function without a test instance. SetUp empties
// it.
std::vector<std::string> VMTest::ourDialogTexts;

const std::string& TestPrivateKeyFile()
{
    MakeKeys();
    static const std::string ourPath = (RunFolder() / "test.eoo").string();
    return ourPath;
}

const std::string& TestPublicKeyFile()
{
    MakeKeys();
    static const std::string ourPath = (RunFolder() / "test.pub").string();
    return ourPath;
}

std::string EncipherForTest(const std::string& text)
{
    // Loaded once, on the first call; finding its path creates the keys if they do not exist yet.
    static std::unique_ptr<EncryptionKey> ourKey = LoadEncryptionKey(TestPublicKeyFile());
    return ourKey->EncryptBuffer(text);
}

void TraceRecorder::Trace(const AttributeCollection& channels, const char* text)
{
    myLines.push_back({channels, text});
}

std::vector<std::string> TraceRecorder::On(const std::string& channel) const
{
    std::vector<std::string> lines;
    for (const Line& line : myLines)
    {
        if (line.myChannels.Contains(channel))
            lines.push_back(line.myText);
    }
    return lines;
}

// Joins the error lines without a separator, so line breaks in the result are those the traces
// contain.
std::string TraceRecorder::Errors() const
{
    std::string text;
    for (const std::string& line : On("error"))
        text += line;
    return text;
}

// Searches the traces of all channels, not just the errors.
bool TraceRecorder::Has(const std::string& text) const
{
    for (const Line& line : myLines)
    {
        if (line.myText.find(text) != std::string::npos)
            return true;
    }
    return false;
}

void VMTest::SetUp()
{
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(test->test_suite_name()) + "-" + test->name();
    // Names of parameterized tests contain slashes, which would otherwise turn into nested
    // folders.
    for (char& c : name)
    {
        if (c == '/')
            c = '-';
    }
    myFolder = RunFolder() / name;
    // A repeated test in the same process gets the same folder, so files from the earlier round
    // are removed.
    std::filesystem::remove_all(myFolder);
    std::filesystem::create_directories(myFolder);
    ourHome = myFolder.string();
    ErrorLog::SetHomeFolderSource(&HomeSource);
    ErrorLog::ResetForTesting();
    ourDialogTexts.clear();
    Dialogs::SetObserver(&RecordDialog, 0);
    // Set before the value below is stored. The pointer leads to a member of the fixture, so
    // TearDown must clear it before the fixture is destroyed.
    Config::ourCurrentInterface = &myConfig;
    Config::SetValue<std::string>(kKeyFileSetting, TestPrivateKeyFile());
    FileSystem::ResetForTesting();
    ResetScriptLoaderForTesting();
}

void VMTest::TearDown()
{
    // Fixtures that hold VMs must release them before calling this.
    EXPECT_EQ(VM::ourState, nullptr) << "a VM outlived its test";
    EXPECT_EQ(VM::GetActiveLevel(), 0);
    Config::ourCurrentInterface = nullptr;
    Dialogs::SetObserver(nullptr, -1);
    VM::ourTraceFilter.Reset();
}

void VMTest::WriteScript(const std::string& name, const std::string& text) const
{
    WritePlain(name, EncipherForTest(text));
}

void VMTest::WritePlain(const std::string& name, const std::string& bytes) const
{
    std::filesystem::path path = myFolder / name;
    std::filesystem::create_directories(path.parent_path());
    // Binary mode keeps enciphered bytes and carriage returns exactly as given. An existing file
    // is replaced, and it is closed when the function returns.
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

GCPtr<PublicVM> VMTest::NewVM()
{
    GCPtr<PublicVM> vm;
    PublicVM::Create(vm);
    return vm;
}

std::string VMTest::Eval(const GCPtr<PublicVM>& vm, const std::string& expression)
{
    // Assigns the expression to the global r, overwriting any r of the test. A failed run may
    // leave an old value there, hence the separate text.
    if (!vm->ExecuteString("r = " + expression))
        return "<error>";
    return GlobalText(vm, "r");
}

// Reads the VM's own table directly, so the VM need not be active, but the state must be open. The
// string 'nil' and a real nil give the same text.
std::string VMTest::GlobalText(const GCPtr<VM>& vm, const std::string& name)
{
    lua_State* L = VM::ourState;
    TObject value = CoreRawGetString(L, vm->GetGlobals(), name);
    switch (ttype(&value))
    {
    case LUA_TNIL:
        return "nil";
    case LUA_TFALSE:
        return "false";
    case LUA_TNUMBER:
    {
        char text[64];
        std::snprintf(text, sizeof(text), "%.14g", nvalue(&value));
        return text;
    }
    case LUA_TSTRING:
        // Uses the stored length, so zeros inside the string are kept.
        return std::string(svalue(&value), tsvalue(&value)->len);
    case LUA_TTABLE:
        return "table";
    case LUA_TFUNCTION:
        return "function";
    default:
    {
        std::string text;
        // User data is shown through the text function of its type, if that yields one.
        if (VM::UserDataText(value, text))
            return text;
        return "userdata";
    }
    }
}

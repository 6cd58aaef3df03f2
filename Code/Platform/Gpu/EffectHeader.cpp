/*
 * Turns the text of an effect header into techniques, their passes and the state numbers each pass
 * sets. The text is taken line by line and each line word by word, and a pass joins the technique
 * declared last. State names and value words are looked up in two constant tables; a value that is
 * no known word is read as a number. No device is touched, and the first bad line ends the parse.
 */
#include "Platform/Gpu/EffectHeader.h"

#include <algorithm>
#include <sstream>

namespace Gpu
{
namespace
{
struct NamedState
{
    const char* name;
    State state;
};

// A state missing here, such as AlphaRef or FillMode, cannot be set from a header, since the
// parser refuses its name. Case must match exactly, and the header's spelling may differ from the
// enumerator, as TwoSidedStencilMode does.
const NamedState kStates[] = {
    {"ZEnable", State::ZEnable},
    {"ZWriteEnable", State::ZWriteEnable},
    {"ZFunc", State::ZFunc},
    {"AlphaBlendEnable", State::AlphaBlendEnable},
    {"SrcBlend", State::SrcBlend},
    {"DestBlend", State::DestBlend},
    {"AlphaTestEnable", State::AlphaTestEnable},
    {"CullMode", State::CullMode},
    {"StencilEnable", State::StencilEnable},
    {"StencilFunc", State::StencilFunc},
    {"StencilRef", State::StencilRef},
    {"StencilMask", State::StencilMask},
    {"StencilWriteMask", State::StencilWriteMask},
    {"StencilFail", State::StencilFail},
    {"StencilZFail", State::StencilZFail},
    {"StencilPass", State::StencilPass},
    {"TwoSidedStencilMode", State::TwoSidedStencil},
    {"CcwStencilFunc", State::CcwStencilFunc},
    {"CcwStencilFail", State::CcwStencilFail},
    {"CcwStencilZFail", State::CcwStencilZFail},
    {"CcwStencilPass", State::CcwStencilPass},
    {"ColorWriteEnable", State::ColorWriteEnable},
    {"FogEnable", State::FogEnable},
};

struct NamedValue
{
    const char* name;
    std::uint32_t value;
};

// Words are looked up without regard to the state they are given to: True gives 1, One gives
// BlendOne, which is 2.
const NamedValue kValues[] = {
    {"False", 0},
    {"True", 1},
    {"Zero", BlendZero},
    {"One", BlendOne},
    {"SrcAlpha", BlendSrcAlpha},
    {"InvSrcAlpha", BlendInvSrcAlpha},
    {"Never", CmpNever},
    {"Less", CmpLess},
    {"Equal", CmpEqual},
    {"LessEqual", CmpLessEqual},
    {"Greater", CmpGreater},
    {"NotEqual", CmpNotEqual},
    {"GreaterEqual", CmpGreaterEqual},
    {"Always", CmpAlways},
    {"Keep", StencilKeep},
    {"Replace", StencilReplace},
    {"IncrSat", StencilIncrSat},
    {"DecrSat", StencilDecrSat},
    {"Invert", StencilInvert},
    {"Incr", StencilIncr},
    {"Decr", StencilDecr},
    {"None", CullNone},
    {"CW", CullClockwise},
    {"CCW", CullCounterClockwise},
};

} // namespace

// On false the list keeps what was read before the failing line, but not the pass that failed.
bool ParseEffectHeader(const std::string& header, const std::string& name,
                       std::vector<EffectTechniqueHeader>& techniques, std::string& error)
{
    std::istringstream lines(header);
    std::string line;
    int number = 0;
    while (std::getline(lines, line))
    {
        // Counted before blank lines and comments are skipped, so that the number in an error
        // matches the header's text.
        number++;
        std::istringstream words(line);
        std::string word;
        if (!(words >> word) || word.rfind("//", 0) == 0)
            continue;
        const std::string where = name + ", line " + std::to_string(number) + ": ";
        std::string label;
        if (word == "technique" && words >> label)
        {
            techniques.push_back({label, {}});
            continue;
        }
        // A technique without a name ends up here too, as does a pass that comes before any
        // technique.
        if (word != "pass" || !(words >> label) || techniques.empty())
        {
            error = where + "expected \"technique NAME\" or \"pass NAME STATE=VALUE...\"";
            return false;
        }
        EffectPassHeader pass;
        pass.name = label;
        std::string assignment;
        while (words >> assignment)
        {
            const auto equals = assignment.find('=');
            // Without an equals sign the key is the whole word and the value is empty, which the
            // test below refuses.
            const std::string key = assignment.substr(0, equals);
            const std::string value = equals == std::string::npos ? "" : assignment.substr(equals + 1);
            auto state = std::find_if(std::begin(kStates), std::end(kStates),
                                      [&](const NamedState& s) { return key == s.name; });
            if (state == std::end(kStates) || value.empty())
            {
                error = where + "unknown render state \"" + assignment + "\"";
                return false;
            }
            auto named = std::find_if(std::begin(kValues), std::end(kValues),
                                      [&](const NamedValue& v) { return value == v.name; });
            std::uint32_t number32 = 0;
            if (named != std::end(kValues))
                number32 = named->value;
            else
            {
                std::size_t used = 0;
                try
                {
                    // Base 0 takes the prefix into account: 16, 0x10 and 020 are the same number.
                    // Parsing stops at the first character that does not fit, so "12ab" leaves
                    // used at 2 of 4 and is refused.
                    number32 = static_cast<std::uint32_t>(std::stoul(value, &used, 0));
                }
                catch (const std::exception&)
                {
                    // The value is not empty here, so 0 cannot equal its size and the error below
                    // follows.
                    used = 0;
                }
                if (used != value.size())
                {
                    error = where + "unknown value \"" + value + "\" of " + key;
                    return false;
                }
            }
            pass.states.emplace_back(state->state, number32);
        }
        techniques.back().passes.push_back(std::move(pass));
    }
    return true;
}
} // namespace Gpu

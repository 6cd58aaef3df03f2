// The Karma functions that make landscapes for an agent (height fields from numbers or from a
// graymap, triangle soups from a shape file or from script tables), edit and query height
// fields, and read the world's gravity and cast rays through it.
#include "Core/File/Pgm.h"
#include "Core/KarmaSimulator/HeightField.h"
#include "Core/KarmaSimulator/Polysoup.h"
#include "Core/KarmaSimulator/ShapeFile.h"
#include "Core/VM/ScriptPaths.h"
#include "Core/VM/UserDataTypeHandler.h"
#include "Vozeru/Components/KarmaArguments.h"
#include "Vozeru/Components/KarmaLists.h"

#include <cmath>
#include <string>
#include <vector>

namespace Karma
{
namespace
{
// Prefix of the error messages, also handed to the list readers so that their errors name the
// script call.
const char* const kCreatePolysoup = "Karma.CreatePolysoup";

// Where both creators of height fields part: the place and the look of the field.
struct FieldLayout
{
    Vector myOrigin;
    // For a field loaded from a graymap, this is the height that a pixel of the image's maximum
    // value gets.
    float myMaxHeight = 0.0f;
    float mySpacingX = 0.0f;
    float mySpacingZ = 0.0f;
    std::string myTexture;
    float myScaleU = 0.0f;
    float myScaleV = 0.0f;
};

// Takes seven consecutive arguments from first on. CreateHeightField passes 4 and so uses 4 to 10,
// LoadPGMHeightField passes 3 and uses 3 to 9, which is where their argument counts come from; a
// field added to the layout shifts both.
FieldLayout ReadLayout(lua_State* L, int first)
{
    FieldLayout layout;
    layout.myOrigin = VectorArgument(L, first);
    layout.myMaxHeight = FloatArgument(L, first + 1);
    layout.mySpacingX = FloatArgument(L, first + 2);
    layout.mySpacingZ = FloatArgument(L, first + 3);
    layout.myTexture = StringArgument(L, first + 4);
    layout.myScaleU = FloatArgument(L, first + 5);
    layout.myScaleV = FloatArgument(L, first + 6);
    return layout;
}

GCPtr<HeightField> MakeField(int countX, int countZ, const FieldLayout& layout)
{
    return GCPtr<HeightField>(new HeightField(Simulator(), countX, countZ, layout.myOrigin.x,
                                              layout.myOrigin.y, layout.myOrigin.z, layout.myMaxHeight,
                                              layout.mySpacingX, layout.mySpacingZ, layout.myTexture,
                                              layout.myScaleU, layout.myScaleV));
}

// Stores a landscape part in the named segment, which becomes its owner; returns the id.
int StoreLandscape(lua_State* L, const std::string& name, PhysicsObject& object, const GCPtr<GCObject>& part)
{
    GCPtr<ContainerAgent> agent = CallingAgent();
    int id = StorePart(agent, name, part);
    // Needs the id from StorePart, so the part has to be stored before its owner can be set.
    // object and part are the same thing, once as a physics object and once as the pointer that is
    // stored.
    SetOwnerSegment(agent, id, object);
    lua_pushnumber(L, id);
    return 1;
}

int CreateHeightField(lua_State* L)
{
    CheckArgCount(10);
    std::string name = StringArgument(L, 1);
    int countX = IntegerArgument(L, 2);
    int countZ = IntegerArgument(L, 3);
    FieldLayout layout = ReadLayout(L, 4);
    GCPtr<HeightField> field = MakeField(countX, countZ, layout);
    return StoreLandscape(L, name, *field, GCPtr<GCObject>(field));
}

// An image that cannot be read is traced by the reader and answered with no result.
int LoadPGMHeightField(lua_State* L)
{
    CheckArgCount(9);
    std::string name = StringArgument(L, 1);
    std::string file = StringArgument(L, 2);
    FieldLayout layout = ReadLayout(L, 3);
    Pgm image;
    // The file name is taken relative to the directory of the calling agent's class, and the
    // joined path must pass the check before the image is opened.
    if (!image.Load(RequireReadablePlace(ClassPath(CallingAgent()) + file)))
        return 0;
    // The image's size gives the number of grid points: columns run along X and rows along Z.
    GCPtr<HeightField> field = MakeField(image.GetWidth(), image.GetHeight(), layout);
    // An image of maximum 0 is flat rather than a division by zero.
    double scale =
        image.GetMaxValue() > 0 ? layout.myMaxHeight / static_cast<double>(image.GetMaxValue()) : 0.0;
    for (int j = 0; j < field->myCountZ; j++)
    {
        for (int i = 0; i < field->myCountX; i++)
            field->Set(i, j, static_cast<float>(image.GetValue(i, j) * scale));
    }
    return StoreLandscape(L, name, *field, GCPtr<GCObject>(field));
}

// Flags the agent that calls, after one of its scripts has changed a height field.
void SetPending()
{
    CallingAgent()->SetHooksPending();
}

int HeightFlatten(lua_State* L)
{
    CheckArgCount(2);
    GCPtr<HeightField> field = Part<HeightField>(1);
    field->Flatten(FloatArgument(L, 2));
    SetPending();
    return 0;
}

int HeightSet(lua_State* L)
{
    CheckArgCount(4);
    GCPtr<HeightField> field = Part<HeightField>(1);
    int i = IntegerArgument(L, 2);
    int j = IntegerArgument(L, 3);
    // The agent is flagged only when Set reports success, so a point it refuses changes nothing
    // and raises no error. HeightFlatten has no such result and always flags.
    if (field->Set(i, j, FloatArgument(L, 4)))
        SetPending();
    return 0;
}

int HeightGet(lua_State* L)
{
    CheckArgCount(3);
    GCPtr<HeightField> field = Part<HeightField>(1);
    int i = IntegerArgument(L, 2);
    int j = IntegerArgument(L, 3);
    float height = 0.0f;
    // A point that cannot be read is answered with 0, which a script cannot tell from a real
    // height of 0.
    if (!field->Get(i, j, height))
        height = 0.0f;
    lua_pushnumber(L, height);
    return 1;
}

int HeightGetVector(lua_State* L)
{
    CheckArgCount(3);
    GCPtr<HeightField> field = Part<HeightField>(1);
    int i = IntegerArgument(L, 2);
    int j = IntegerArgument(L, 3);
    Vector position;
    if (!field->GetVector(i, j, position))
        position = Vector();
    // GetVector's answer is relative to the field, so the origin is added to give a place in the
    // world. For a point that cannot be read, the default Vector takes the place of the answer,
    // and the script still gets a Vector.
    UserDataTypeHandler<Vector>::Push(L, position + field->myOrigin);
    return 1;
}

int HeightHitTest(lua_State* L)
{
    CheckArgCount(2);
    GCPtr<HeightField> field = Part<HeightField>(1);
    int i = 0;
    int j = 0;
    // Two results either way, so a script can always take a pair: the grid indices on a hit, false
    // twice on a miss.
    if (!field->HitTest(VectorArgument(L, 2), i, j))
    {
        lua_pushfalse(L);
        lua_pushfalse(L);
        return 2;
    }
    lua_pushnumber(L, i);
    lua_pushnumber(L, j);
    return 2;
}

// The query is a template argument, so each one yields a plain function with the signature that
// Lua and Guarded expect, and adding a query takes only a line in the table.
template <Vector (HeightField::*Query)(const Vector&) const>
int HeightQuery(lua_State* L)
{
    CheckArgCount(2);
    GCPtr<HeightField> field = Part<HeightField>(1);
    UserDataTypeHandler<Vector>::Push(L, ((*field).*Query)(VectorArgument(L, 2)));
    return 1;
}

// The same pattern as HeightQuery, for operations that take nothing but the field and return
// nothing to the script.
template <void (HeightField::*Operation)()>
int HeightOperation(lua_State*)
{
    CheckArgCount(1);
    GCPtr<HeightField> field = Part<HeightField>(1);
    ((*field).*Operation)();
    return 0;
}

// The table's field under key as the value on top of the stack (nil when missing).
void PushField(lua_State* L, int table, const char* key)
{
    // The table must be given as an absolute stack index, because pushing the key shifts what a
    // negative one would refer to.
    lua_pushstring(L, key);
    lua_gettable(L, table);
}

// The soup of a table: "vertices" holds Vectors, "indices" 0-based indices into them, three
// per triangle, both read as lists (KarmaLists.h).
void ReadSoupTable(lua_State* L, int table, std::vector<Vector>& vertices, std::vector<int>& indices)
{
    // Vertices are read first, since their number is the bound the indices are checked against.
    // Each list is popped by restoring the top. A missing field is nil and reads as an empty list,
    // so a table with neither field gives an empty soup without an error.
    int top = lua_gettop(L);
    PushField(L, table, "vertices");
    vertices = PointList(L, lua_gettop(L), kCreatePolysoup, "vertices");
    lua_settop(L, top);
    PushField(L, table, "indices");
    indices = IndexList(L, lua_gettop(L), kCreatePolysoup, "indices", vertices.size());
    lua_settop(L, top);
    // Seven indices, for example, leave one over after two triangles and are refused, rather than
    // the last one being dropped.
    if (indices.size() % 3 != 0)
        ScriptError("%s: indices holds %zu indices; a soup takes three per triangle", kCreatePolysoup,
                    indices.size());
}

bool Finite(const Vector& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// A soup scaled flat in every triangle, or by a scale that is no number, is no ground.
void CheckSoupScale(const std::vector<Vector>& vertices, const std::vector<int>& indices, const Vector& scale)
{
    // An empty soup has no triangle to judge and passes.
    if (indices.empty())
        return;
    for (std::size_t k = 0; k + 2 < indices.size(); k += 3)
    {
        Vector corners[3];
        // The indices are used unchecked here; IndexList has already refused any that lie outside
        // the vertices.
        for (int c = 0; c < 3; c++)
            Vector::Multiply(corners[c], vertices[static_cast<std::size_t>(indices[k + c])], scale);
        Vector normal;
        normal.Cross(corners[1] - corners[0], corners[2] - corners[0]);
        // One triangle with an area is enough. The triangle (0,0,0), (1,0,0), (0,1,0) scaled by
        // (1,0,1) has its third corner fall on the first, giving a normal of length 0, while a
        // level triangle keeps its area under the same scale. The second test rejects lengths that
        // overflowed to infinity.
        if (normal.Length() > 0.0 && std::isfinite(normal.Length()))
            return;
    }
    ScriptError("%s: scaled by (%g, %g, %g), no triangle of the soup has an area", kCreatePolysoup,
                static_cast<double>(scale.x), static_cast<double>(scale.y), static_cast<double>(scale.z));
}

// Argument 2 decides the source: a string names a shape file, a table holds the soup itself. A
// finite scale is required of both, but the test for triangles with an area is made here only for
// tables.
int CreatePolysoup(lua_State* L)
{
    CheckArgCount(5);
    std::string name = StringArgument(L, 1);
    Vector position = VectorArgument(L, 3);
    Quatn rotation = QuatnArgument(L, 4);
    Vector scale = VectorArgument(L, 5);
    if (!Finite(scale))
        ScriptError("%s: the scale (%g, %g, %g) is not finite", kCreatePolysoup, static_cast<double>(scale.x),
                    static_cast<double>(scale.y), static_cast<double>(scale.z));
    GCPtr<Polysoup> soup;
    // Compares the exact type because lua_isstring would also accept a number, which would then be
    // taken for a file name.
    if (lua_type(L, 2) == LUA_TSTRING)
    {
        soup = GCPtr<Polysoup>(
            new Polysoup(Simulator(), scale, position, rotation,
                         RequireReadablePathWithExtension(ClassPath(CallingAgent()) + StringArgument(L, 2),
                                                          kShapeFileExtension)));
    }
    else if (lua_istable(L, 2))
    {
        std::vector<Vector> vertices;
        std::vector<int> indices;
        ReadSoupTable(L, 2, vertices, indices);
        CheckSoupScale(vertices, indices, scale);
        soup = GCPtr<Polysoup>(new Polysoup(Simulator(), scale, position, rotation, vertices, indices));
    }
    // Reached with an empty pointer when argument 2 is neither a string nor a table.
    if (!soup.IsValid())
        ScriptError("Could not create part: %s(Polysoup)", name.c_str());
    return StoreLandscape(L, name, *soup, GCPtr<GCObject>(soup));
}

// The value is set on the simulator, not on the calling agent, so it holds for the whole world.
// The finite check comes first because a NaN or infinity here would spread into the motion of the
// bodies.
int SetGravity(lua_State* L)
{
    CheckArgCount(1);
    Vector gravity = VectorArgument(L, 1);
    if (!Finite(gravity))
        ScriptError("Karma.SetGravity: the gravity (%g, %g, %g) is not finite",
                    static_cast<double>(gravity.x), static_cast<double>(gravity.y),
                    static_cast<double>(gravity.z));
    Simulator()->SetGravity(gravity);
    return 0;
}

int GetGravity(lua_State* L)
{
    CheckArgCount(0);
    UserDataTypeHandler<Vector>::Push(L, Simulator()->GetGravity());
    return 1;
}

int RayDistance(lua_State* L)
{
    CheckArgCount(2);
    Vector from = VectorArgument(L, 1);
    Vector to = VectorArgument(L, 2);
    lua_pushnumber(L, Simulator()->RayDistance(from, to));
    return 1;
}
} // namespace

// HeightOperation and HeightQuery appear once per member function they wrap. HeightGetHeight
// answers with a Vector, as all HeightQuery functions do, whereas HeightGet answers with a number.
void AddLandscapeFunctions(FunctionTable& table)
{
    table["CreateHeightField"] = Guarded<CreateHeightField>;
    table["LoadPGMHeightField"] = Guarded<LoadPGMHeightField>;
    table["HeightFlatten"] = Guarded<HeightFlatten>;
    table["HeightSet"] = Guarded<HeightSet>;
    table["HeightGet"] = Guarded<HeightGet>;
    table["HeightGetVector"] = Guarded<HeightGetVector>;
    table["HeightHitTest"] = Guarded<HeightHitTest>;
    table["HeightMark"] = Guarded<HeightOperation<&HeightField::Mark>>;
    table["HeightRestore"] = Guarded<HeightOperation<&HeightField::Restore>>;
    table["HeightGetNormal"] = Guarded<HeightQuery<&HeightField::GetNormal>>;
    table["HeightGetHeight"] = Guarded<HeightQuery<&HeightField::GetHeight>>;
    table["CreatePolysoup"] = Guarded<CreatePolysoup>;
    table["SetGravity"] = Guarded<SetGravity>;
    table["GetGravity"] = Guarded<GetGravity>;
    table["RayDistance"] = Guarded<RayDistance>;
}
} // namespace Karma

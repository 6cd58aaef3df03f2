/*
 * Lets scripts build, read and change 4x4 matrices. Functions check their arguments first, then
 * either push a new value or write through a reference into the script's own matrix. Rows 1 to 3
 * hold the right, up and at axes and row 4 the translation; column 4 holds the perspective part,
 * with the homogeneous scale in its last element. The small helpers at the top carry the shared
 * argument checks and column arithmetic, and Register ties the functions to their script names and
 * to the multiplication operator.
 */
#include "Vozeru/Libraries/MatrixHandler.h"

#include "Core/Foundation/Trace.h"
#include "Core/Geometry/Matrix.h"
#include "Core/Geometry/Spot.h"
#include "Core/VM/ScriptErrors.h"
#include "Vozeru/Libraries/ValueTypeFrame.h"

#include <cmath>
#include <utility>

namespace
{
using Handler = UserDataTypeHandler<Matrix>;

// The text form holds at most 199 characters.
constexpr std::size_t kTextSize = 200;
constexpr int kRows = 4;

// Sixteen numbers of at least eight characters plus the labels come to 177 characters for the
// identity, so 22 more digits or minus signs fit before the end of row 4 is cut off.
std::string Text(const Matrix& matrix)
{
    const auto& m = matrix.m;
    return CutText(kTextSize,
                   "matrix row1: %f %f %f %f, row2: %f %f %f %f, row3: %f %f %f %f, row4: %f %f %f %f",
                   m[0][0], m[0][1], m[0][2], m[0][3], m[1][0], m[1][1], m[1][2], m[1][3], m[2][0], m[2][1],
                   m[2][2], m[2][3], m[3][0], m[3][1], m[3][2], m[3][3]);
}

// Entries ".11" to ".44": row digit, then column digit.
bool Export(const Matrix& matrix, const std::string& name, std::map<std::string, double>& out)
{
    // The indexes count from 0 but the names from 1, so the x translation m[3][0] goes out as
    // ".41".
    for (int row = 0; row < kRows; ++row)
        for (int column = 0; column < kRows; ++column)
            out[name + "." + std::to_string(row + 1) + std::to_string(column + 1)] = matrix.m[row][column];
    return true;
}

// Gives a reference to the script's own matrix, not a copy, so functions such as RemoveScale and
// Identity change the caller's value through it.
Matrix& OnlyArgument(lua_State* L)
{
    CheckArgCount(1);
    return ValueArgument<Matrix>(L, 0);
}

// The matrix and the value of the second argument, both checked before anything is written.
template <class T>
std::pair<Matrix*, const T*> MatrixAnd(lua_State* L)
{
    CheckArgCount(2);
    Matrix& m = ValueArgument<Matrix>(L, 0);
    return {&m, &ValueArgument<T>(L, 1)};
}

int PushVector(lua_State* L, const Vector& v)
{
    UserDataTypeHandler<Vector>::Push(L, v);
    return 1;
}

// Measures the upper three elements of a column. Scale multiplies columns, so on a rotated and
// then scaled matrix this length is the scale along that axis; the translation in row 4 is left
// out.
float ColumnLength(const Matrix& m, int column)
{
    return std::sqrt(m.m[0][column] * m.m[0][column] + m.m[1][column] * m.m[1][column] +
                     m.m[2][column] * m.m[2][column]);
}

// Brings column 4 to (0, 0, 0, 1), which discards any perspective part and homogeneous scale.
void ResetColumn4(Matrix& m)
{
    m.m[0][3] = 0.0f;
    m.m[1][3] = 0.0f;
    m.m[2][3] = 0.0f;
    m.m[3][3] = 1.0f;
}

// Adding to row 4 alone equals multiplying by a translation matrix only while column 4 is (0, 0,
// 0, 1); otherwise the other rows would change too. Callers therefore run ResetColumn4 before
// this.
void AddTranslation(Matrix& m, const Vector& v)
{
    m.m[3][0] += v.x;
    m.m[3][1] += v.y;
    m.m[3][2] += v.z;
}

// Shared by SetRight, SetUp, SetAt and SetTranslation, which pass rows 0, 1, 2 and 3.
int SetRowFunction(lua_State* L, int row)
{
    auto [m, v] = MatrixAnd<Vector>(L);
    m->SetRow(row, *v);
    return 0;
}

// The values index the rows of kTurning in Turn, so the order of the two must stay the same.
enum Axis
{
    kAxisX,
    kAxisY,
    kAxisZ
};

// Right-multiplies the matrix by a turn about a parent axis, every row (the translation too)
// turning the same way. The left-handed turns are the same with the sine negated. Only the turns
// about y reset column 4, as the scripts written against them expect.
int Turn(lua_State* L, Axis axis, bool leftHanded)
{
    CheckArgCount(2);
    Matrix& m = ValueArgument<Matrix>(L, 0);
    float angle = Radians(NumberArgument(L, 1));
    double c = std::cos(angle);
    float s = static_cast<float>(std::sin(angle));
    if (leftHanded)
        s = -s;
    // The two columns that turn, in the order that makes the turn counter-clockwise.
    static const int kTurning[3][2] = {{1, 2}, {2, 0}, {0, 1}};
    // For a turn of 90 degrees about z, i is 0 and j is 1: the row (1, 0, 0) becomes (0, 1, 0), or
    // (0, -1, 0) when left-handed, apart from rounding.
    int i = kTurning[axis][0];
    int j = kTurning[axis][1];
    for (int row = 0; row < kRows; ++row)
    {
        // Both old elements are read before either is written, because each new one depends on
        // both. Writing m[row][i] first and rereading it would spoil the second result.
        double a = m.m[row][i];
        double b = m.m[row][j];
        m.m[row][i] = static_cast<float>(a * c - b * s);
        m.m[row][j] = static_cast<float>(a * s + b * c);
    }
    // The loop touches only two of the first three columns, so after a turn about x or z column 4
    // is exactly what it was.
    if (axis == kAxisY)
        ResetColumn4(m);
    return 0;
}

// A number or a Vector as the second argument of SetScale and Scale.
const Vector* ScaleArgument(lua_State* L, double& number)
{
    // A null result tells the caller that number has been filled in; with a Vector, number keeps
    // the value it had.
    if (IsNumberArgument(L, 1))
    {
        number = lua_tonumber(L, 2);
        return nullptr;
    }
    return &ValueArgument<Vector>(L, 1);
}
} // namespace

const std::string& MatrixHandler::GetName()
{
    // Static because the caller receives a reference, which must outlive this call.
    static const std::string ourName = "Matrix";
    return ourName;
}

void MatrixHandler::Register()
{
    // The tag comes from the type's registration, so this has to run before the multiplication
    // operator can be attached to it.
    int tag = Handler::Register(Text, Export);
    VM::RegisterTagMethod("mul", tag, Multiply);
    RegisterCommonFunctions<Matrix>(*this);
    RegisterFunction("New", New);
    RegisterFunction("GetElement", GetElement);
    RegisterFunction("GetScale", GetScale);
    RegisterFunction("GetTranslation", GetTranslation);
    RegisterFunction("GetRight", GetRight);
    RegisterFunction("GetUp", GetUp);
    RegisterFunction("GetAt", GetAt);
    RegisterFunction("GetRotation", GetRotation);
    RegisterFunction("GetPerspective", GetPerspective);
    RegisterFunction("GetSpot", GetSpot);
    RegisterFunction("RemoveScale", RemoveScale);
    RegisterFunction("Zero", Zero);
    RegisterFunction("Identity", Identity);
    RegisterFunction("SetScale", SetScale);
    RegisterFunction("SetTranslation", SetTranslation);
    RegisterFunction("SetRight", SetRight);
    RegisterFunction("SetUp", SetUp);
    RegisterFunction("SetAt", SetAt);
    RegisterFunction("SetRotation", SetRotation);
    RegisterFunction("SetPerspective", SetPerspective);
    RegisterFunction("SetSpot", SetSpot);
    RegisterFunction("Rotate", Rotate);
    RegisterFunction("RotateX", RotateX);
    RegisterFunction("RotateY", RotateY);
    RegisterFunction("RotateZ", RotateZ);
    RegisterFunction("LHRotateX", LHRotateX);
    RegisterFunction("LHRotateY", LHRotateY);
    RegisterFunction("LHRotateZ", LHRotateZ);
    RegisterFunction("Translate", Translate);
    RegisterFunction("Scale", Scale);
    RegisterFunction("RotateTranslate", RotateTranslate);
    RegisterFunction("TranslateRotate", TranslateRotate);
    RegisterFunction("Transpose", Transpose);
    RegisterFunction("FastInverse", FastInverse);
    RegisterFunction("Inverse", Inverse);
    RegisterFunction("LookAt", LookAt);
    RegisterFunction("Orthonormalize", Orthonormalize);
}

// Gets its operands in source order, and the event name after them.
int MatrixHandler::Multiply(lua_State* L)
{
    // The argument count is not checked here because the event name follows the two operands. The
    // product is a new value and neither operand changes.
    const Matrix& a = ValueArgument<Matrix>(L, 0);
    const Matrix& b = ValueArgument<Matrix>(L, 1);
    Handler::Push(L, a * b);
    return 1;
}

int MatrixHandler::New(lua_State* L)
{
    // No argument gives the identity, one copies a matrix, and three are scale, rotation and
    // translation. The second argument of the check is the length of this list and must follow it.
    static const int kCounts[] = {0, 1, 3};
    int count = CheckArgCountOneOf(kCounts, 3);
    if (count == 0)
    {
        Handler::Push(L, Matrix::ourIdentity);
        return 1;
    }
    if (count == 1)
    {
        Handler::Push(L, ValueArgument<Matrix>(L, 0));
        return 1;
    }
    const Vector& scale = ValueArgument<Vector>(L, 0);
    const Quatn& rotation = ValueArgument<Quatn>(L, 1);
    const Vector& translation = ValueArgument<Vector>(L, 2);
    // The scale multiplies the rotation's rows, so GetScale gives it back only when it is
    // uniform or there is no rotation.
    Matrix scaling;
    scaling.m[0][0] = scale.x;
    scaling.m[1][1] = scale.y;
    scaling.m[2][2] = scale.z;
    Matrix turning;
    turning.SetRotation(rotation);
    Matrix result = scaling * turning;
    // Set after the product so that neither scale nor rotation alters it: with a scale of (2, 2,
    // 2), a translation of (5, 0, 0) is still stored as (5, 0, 0).
    result.SetTranslation(translation);
    Handler::Push(L, result);
    return 1;
}

int MatrixHandler::GetElement(lua_State* L)
{
    CheckArgCount(3);
    const Matrix& m = ValueArgument<Matrix>(L, 0);
    double row = NumberArgument(L, 1);
    double column = NumberArgument(L, 2);
    // Written so that not-a-number fails too.
    if (!(row >= 1 && row <= kRows))
        ScriptError("Invalid row index.");
    if (!(column >= 1 && column <= kRows))
        ScriptError("Invalid column index.");
    // Fractions are cut off, so row 2.9 reads row 2, while 4.5 has already failed the upper check.
    // The indexes therefore stay within 0 to 3.
    return PushNumber(L, m.m[static_cast<int>(row) - 1][static_cast<int>(column) - 1]);
}

int MatrixHandler::GetScale(lua_State* L)
{
    const Matrix& m = OnlyArgument(L);
    // Lengths carry no sign, so a matrix scaled by (-2, 1, 1) reports (2, 1, 1).
    return PushVector(L, Vector(ColumnLength(m, 0), ColumnLength(m, 1), ColumnLength(m, 2)));
}

int MatrixHandler::GetTranslation(lua_State* L)
{
    return PushVector(L, OnlyArgument(L).GetRow(3));
}

int MatrixHandler::GetRight(lua_State* L)
{
    return PushVector(L, OnlyArgument(L).GetRow(0));
}

int MatrixHandler::GetUp(lua_State* L)
{
    return PushVector(L, OnlyArgument(L).GetRow(1));
}

int MatrixHandler::GetAt(lua_State* L)
{
    return PushVector(L, OnlyArgument(L).GetRow(2));
}

int MatrixHandler::GetRotation(lua_State* L)
{
    UserDataTypeHandler<Quatn>::Push(L, OnlyArgument(L).GetRotation());
    return 1;
}

int MatrixHandler::GetPerspective(lua_State* L)
{
    const Matrix& m = OnlyArgument(L);
    return PushVector(L, Vector(m.m[0][3], m.m[1][3], m.m[2][3]));
}

// The spot's scale is (1, 1, 1) whatever the matrix's column lengths are.
int MatrixHandler::GetSpot(lua_State* L)
{
    const Matrix& m = OnlyArgument(L);
    UserDataTypeHandler<Spot>::Push(L, Spot(Vector(1.0f, 1.0f, 1.0f), m.GetRow(3), m.GetRotation()));
    return 1;
}

int MatrixHandler::RemoveScale(lua_State* L)
{
    Matrix& m = OnlyArgument(L);
    for (int column = 0; column < 3; ++column)
    {
        // Each column is divided by its own length: (0, 3, 4) has length 5 and becomes (0, 0.6,
        // 0.8).
        float length = ColumnLength(m, column);
        // A column of zeros is left alone, since dividing by its length would fill it with NaN.
        if (length > 0.0f)
        {
            // Stops before row 4, so the translation keeps its size.
            for (int row = 0; row < 3; ++row)
                m.m[row][column] /= length;
        }
    }
    return 0;
}

int MatrixHandler::Zero(lua_State* L)
{
    Matrix& m = OnlyArgument(L);
    // Clears the homogeneous scale m[3][3] as well, unlike ResetColumn4, which leaves it at 1.
    for (auto& row : m.m)
        for (float& element : row)
            element = 0.0f;
    return 0;
}

int MatrixHandler::Identity(lua_State* L)
{
    OnlyArgument(L).SetIdentity();
    return 0;
}

// A number is the homogeneous scale; a Vector goes on the diagonal and nothing else changes.
int MatrixHandler::SetScale(lua_State* L)
{
    CheckArgCount(2);
    Matrix& m = ValueArgument<Matrix>(L, 0);
    double number = 0;
    const Vector* scale = ScaleArgument(L, number);
    if (!scale)
    {
        m.m[3][3] = static_cast<float>(number);
        return 0;
    }
    // These overwrite the diagonal, where Scale multiplies whole columns. On a rotated matrix the
    // other elements stay, so GetScale then does not simply return this vector.
    m.m[0][0] = scale->x;
    m.m[1][1] = scale->y;
    m.m[2][2] = scale->z;
    return 0;
}

int MatrixHandler::SetTranslation(lua_State* L)
{
    return SetRowFunction(L, 3);
}

int MatrixHandler::SetRight(lua_State* L)
{
    return SetRowFunction(L, 0);
}

int MatrixHandler::SetUp(lua_State* L)
{
    return SetRowFunction(L, 1);
}

int MatrixHandler::SetAt(lua_State* L)
{
    return SetRowFunction(L, 2);
}

int MatrixHandler::SetRotation(lua_State* L)
{
    auto [m, q] = MatrixAnd<Quatn>(L);
    m->SetRotation(*q);
    return 0;
}

int MatrixHandler::SetPerspective(lua_State* L)
{
    auto [m, v] = MatrixAnd<Vector>(L);
    // Writes the upper three elements of column 4; the homogeneous scale m[3][3] below them is
    // kept.
    m->m[0][3] = v->x;
    m->m[1][3] = v->y;
    m->m[2][3] = v->z;
    return 0;
}

// The spot's scale is not used.
int MatrixHandler::SetSpot(lua_State* L)
{
    auto [m, s] = MatrixAnd<Spot>(L);
    m->SetRotation(s->rotation);
    m->SetTranslation(s->position);
    return 0;
}

int MatrixHandler::Rotate(lua_State* L)
{
    auto [m, q] = MatrixAnd<Quatn>(L);
    m->Rotate(*q);
    return 0;
}

int MatrixHandler::RotateX(lua_State* L)
{
    return Turn(L, kAxisX, false);
}

int MatrixHandler::RotateY(lua_State* L)
{
    return Turn(L, kAxisY, false);
}

int MatrixHandler::RotateZ(lua_State* L)
{
    return Turn(L, kAxisZ, false);
}

int MatrixHandler::LHRotateX(lua_State* L)
{
    // Passing true negates the sine, so LHRotateX by 30 degrees does the same as RotateX by -30.
    return Turn(L, kAxisX, true);
}

int MatrixHandler::LHRotateY(lua_State* L)
{
    return Turn(L, kAxisY, true);
}

int MatrixHandler::LHRotateZ(lua_State* L)
{
    return Turn(L, kAxisZ, true);
}

int MatrixHandler::Translate(lua_State* L)
{
    auto [m, v] = MatrixAnd<Vector>(L);
    ResetColumn4(*m);
    AddTranslation(*m, *v);
    return 0;
}

// A number scales only the homogeneous scale; a Vector scales the columns of all four rows,
// the translation included.
int MatrixHandler::Scale(lua_State* L)
{
    CheckArgCount(2);
    Matrix& m = ValueArgument<Matrix>(L, 0);
    double number = 0;
    const Vector* scale = ScaleArgument(L, number);
    if (!scale)
    {
        m.m[3][3] *= static_cast<float>(number);
        return 0;
    }
    // Only the Vector form resets column 4; the number form above returns early and keeps the
    // perspective part.
    ResetColumn4(m);
    for (auto& row : m.m)
    {
        // Column scaling is a multiplication by a diagonal matrix from the right: a scale of (2,
        // 1, 1) moves the translation (5, 0, 0) to (10, 0, 0).
        row[0] *= scale->x;
        row[1] *= scale->y;
        row[2] *= scale->z;
    }
    return 0;
}

int MatrixHandler::RotateTranslate(lua_State* L)
{
    auto [m, s] = MatrixAnd<Spot>(L);
    // The rotation comes before the position is added, so the spot's position goes in unturned.
    // TranslateRotate uses the opposite order, and the two are not interchangeable.
    m->Rotate(s->rotation);
    ResetColumn4(*m);
    AddTranslation(*m, s->position);
    return 0;
}

int MatrixHandler::TranslateRotate(lua_State* L)
{
    auto [m, s] = MatrixAnd<Spot>(L);
    // The reset has to precede the addition, and the addition the rotation, so that Rotate works
    // on the already moved matrix.
    ResetColumn4(*m);
    AddTranslation(*m, s->position);
    m->Rotate(s->rotation);
    return 0;
}

int MatrixHandler::Transpose(lua_State* L)
{
    OnlyArgument(L).Transpose();
    return 0;
}

int MatrixHandler::FastInverse(lua_State* L)
{
    OnlyArgument(L).FastInverse();
    return 0;
}

int MatrixHandler::Inverse(lua_State* L)
{
    Matrix& m = OnlyArgument(L);
    // Traced before the call because Inverse overwrites the matrix in place and the old
    // translation is gone afterwards.
    TraceRelease("Matrix translation before: %f, %f, %f\n", m.m[3][0], m.m[3][1], m.m[3][2]);
    m.Inverse();
    TraceRelease("Matrix translation after: %f, %f, %f\n", m.m[3][0], m.m[3][1], m.m[3][2]);
    return 0;
}

int MatrixHandler::LookAt(lua_State* L)
{
    CheckArgCount(3);
    // All three arguments are fetched before LookAt writes, so a wrong target or up vector raises
    // while the matrix is still unchanged.
    Matrix& m = ValueArgument<Matrix>(L, 0);
    const Vector& target = ValueArgument<Vector>(L, 1);
    const Vector& up = ValueArgument<Vector>(L, 2);
    m.LookAt(target, up);
    return 0;
}

int MatrixHandler::Orthonormalize(lua_State* L)
{
    OnlyArgument(L).Orthonormalize();
    return 0;
}

// Triangle soups built from script lists as users build them, by index or with tinsert: every
// body laid over a vertex, an edge or a face of a grid rests on it whatever the spacing, a body
// lying past the soup's outer edge tips off as from a box, and a list value that cannot be a
// point or an index is an error naming the list and the place.
#include "KarmaTestClasses.h"
#include "KarmaWorldTest.h"

#include <gmock/gmock.h>

#include <cmath>
#include <string>
#include <tuple>

using KarmaTesting::KarmaWorldTest;

namespace
{
// Grid(n, spacing, how, x0, z0): a soup of n by n squares, its corner at (x0, 0, z0), normals
// up, its lists made with tinsert or filled by index, both starting at key 1.
const char* const kGrid = "#Builder specializes Agent embeds Karma\n"
                          "V = Vector.New\n"
                          "Q = Quatn.New\n"
                          "function Put(list, k, value, how)\n"
                          "    if how == 'tinsert' then tinsert(list, value) else list[k] = value end\n"
                          "end\n"
                          "function Grid(n, s, how, x0, z0)\n"
                          "    local vertices = {}\n"
                          "    local indices = {}\n"
                          "    local k = 1\n"
                          "    for j = 0, n do\n"
                          "        for i = 0, n do\n"
                          "            Put(vertices, k, V(x0 + i * s, 0, z0 + j * s), how)\n"
                          "            k = k + 1\n"
                          "        end\n"
                          "    end\n"
                          "    k = 1\n"
                          "    for j = 0, n - 1 do\n"
                          "        for i = 0, n - 1 do\n"
                          "            local a = j * (n + 1) + i\n"
                          "            local c = a + n + 1\n"
                          "            for _, index in {a, c, a + 1, a + 1, c, c + 1} do\n"
                          "                Put(indices, k, index, how)\n"
                          "                k = k + 1\n"
                          "            end\n"
                          "        end\n"
                          "    end\n"
                          "    return Karma.CreatePolysoup('soup', {vertices = vertices, indices = indices},"
                          " V(0, 0, 0), Q(), V(1, 1, 1))\n"
                          "end\n";

// The script shapes and the height of their centres resting on a level ground; cylinders and
// capsules lie along z. A short cylinder, narrower than it is round, is held up along a short
// line whose ends, over a vertex, lie on the grid line where two triangles meet: held at one end
// only, it turns onto its end.
struct SoupShape
{
    const char* myName;
    const char* myCreate;
    float myRest = 0.5f;
};

const SoupShape kShapes[] = {
    {"sphere", "0, 1, p, r, V(0.5, 0, 0)"},
    {"box", "1, 1, p, r, V(1, 1, 1)"},
    {"cylinder", "3, 1, p, r, V(1, 0, 1)"},
    {"capsule", "4, 1, p, r, V(1, 0, 1)"},
    {"shortcylinder", "3, 1, p, r, V(0.77, 0, 0.39)", 0.385f},
};

// Where over the grid's vertex at the origin the body is laid, in units of the spacing.
struct GridSpot
{
    const char* myName;
    float myX;
    float myZ;
};

const GridSpot kSpots[] = {
    {"vertex", 0.0f, 0.0f}, {"edge", 0.5f, 0.0f}, {"diagonal", 0.5f, 0.5f}, {"face", 0.25f, 0.25f}};

class SoupGrids : public KarmaWorldTest,
                  public ::testing::WithParamInterface<std::tuple<SoupShape, GridSpot, float, const char*>>
{
};

TEST_P(SoupGrids, ABodyLaidOnTheGridRestsOnIt)
{
    const auto& [shape, spot, spacing, how] = GetParam();
    Define("Tester", KarmaTesting::kTester);
    Define("Builder", kGrid);
    StartWorld();
    GCPtr<ContainerAgent> builder = Make("Builder");
    const int n = 16;
    float half = 0.5f * n * spacing;
    Run(builder, "Grid(" + std::to_string(n) + ", " + std::to_string(spacing) + ", '" + how + "', " +
                     std::to_string(-half) + ", " + std::to_string(-half) + ")");
    GCPtr<ContainerAgent> tester = Make("Tester");
    float x = spot.myX * spacing;
    float z = spot.myZ * spacing;
    Run(tester, "p = V(" + std::to_string(x) + ", " + std::to_string(shape.myRest + 0.05f) + ", " +
                    std::to_string(z) +
                    ")\nr = Q()\n"
                    "b = Karma.CreateBody('b', " +
                    shape.myCreate + ")");
    Step(600);
    std::string what = std::string(shape.myName) + " over a " + spot.myName + ", spacing " +
                       std::to_string(spacing) + ", " + how;
    EXPECT_NEAR(Number(tester, "Y(Karma.GetPosition(b))"), shape.myRest, 0.03) << what;
    EXPECT_LT(std::hypot(Number(tester, "X(Karma.GetPosition(b))") - x,
                         Number(tester, "Z(Karma.GetPosition(b))") - z),
              0.5)
        << what;
    EXPECT_EQ(myTraces.Errors(), "") << what;
}

INSTANTIATE_TEST_SUITE_P(ShapesSpotsSpacingsAndLists, SoupGrids,
                         ::testing::Combine(::testing::ValuesIn(kShapes), ::testing::ValuesIn(kSpots),
                                            ::testing::Values(2.5f, 1.0f, 0.35f),
                                            ::testing::Values("tinsert", "index")),
                         [](const auto& info)
                         {
                             std::string spacing =
                                 std::to_string(static_cast<int>(std::get<2>(info.param) * 100));
                             return std::string(std::get<0>(info.param).myName) + "_" +
                                    std::get<1>(info.param).myName + "_" + spacing + "_" +
                                    std::get<3>(info.param);
                         });

// A body laid on the soup near its outer edge x = 0: past it by its centre, it tips or rolls
// off and falls as from a box; short of it, it stays.
struct EdgeCase
{
    const char* myShape;
    const char* myCreate;
    const char* myTurn;
    float myPast;
    bool myFalls;
};

class SoupEdges : public KarmaWorldTest, public ::testing::WithParamInterface<EdgeCase>
{
};

TEST_P(SoupEdges, ABodyPastTheOuterEdgeFallsOff)
{
    const EdgeCase& edge = GetParam();
    Define("Tester", KarmaTesting::kTester);
    Define("Builder", kGrid);
    StartWorld();
    GCPtr<ContainerAgent> builder = Make("Builder");
    Run(builder, "Grid(8, 2.5, 'tinsert', -20, -10)");
    GCPtr<ContainerAgent> tester = Make("Tester");
    Run(tester, "p = V(" + std::to_string(edge.myPast) + ", 0.55, 0)\nr = " + edge.myTurn +
                    "\nb = Karma.CreateBody('b', " + edge.myCreate + ")");
    Step(600);
    double y = Number(tester, "Y(Karma.GetPosition(b))");
    std::string what =
        std::string(edge.myShape) + " " + edge.myTurn + " " + std::to_string(edge.myPast) + " past";
    if (edge.myFalls)
        EXPECT_LT(y, -1.0) << what;
    else
        EXPECT_NEAR(y, 0.5, 0.03) << what;
}

const char* const kAlong = "Q()";
const char* const kAcross = "Q(V(0, 1, 0), 90)";

INSTANTIATE_TEST_SUITE_P(
    ShapesAndOverhangs, SoupEdges,
    ::testing::Values(EdgeCase{"box", "1, 1, p, r, V(1, 1, 1)", kAlong, 0.3f, true},
                      EdgeCase{"box", "1, 1, p, r, V(1, 1, 1)", kAlong, -0.3f, false},
                      EdgeCase{"cylinder", "3, 1, p, r, V(1, 0, 1)", kAlong, 0.3f, true},
                      EdgeCase{"cylinder", "3, 1, p, r, V(1, 0, 1)", kAlong, 1.0f, true},
                      EdgeCase{"cylinder", "3, 1, p, r, V(1, 0, 1)", kAcross, 0.3f, true},
                      EdgeCase{"cylinder", "3, 1, p, r, V(1, 0, 1)", kAcross, -0.3f, false},
                      EdgeCase{"capsule", "4, 1, p, r, V(1, 0, 1)", kAlong, 0.3f, true},
                      EdgeCase{"capsule", "4, 1, p, r, V(1, 0, 1)", kAlong, 1.0f, true},
                      EdgeCase{"capsule", "4, 1, p, r, V(1, 0, 1)", kAcross, 0.3f, true},
                      EdgeCase{"capsule", "4, 1, p, r, V(1, 0, 1)", kAcross, -0.3f, false}),
    [](const auto& info)
    {
        const EdgeCase& c = info.param;
        return std::string(c.myShape) + (c.myTurn == kAlong ? "_along_" : "_across_") +
               (c.myPast < 0 ? "short" : "past") + std::to_string(static_cast<int>(std::fabs(c.myPast) * 10));
    });

// Each list value that cannot be a point or an index is refused with the list and the place.
TEST_F(KarmaWorldTest, SoupListValuesThatAreNoPointOrIndexAreErrors)
{
    Define("Souper",
           "#Souper specializes Agent embeds Karma\n"
           "V = Vector.New\n"
           "Q = Quatn.New\n"
           "square = {V(0, 0, 0), V(1, 0, 0), V(0, 0, 1)}\n"
           "function Scaled(vertices, indices, scale)\n"
           "    return Karma.CreatePolysoup('s', {vertices = vertices, indices = indices}, V(0, 0, 0),"
           " Q(), scale)\n"
           "end\n"
           "function Soup(vertices, indices)\n"
           "    return Scaled(vertices, indices, V(1, 1, 1))\n"
           "end\n");
    StartWorld();
    GCPtr<ContainerAgent> tester = Make("Souper");
    struct Case
    {
        const char* myScript;
        const char* myError;
    };
    const Case cases[] = {
        {"Soup({V(0, 0, 0), 7, V(0, 0, 1)}, {0, 2, 1})",
         "Karma.CreatePolysoup: vertices[2] is a number, not a Vector"},
        {"Soup({V(0, 0, 0), Q(), V(0, 0, 1)}, {0, 2, 1})", "vertices[2] is user data, not a Vector"},
        {"Soup({V(0, 0, 0), V(1, 0, 0), V(0, 0, 1); name = 'x'}, {0, 2, 1})",
         "vertices.name is a string, not a Vector"},
        {"Soup(square, {0, 2, 'a'})", "Karma.CreatePolysoup: indices[3] is a string, not an index"},
        {"Soup(square, {0, 2, 1.5})", "indices[3] is 1.5, not a whole number"},
        {"Soup(square, {0, 2, 3})", "indices[3] is 3, which names no vertex: there are 3, counted from 0"},
        {"Soup(square, {0, -1, 1})", "indices[2] is -1, which names no vertex"},
        {"Soup(square, {0, 2, 1, 0})", "indices holds 4 indices; a soup takes three per triangle"},
        {"Soup({V(0, 0, 0), V(1, 0, 0), V(2, 0, 0)}, {0, 2, 1})", "no triangle of the soup has an area"},
        {"Scaled(square, {0, 2, 1}, V(1, 1, 0))", "scaled by (1, 1, 0), no triangle of the soup has an area"},
        {"Scaled(square, {0, 2, 1}, V(1, 0/0, 1))", "Karma.CreatePolysoup: the scale"},
    };
    for (const Case& c : cases)
        EXPECT_THAT(ErrorOf(tester, c.myScript), ::testing::HasSubstr(c.myError)) << c.myScript;
    // The count tinsert keeps is not an index, and string numbers are indices as before.
    Run(tester, "indices = {}\ntinsert(indices, 0)\ntinsert(indices, '2')\ntinsert(indices, 1)\n"
                "ok = Soup(square, indices)");
    EXPECT_GT(Number(tester, "ok"), 0.0);
}
} // namespace

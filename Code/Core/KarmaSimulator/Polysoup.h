// A static collision object of arbitrary triangles (a triangle soup), from a shape file or
// from a mesh. The kit's queries are answered from a bounding-volume tree over the
// triangles. The points are kept in world terms and the collision model sits at the world
// origin, so the kit's query centres and the points share one frame.
#pragma once

#include "Core/Geometry/Quatn.h"
#include "Core/Geometry/Vector.h"
#include "Core/KarmaSimulator/ContactObject.h"
#include "Core/KarmaSimulator/Locatable.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct PolysoupTriangle
{
    std::size_t myFirst; // index of the first corner in the point list
    float myRadiusSquared;
    float myRadius;
    Vector myCentre;
    Vector myNormal;
    std::uint32_t myStamp;
};

struct PolysoupSphere
{
    float myRadiusSquared;
    float myRadius;
    Vector myCentre;
};

class PolysoupTreeNode
{
public:
    void Build(const std::vector<PolysoupTriangle*>& triangles, const Vector& low, const Vector& high,
               int depth, const std::vector<Vector>& points);
    // Writes the triangles near the sphere not yet stamped with the query number.
    void Collect(std::vector<const PolysoupTriangle*>& out, int& capacityLeft, const PolysoupSphere& sphere,
                 std::uint32_t query);
    bool IsLeaf() const { return !myFirst || !mySecond; }

    std::unique_ptr<PolysoupTreeNode> myFirst;
    std::unique_ptr<PolysoupTreeNode> mySecond;
    std::vector<PolysoupTriangle*> myTriangles;
    Vector myLow;
    Vector myHigh;
};

class Polysoup : public ContactObject, public Locatable, private Physics::TriangleSource
{
public:
    // Room per query.
    static constexpr int kMaxTriangles = 20000;
    static constexpr int kTreeDepth = 10;

    // Any mesh type with myVertices (Vectors) and myIndices (integers).
    template <class Mesh>
    Polysoup(KarmaSimulator* simulator, const Vector& scale, const Vector& position, const Quatn& orientation,
             const Mesh& mesh)
        : Polysoup(simulator, scale, position, orientation, mesh.myVertices,
                   std::vector<int>(mesh.myIndices.begin(), mesh.myIndices.end()))
    {
    }
    Polysoup(KarmaSimulator* simulator, const Vector& scale, const Vector& position, const Quatn& orientation,
             const std::vector<Vector>& vertices, const std::vector<int>& indices);
    Polysoup(KarmaSimulator* simulator, const Vector& scale, const Vector& position, const Quatn& orientation,
             const std::string& name);
    ~Polysoup() override;

    Vector GetPosition() override { return myPosition; }
    Quatn GetRotation() override { return myOrientation; }

    void SetPlacement(const Vector& position, const Quatn& orientation);
    void BuildCollision();

    Vector myPosition;
    Quatn myOrientation;
    std::vector<Vector> myPoints;
    std::vector<PolysoupTriangle> myTriangles;
    std::unique_ptr<PolysoupTreeNode> myTree;
    std::unique_ptr<Physics::Shape> myGeometry;

    // Numbers the queries of all soups; 1 at program start.
    static std::uint32_t ourQueryCounter;

private:
    int GetTriangles(Physics::Triangle* buffer, int capacity, const Physics::Vec3& centre,
                     double radius) override;
};

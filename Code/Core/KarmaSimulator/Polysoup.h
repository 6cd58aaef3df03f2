// A static collision object of arbitrary triangles (a triangle soup), from a shape file or
// from a mesh. The kit collides against them as one triangle mesh. The points are kept in
// world terms and the collision model sits at the world origin.
#pragma once

#include "Core/Geometry/Quatn.h"
#include "Core/Geometry/Vector.h"
#include "Core/KarmaSimulator/ContactObject.h"
#include "Core/KarmaSimulator/Locatable.h"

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
};

class Polysoup : public ContactObject, public Locatable
{
public:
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
    std::unique_ptr<Physics::Shape> myGeometry;
};

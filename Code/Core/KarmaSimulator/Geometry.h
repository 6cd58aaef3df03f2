// A collision shape with a placement: a primitive, the hull of a shape file or of a point
// list, or an aggregate of other geometries. A body is a geometry too; a geometry on its
// own is a shape waiting to be handed to a body or an aggregate, with no collision model.
#pragma once

#include "Core/Foundation/GCPtr.h"
#include "Core/Geometry/Matrix.h"
#include "Core/KarmaSimulator/Locatable.h"
#include "Platform/Physics/Physics.h"

#include <memory>
#include <string>
#include <vector>

class KarmaSimulator;

// Shape codes.
inline constexpr int kGeometryBox = 0;
inline constexpr int kGeometrySphere = 1;
inline constexpr int kGeometryFile = 2;
inline constexpr int kGeometryBoxHull = 3;
inline constexpr int kGeometryNone = 4;
inline constexpr int kGeometryPlane = 5;
inline constexpr int kGeometryCylinder = 6;
inline constexpr int kGeometryCapsule = 7;

class Geometry : public Locatable
{
public:
    // Takes over the other geometry's shape, placement and members and deletes it.
    Geometry(KarmaSimulator* simulator, GCPtr<Geometry> other);
    Geometry(KarmaSimulator* simulator, const Vector& dimensions, const Vector& position,
             const Quatn& rotation, int shape, const std::string& fileName);
    Geometry(KarmaSimulator* simulator, const Vector& dimensions, const Matrix& matrix, int shape,
             const std::string& fileName);
    Geometry(KarmaSimulator* simulator, const Vector& scale, const Matrix& matrix,
             const std::vector<Vector>& points);
    Geometry(KarmaSimulator* simulator, const Vector& scale, const Vector& position, const Quatn& rotation,
             const std::vector<Vector>& points);
    Geometry(KarmaSimulator* simulator, const Vector& position, const Quatn& rotation,
             const std::vector<GCPtr<Geometry>>& geometries);
    Geometry(KarmaSimulator* simulator, const Matrix& matrix, const std::vector<GCPtr<Geometry>>& geometries);
    ~Geometry() override;

    Vector GetPosition() override;
    Quatn GetRotation() override;
    void NotifyLocation(bool force) override;

    void CreateShape(int shape, const Vector& dimensions, const std::string& fileName);
    void SetTransform(const Matrix& matrix);
    void SetTransform(const Vector& position, const Quatn& rotation);
    void MakeAggregate(const std::vector<GCPtr<Geometry>>& geometries);
    // Called by the body that builds its model around this geometry.
    void SetInstance(Physics::Model* model);

    Physics::Pose GetPose() const;
    // The shape code the geometry was made with; -1 for hulls of point lists and aggregates.
    int GetShapeCode() const { return myShapeCode; }

    std::unique_ptr<Physics::Shape> myGeometry;
    std::unique_ptr<Matrix> myTransform;
    // The model that holds this geometry, directly or as an aggregate member.
    Physics::Model* myInstance = nullptr;
    int myMemberIndex = -1;
    std::vector<GCPtr<Geometry>> myAggregates;
    KarmaSimulator* mySim;

private:
    void MakeHull(const Vector& scale, const std::vector<Vector>& points);
    int myShapeCode = -1;
};

Physics::Pose PoseFromMatrix(const Matrix& matrix);
Matrix MatrixFromPose(const Physics::Pose& pose);

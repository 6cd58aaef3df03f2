// The terrain as a source of collision triangles: vertex positions and face normals of the
// whole grid, kept up to date row by row from the map's dirty region, and the triangles of the
// cells under a query sphere. Positions are local to the terrain (grid point (0, 0) at height
// count 0 is the local origin); the origin places them in the world.
#pragma once

#include "Core/Foundation/GCObject.h"
#include "Core/Foundation/GCPtr.h"
#include "Core/Geometry/Vector.h"
#include "Vozeru/Terrain/TerrainGrid.h"

#include <cstdint>
#include <vector>

class TerrainDirtyRegion;
class TerrainPhysics;

class TerrainCollision : public GCObject
{
public:
    // A query answer points into the object's arrays; nothing is copied.
    struct Triangle
    {
        const Vector* corners[3];
        const Vector* normal;
    };

    // The most triangles one query hands out.
    static constexpr int kMaxTrianglesPerQuery = 4096;

    // The triangles are registered with the physics of the active world, when there is one.
    explicit TerrainCollision(const TerrainGrid& grid);
    ~TerrainCollision() override;

    // heights is the map's array of grid.Points() counts; it must outlive this object.
    void SetSource(const Vector& origin, const std::uint16_t* heights);
    // Recomputes the vertices of the dirty points and the normals of the cells whose low corner
    // is dirty and lies below the last dirty row and column (the height editor marks one point
    // beyond every edited point, so every cell it changed is among them).
    void Update(const TerrainDirtyRegion& heightsDirty);

    // The triangles (A then B of each cell, rows outer, columns inner) that lie within radius of
    // the local position, at most maxCount of them; returns how many were written.
    int GatherTriangles(const Vector& position, float radius, Triangle* list, int maxCount) const;

    const TerrainGrid& GetGrid() const { return myGrid; }
    const Vector& GetOrigin() const { return myOrigin; }
    const Vector& GetVertex(std::uint32_t x, std::uint32_t z) const { return myVertices[myGrid.Index(x, z)]; }
    // triangle 0 is A, 1 is B.
    const Vector& GetNormal(std::uint32_t x, std::uint32_t z, int triangle) const
    {
        return myNormals[(z * (myGrid.width - 1) + x) * 2 + triangle];
    }
    // The bounds of every local position the grid can hold.
    Vector GetBoxHigh() const;

    // The terrain's physics object; null without a world's physics.
    const GCPtr<TerrainPhysics>& GetPhysics() const { return myPhysics; }

    // The squared distance from a point to the triangle (a, b, c).
    static float DistanceSquared(const Vector& point, const Vector& a, const Vector& b, const Vector& c);

private:
    TerrainGrid myGrid;
    Vector myOrigin;
    const std::uint16_t* myHeights = nullptr;
    std::vector<Vector> myVertices;
    std::vector<Vector> myNormals;
    GCPtr<TerrainPhysics> myPhysics;
};

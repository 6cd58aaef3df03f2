// A static landscape: a regular grid of heights that bodies collide with. Each cell (i, j)
// is split along its diagonal from vertex (i, j) to (i + 1, j + 1) into triangle A
// (P(i, j), P(i, j + 1), P(i + 1, j + 1)) and triangle B (P(i, j), P(i + 1, j + 1), P(i + 1, j)).
// The kit reads the heights at every collision test, so edits take effect for collisions at
// once.
#pragma once

#include "Core/Geometry/Vector.h"
#include "Core/KarmaSimulator/ContactObject.h"
#include "Core/RWVisual/Visual.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

class HeightField : public ContactObject, private Physics::HeightSource
{
public:
    // Larger grids are refused.
    static constexpr long long kMaxVertices = 4096LL * 4096LL;

    struct Sample
    {
        Vector myPosition;
        Vector myNormalA;
        Vector myNormalB;
    };

    HeightField(KarmaSimulator* simulator, int countX, int countZ, float originX, float originY,
                float originZ, float maxHeight, float spacingX, float spacingZ,
                const std::string& textureName, float textureScaleU, float textureScaleV);
    ~HeightField() override;

    void Flatten(float height);
    bool Set(int i, int j, float height);
    bool Get(int i, int j, float& height) const;
    bool GetVector(int i, int j, Vector& position) const;
    Vector GetNormal(const Vector& point) const;
    Vector GetHeight(const Vector& point) const;
    bool HitTest(const Vector& point, int& i, int& j) const;
    void Mark();
    // Does nothing before the first Mark.
    void Restore();
    void ComputeNormals();
    // The debug lines of the field's collision query for a bounding sphere (its centre in world
    // units), as the query would draw them: the sphere's octagon at its centre's height in cyan,
    // and the outlines of the two triangles of every cell under it, raised by 0.1, in magenta.
    void AddQueryLines(const Vector& centre, float radius, std::vector<LineList>& lines) const;
    const std::string& GetTextureName() const { return myTextureName; }

    // Fills a mesh with the landscape in the field's own frame: one vertex per grid point
    // (position, normal, texture coordinates) and two triangles per cell. Vertices of the
    // last row and column take the normal of the nearest cell.
    template <class Mesh>
    void BuildMesh(Mesh& mesh) const;

    int myCountX;
    int myCountZ;
    std::vector<Sample> mySamples;
    std::vector<Sample> myMarkedSamples;
    Vector myOrigin;
    float myMaxHeight;
    float mySpacingX;
    float mySpacingZ;
    std::string myTextureName;
    float myTextureScaleU;
    float myTextureScaleV;
    std::unique_ptr<Physics::Shape> myGeometry;
    bool myMarked = false;

private:
    double HeightAt(int i, int j) const override { return At(i, j).myPosition.y; }
    float Clamp(float height) const;
    const Sample& At(int i, int j) const { return mySamples[static_cast<std::size_t>(myCountX) * j + i]; }
    Sample& At(int i, int j) { return mySamples[static_cast<std::size_t>(myCountX) * j + i]; }
    // The cell of a world point and whether it uses triangle A; false outside the cells.
    bool FindCell(const Vector& point, int& i, int& j, bool& triangleA) const;
};

template <class Mesh>
void HeightField::BuildMesh(Mesh& mesh) const
{
    std::size_t vertices = static_cast<std::size_t>(myCountX) * myCountZ;
    std::size_t cells = static_cast<std::size_t>(std::max(myCountX - 1, 0)) * std::max(myCountZ - 1, 0);
    mesh.myVertices.resize(vertices);
    mesh.myNormals.resize(vertices);
    mesh.myUVs.resize(vertices);
    mesh.myIndices.resize(6 * cells);
    for (int j = 0; j < myCountZ; j++)
    {
        for (int i = 0; i < myCountX; i++)
        {
            std::size_t k = static_cast<std::size_t>(myCountX) * j + i;
            const Sample& sample = At(i, j);
            mesh.myVertices[k] = sample.myPosition;
            if (cells > 0)
                mesh.myNormals[k] = At(std::min(i, myCountX - 2), std::min(j, myCountZ - 2)).myNormalA;
            else
                mesh.myNormals[k] = Vector(0.0f, 1.0f, 0.0f);
            mesh.myUVs[k] = {sample.myPosition.x * myTextureScaleU, sample.myPosition.z * myTextureScaleV};
        }
    }
    std::size_t n = 0;
    for (int i = 0; i + 1 < myCountX; i++)
    {
        for (int j = 0; j + 1 < myCountZ; j++)
        {
            auto index = [&](int a, int b) { return static_cast<int>(myCountX * b + a); };
            const int triangles[6] = {index(i, j), index(i, j + 1),     index(i + 1, j + 1),
                                      index(i, j), index(i + 1, j + 1), index(i + 1, j)};
            for (int value : triangles)
                mesh.myIndices[n++] = value;
        }
    }
}

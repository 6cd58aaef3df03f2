// The complete description a visual is built from: a plain value, copied whole.
#pragma once

#include "Core/Geometry/Quatn.h"
#include "Core/Geometry/Vector.h"
#include "Core/RWVisual/VisualMesh.h"

#include <cstdint>
#include <string>

// Holds the parameters of one visual as public members with inline accessors, and declares the
// static pair that carries them to and from a stream. Setters store what they are given without
// checking it, so ranges are the concern of the code that reads the values. A few members, such as
// the flags, colour, shadow radius and visibility, have no accessor and are reached directly.
// Strings and mesh arrays are held by value, so a copied blueprint has its own.
class IOInterface;

// Visual shape codes.
enum VisualShape : std::uint32_t
{
    // Zero is also the initial value of myShape, so a blueprint that nobody has configured
    // describes a sphere of radius 0.
    kShapeSphere = 0,
    kShapeBox = 1,
    kShapeEmpty = 2,
    kShapeClumpFile = 3,
    kShapeMesh = 4,
    kShapeQuad = 5,
    kShapeWater = 6,
    // A code of its own beside kShapeEmpty (2): a test for one does not match the other.
    kShapeNone = 7,
    kShapeBlob = 8,
    kShapeCylinder = 9,
    kShapeCapsule = 10,
    kShapeHull = 11,
};

class VisualBlueprint
{
public:
    VisualBlueprint() = default;
    virtual ~VisualBlueprint() = default;
    // With the destructor and the copies declared there is no implicit move, so even std::move of
    // a blueprint duplicates its strings and mesh arrays.
    VisualBlueprint(const VisualBlueprint&) = default;
    VisualBlueprint& operator=(const VisualBlueprint&) = default;

    std::uint32_t GetShape() const { return myShape; }
    // Takes any 32-bit number, not just a VisualShape, so a code above 11 is stored as it is.
    void SetShape(std::uint32_t shape) { myShape = shape; }
    const Vector& GetDimensions() const { return myDimensions; }
    void SetDimensions(const Vector& dimensions) { myDimensions = dimensions; }
    float GetRadius() const { return myRadius; }
    void SetRadius(float radius) { myRadius = radius; }
    std::int32_t GetDivisions() const { return myDivisions; }
    void SetDivisions(std::int32_t divisions) { myDivisions = divisions; }
    const Vector& GetScale() const { return myScale; }
    void SetScale(const Vector& scale) { myScale = scale; }
    const std::string& GetMeshFile() const { return myMeshFile; }
    void SetMeshFile(const std::string& file) { myMeshFile = file; }
    // The reference points into this blueprint: it dies with it, and a later SetMesh changes what
    // it shows.
    const VisualMesh& GetMesh() const { return myMesh; }
    // Copies all five arrays, tangents included; the caller may change or drop its mesh
    // afterwards.
    void SetMesh(const VisualMesh& mesh) { myMesh = mesh; }
    const Vector& GetPosition() const { return myPosition; }
    void SetPosition(const Vector& position) { myPosition = position; }
    const Quatn& GetOrientation() const { return myOrientation; }
    void SetOrientation(const Quatn& orientation) { myOrientation = orientation; }
    bool GetTextureOption() const { return myTextureOption; }
    void SetTextureOption(bool option) { myTextureOption = option; }
    const std::string& GetTexture() const { return myTexture; }
    void SetTexture(const std::string& texture) { myTexture = texture; }
    const std::string& GetTextureMask() const { return myTextureMask; }
    void SetTextureMask(const std::string& mask) { myTextureMask = mask; }
    bool GetWireframe() const { return myWireframe; }
    void SetWireframe(bool wireframe) { myWireframe = wireframe; }
    float GetBias() const { return myBias; }
    void SetBias(float bias) { myBias = bias; }
    float GetFlatness() const { return myFlatness; }
    void SetFlatness(float flatness) { myFlatness = flatness; }
    float GetAsymmetry() const { return myAsymmetry; }
    void SetAsymmetry(float asymmetry) { myAsymmetry = asymmetry; }
    float GetCubosity() const { return myCubosity; }
    void SetCubosity(float cubosity) { myCubosity = cubosity; }

    static IOInterface& Write(IOInterface& stream, const VisualBlueprint& blueprint);
    // Field by field into the given blueprint; a stream that ends early throws, naming
    // the field, and leaves the fields already read in place.
    static IOInterface& Read(IOInterface& stream, VisualBlueprint& blueprint);

    // The creators set the position, the shape and the radius; they start at zero.
    Vector myPosition;
    Quatn myOrientation;
    std::uint32_t myShape = 0;
    Vector myDimensions{1.0f, 1.0f, 1.0f};
    float myRadius = 0.0f;
    std::string myMeshFile;
    // One on each axis is the neutral factor: VisualMesh::Scale(1, 1, 1) leaves positions where
    // they are.
    Vector myScale{1.0f, 1.0f, 1.0f};
    bool myTextureOption = false;
    std::string myTexture;
    std::string myTextureMask;
    // VisualMesh::Write leaves the tangents out, so a mesh read from a stream into a new one
    // arrives without them.
    VisualMesh myMesh;
    bool myWireframe = false;
    std::int32_t myDivisions = 0;
    float myBias = 0.5f;
    float myFlatness = 0.0f;
    float myAsymmetry = 0.0f;
    float myCubosity = 0.0f;
    std::uint32_t myFlags = 0;
    float myColour[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    float myShadowRadius = 0.0f;
    bool myVisible = true;
};

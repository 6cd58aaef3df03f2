/*
 * Streams a blueprint field by field in one fixed order, with no field names or tags written here.
 * Write and Read must therefore list the same fields in the same sequence; a field added, dropped
 * or moved in one of them alone would shift all that follows. Read passes a description with each
 * value and overwrites the given blueprint as it goes.
 */
#include "Core/RWVisual/VisualBlueprint.h"

#include "Core/Foundation/Trace.h"
#include "Core/RWVisual/VisualStream.h"

namespace
{
void WriteVector(IOInterface& stream, const Vector& v)
{
    // The order x, y, z is what ReadVector relies on when it fills its array.
    stream << v.x << v.y << v.z;
}

void ReadVector(IOInterface& stream, Vector& v, const char* what)
{
    float values[3];
    VisualStream::ReadValue(stream, values, what);
    v = Vector(values[0], values[1], values[2]);
}
} // namespace

IOInterface& VisualBlueprint::Write(IOInterface& stream, const VisualBlueprint& b)
{
    WriteVector(stream, b.myPosition);
    stream << b.myOrientation.w << b.myOrientation.x << b.myOrientation.y << b.myOrientation.z;
    // The cast fixes the type in the stream, whatever type the member has; the flags and divisions
    // are treated alike.
    stream << static_cast<unsigned int>(b.myShape);
    WriteVector(stream, b.myDimensions);
    stream << b.myRadius << b.myMeshFile;
    WriteVector(stream, b.myScale);
    stream << b.myTextureOption << b.myTexture << b.myTextureMask;
    VisualMesh::Write(stream, b.myMesh);
    stream << b.myWireframe << static_cast<int>(b.myDivisions) << b.myBias << b.myFlatness << b.myAsymmetry
           << b.myCubosity;
    // The colour travels before the flags.
    stream << b.myColour[0] << b.myColour[1] << b.myColour[2] << b.myColour[3];
    stream << static_cast<unsigned int>(b.myFlags) << b.myShadowRadius << b.myVisible;
    return stream;
}

IOInterface& VisualBlueprint::Read(IOInterface& stream, VisualBlueprint& b)
{
    using namespace VisualStream;
    TraceRelease("streaming pos, or, shape\n");
    ReadVector(stream, b.myPosition, "the blueprint position");
    float q[4];
    ReadValue(stream, q, "the blueprint orientation");
    // Write sends w first, so q[0] is w and the rest are x, y and z.
    b.myOrientation = Quatn(q[0], q[1], q[2], q[3]);
    ReadValue(stream, b.myShape, "the blueprint shape");
    TraceRelease("streaming dim and rad\n");
    ReadVector(stream, b.myDimensions, "the blueprint dimensions");
    ReadValue(stream, b.myRadius, "the blueprint radius");
    ReadString(stream, b.myMeshFile, "the blueprint mesh file");
    ReadVector(stream, b.myScale, "the blueprint scale");
    ReadBool(stream, b.myTextureOption, "the blueprint texture option");
    ReadString(stream, b.myTexture, "the blueprint texture");
    ReadString(stream, b.myTextureMask, "the blueprint texture mask");
    TraceRelease("streaming mesh\n");
    VisualMesh::Read(stream, b.myMesh);
    // Each trace line comes before its group of fields, so the last one traced tells how far a
    // read has got.
    TraceRelease("streaming wire etc\n");
    ReadBool(stream, b.myWireframe, "the blueprint wireframe flag");
    ReadValue(stream, b.myDivisions, "the blueprint divisions");
    ReadValue(stream, b.myBias, "the blueprint bias");
    ReadValue(stream, b.myFlatness, "the blueprint flatness");
    ReadValue(stream, b.myAsymmetry, "the blueprint asymmetry");
    ReadValue(stream, b.myCubosity, "the blueprint cubosity");
    // Takes the four components that Write sends one by one, and has to stay ahead of the flags as
    // it does there.
    ReadValue(stream, b.myColour, "the blueprint colour");
    ReadValue(stream, b.myFlags, "the blueprint flags");
    ReadValue(stream, b.myShadowRadius, "the blueprint shadow radius");
    ReadBool(stream, b.myVisible, "the blueprint visible flag");
    return stream;
}

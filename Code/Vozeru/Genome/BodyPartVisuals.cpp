// The visual of a body solid or an intrusion sensor: a body-part mesh file, a blob, or a plain
// box or sphere at the element's world transform, scaled by its world scale, textured from the
// creature's texture folder and coloured from explicit components or a palette number.
#include "Core/RWVisual/Scene.h"
#include "Core/RWVisual/Visual.h"
#include "Core/RWVisual/VisualBlueprint.h"
#include "Vozeru/Genome/GenomeNode.h"
#include "Vozeru/Genome/KarmaMorphogenesis.h"

#include <algorithm>
#include <cmath>

namespace
{
// Shape codes of the blueprint.
constexpr std::uint32_t kSphereShape = 0;
constexpr std::uint32_t kBoxShape = 1;
constexpr std::uint32_t kMeshFileShape = 3;
constexpr std::uint32_t kBlobShape = 8;

constexpr float kPalette[8][3] = {{1, 1, 1}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0},
                                  {0, 1, 1}, {0, 0, 1}, {1, 0, 1}, {1, 0, 0}};

// The colour of a palette number c in [0, 1], a blend of two neighbouring entries. Numbers
// outside are held to the palette's ends (neither a colour nor a colour number given reads as
// white).
void PaletteColour(double c, float rgb[3])
{
    double x = std::clamp(7.0 * c, 0.0, 7.0);
    int i = static_cast<int>(x);
    if (i == 7)
        i = 6;
    double f = x - i;
    for (int k = 0; k < 3; k++)
        rgb[k] = static_cast<float>(f * kPalette[i + 1][k] + (1.0 - f) * kPalette[i][k]);
}
} // namespace

bool KarmaMorphogenesis::MakeVisual(GenomeNode* element, int kind)
{
    Vector placementScale = GetPlacementScale();
    Vector own = GetScale(element);
    Vector scale(own.x * placementScale.x, own.y * placementScale.y, own.z * placementScale.z);
    std::string mesh = element->GetString("mesh", "");
    if (!mesh.empty() && mesh != "Blob")
        mesh = myGenomeFolder + "Libraries/Bodyparts/" + mesh;
    const Matrix& transform = element->myTransform;
    Vector position(transform.m[3][0], transform.m[3][1], transform.m[3][2]);
    Quatn q = transform.GetRotation();
    float length = std::sqrt(q.w * q.w + q.x * q.x + q.y * q.y + q.z * q.z);
    if (length != 0.0f)
        q = Quatn(q.w / length, q.x / length, q.y / length, q.z / length);

    VisualBlueprint blueprint;
    blueprint.SetPosition(position);
    blueprint.SetOrientation(q);
    blueprint.SetScale(scale);
    double radius = element->GetNumber("radius", 1.0);
    if (!mesh.empty() && mesh != "Blob")
    {
        blueprint.SetShape(kMeshFileShape);
        blueprint.SetMeshFile(mesh + ".dff");
    }
    else if (mesh == "Blob")
    {
        blueprint.SetShape(kBlobShape);
    }
    else if (kind == 0)
    {
        blueprint.SetShape(kBoxShape);
        blueprint.SetDimensions(Vector(1.0f, 1.0f, 1.0f));
    }
    else if (kind == 1)
    {
        blueprint.SetShape(kSphereShape);
        blueprint.SetDimensions(Vector(static_cast<float>(radius), 1.0f, 1.0f));
    }
    blueprint.SetTexture(myTextureFolder + "/" + element->GetString("texture", "bare"));
    blueprint.SetRadius(static_cast<float>(radius));
    blueprint.SetBias(static_cast<float>(element->GetNumber("bias", 0.5)));
    blueprint.SetFlatness(static_cast<float>(element->GetNumber("flatness", 0.0)));
    blueprint.SetAsymmetry(static_cast<float>(element->GetNumber("asymmetry", 0.0)));
    blueprint.SetCubosity(static_cast<float>(element->GetNumber("cubosity", 0.0)));

    GCPtr<Visual> visual = myScene->CreateVisual(blueprint);
    visual->SetShadow(0.5f * scale.Length());
    visual->SetTransparent(false);
    float rgb[3] = {static_cast<float>(element->GetNumber("colour_red", -1.0)),
                    static_cast<float>(element->GetNumber("colour_green", -1.0)),
                    static_cast<float>(element->GetNumber("colour_blue", -1.0))};
    if (rgb[0] < 0.0f)
        PaletteColour(element->GetNumber("colour", -1.0), rgb);
    auto brightness = static_cast<float>(element->GetNumber("brightness", 1.0));
    visual->SetColour(brightness * rgb[0], brightness * rgb[1], brightness * rgb[2], 1.0f);
    element->myVisual = GCPtr<GCObject>(visual);
    return true;
}

// What the script side reaches in a widget without knowing its class: its colour, its text,
// its tab stops, its list lines. A widget derives from UIObject first and then from the
// interfaces it offers; callers find them with a dynamic cast. Getters return copies.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

using UIColour = std::array<float, 4>; // red, green, blue, alpha

class ColourProperty
{
public:
    virtual UIColour GetColour() const = 0;
    virtual void SetColour(float red, float green, float blue, float alpha) = 0;

protected:
    ~ColourProperty() = default;
};

class TextProperty
{
public:
    virtual std::string GetText() const = 0;
    virtual void SetText(const std::string& text) = 0;

protected:
    ~TextProperty() = default;
};

// Tab stops are x positions in pixels, ascending.
class TabStopsProperty
{
public:
    virtual std::vector<std::int32_t> GetTabStops() const = 0;
    virtual void SetTabStops(const std::vector<std::int32_t>& stops) = 0;

protected:
    ~TabStopsProperty() = default;
};

class ListTextProperty
{
public:
    virtual std::vector<std::string> GetListText() const = 0;
    virtual void SetListText(const std::vector<std::string>& lines) = 0;

protected:
    ~ListTextProperty() = default;
};

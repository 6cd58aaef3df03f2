// The studio camera's lens: a calibration read from a text file that answers the vertical
// field of view and the nodal shift for zoom and focus encoder readings, the two encoder end
// stops those readings are measured from, and where a camera mounted at an angle and an
// offset from the tracked head points. One lens and one pair of stops for the whole process;
// the studio camera reader loads them on its thread and scripts read them on the main thread.
#pragma once

#include "Core/Geometry/Vector.h"
#include "Platform/Files/Beneath.h"

#include <string>

// Every table is indexed by how far below its end stop a reading lies.
inline constexpr int kEncoderTableSize = 65536;
inline constexpr int kClearedEndStop = -999999999;
inline constexpr int kMaxFocusRows = 8;
inline constexpr int kMaxZoomRows = 32;
// Longer lines are refused: the file format allows no more.
inline constexpr int kMaxCalibrationLineLength = 99;
// Calibration files are a few kilobytes; this bounds what a wrong file can make us read.
inline constexpr long kMaxCalibrationFileSize = 1 << 20;

// Reads the three tables (NODAL, VIEW FOCUS, VIEW ANGLE) and, when the whole file is good,
// puts them in force and clears both end stops. False with the reason, naming the file and
// the line, in error; the calibration in force is then unchanged.
bool LoadLensCalibration(const std::string& path, std::string& error);
// The end-stop file: one line "<focus stop> <zoom stop>".
bool ReadEndStops(const std::string& path, std::string& error);
bool WriteEndStops(const std::string& path, std::string& error);
// The same into a place that a script's path was checked to reach.
bool WriteEndStops(const Files::Beneath& place, std::string& error);
void ClearEndStops();
int GetZoomEndStop();
int GetFocusEndStop();
void SetEndStops(int focusStop, int zoomStop);

// Both raise the end stops to any reading above them. 0 before a calibration is loaded.
double NodalShift(int zoom);
double VerticalFov(int zoom, int focus);

struct MountOffset
{
    double myPan = 0.0;
    double myTilt = 0.0;
    double myRoll = 0.0;
    Vector myOffset;
};

// Angles in radians: the head's pan, tilt and roll, and the mount's tilt angle; the mount's
// offset right, up and back from the head.
MountOffset ComputeMountOffset(double pan, double tilt, double roll, double angle, double right, double up,
                               double back);

// Test seam: back to the state before any load.
void ResetLensCalibration();

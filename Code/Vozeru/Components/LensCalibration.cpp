/*
 * Answers lens questions from tables built once per load: a text calibration is parsed into a
 * private Calibration, expanded to one entry per encoder step and swapped in whole, so a lookup is
 * an index and, for the field of view, a blend of four grid values. The calibration and both end
 * stops are shared between threads and touched only under ourLock. Lookups also write, because a
 * reading above its stop raises that stop. Loading clears the stops, so a stop file has to be read
 * after the calibration. ComputeMountOffset uses none of this state.
 */
#include "Vozeru/Components/LensCalibration.h"

#include "Core/File/FileSaver.h"
#include "Core/Foundation/Exception.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <vector>

namespace
{
// The nodal table holds hundredths of the output unit.
constexpr float kNodalUnit = 0.01f;

// The index tables hold fractional row numbers, and myGrid holds angles by zoom row, then focus
// row. Rows are numbered from the last in the file, so row 0 is the one nearest the end stop. A
// row count of 0 means the table is absent.
struct Calibration
{
    std::vector<float> myNodal = std::vector<float>(kEncoderTableSize, 0.0f);
    std::vector<float> myFocusIndex = std::vector<float>(kEncoderTableSize, 0.0f);
    std::vector<float> myZoomIndex = std::vector<float>(kEncoderTableSize, 0.0f);
    std::array<std::array<float, kMaxFocusRows>, kMaxZoomRows> myGrid = {};
    int myNodalRows = 0;
    int myFocusRows = 0;
    int myZoomRows = 0;
};

// Guards the three variables below. It is not recursive, so code holding it must not call
// SetEndStops or another function that takes it.
std::mutex ourLock;
std::shared_ptr<const Calibration> ourCalibration;
int ourZoomStop = 0;
int ourFocusStop = 0;

// Where a reading lies below its stop, raising the stop to a reading above it.
int EncoderIndex(int reading, int& stop)
{
    // The caller must hold ourLock. With the stop at 500, reading 480 gives 20; reading 510 moves
    // the stop to 510 and gives 0, after which 480 gives 30.
    if (reading > stop)
        stop = reading;
    // Widened because INT_MIN less a positive stop does not fit an int. Readings too far down are
    // held at the last entry, 65535.
    long long offset = static_cast<long long>(reading) - stop;
    return static_cast<int>(-std::max(offset, -static_cast<long long>(kEncoderTableSize - 1)));
}

// The lines of a text file, CR LF read as LF.
std::vector<std::string> ReadLines(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    if (!file)
        ThrowException("Can't open lens calibration file %s", path.c_str());
    // The size is checked before the buffer is allocated; tellg answers -1 on failure, which the
    // same test catches.
    file.seekg(0, std::ios::end);
    std::streamoff size = file.tellg();
    if (size < 0 || size > kMaxCalibrationFileSize)
        ThrowException("%s: a lens calibration file is at most %ld bytes", path.c_str(),
                       kMaxCalibrationFileSize);
    file.seekg(0, std::ios::beg);
    std::string text(static_cast<std::size_t>(size), '\0');
    file.read(text.data(), size);
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size())
    {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (static_cast<int>(line.size()) > kMaxCalibrationLineLength)
            ThrowException("%s:%zu: the line is longer than %d characters", path.c_str(), lines.size() + 1,
                           kMaxCalibrationLineLength);
        lines.push_back(line);
        start = end + 1;
    }
    return lines;
}

void SkipSpace(const char*& at)
{
    while (*at == ' ' || *at == '\t' || *at == '\v' || *at == '\f' || *at == '\r' || *at == '\n')
        at++;
}

// A number as C reads "%li" (decimal, 0-prefixed octal, 0x-prefixed hexadecimal), after
// white space.
bool ReadLong(const char*& at, long& out)
{
    SkipSpace(at);
    char* end = nullptr;
    // strtol sets errno on overflow but never clears it, and LONG_MAX is also a valid result, so
    // the ERANGE test needs a clean start.
    errno = 0;
    long value = std::strtol(at, &end, 0);
    if (end == at || errno == ERANGE)
        return false;
    out = value;
    at = end;
    return true;
}

bool ReadDouble(const char*& at, double& out)
{
    SkipSpace(at);
    char* end = nullptr;
    double value = std::strtod(at, &end);
    if (end == at)
        return false;
    out = value;
    at = end;
    return true;
}

// Whether the line begins with the words of the header (white space between them and before
// the count is optional), and its count.
bool MatchHeader(const std::string& line, std::initializer_list<const char*> words, long& count)
{
    const char* at = line.c_str();
    bool first = true;
    for (const char* word : words)
    {
        // The first word must stand at the very start of the line, so an indented header is not
        // recognised.
        if (!first)
            SkipSpace(at);
        first = false;
        std::size_t length = std::strlen(word);
        if (std::strncmp(at, word, length) != 0)
            return false;
        at += length;
    }
    return ReadLong(at, count);
}

enum class TableKind
{
    Nodal,
    FocusIndex,
    ZoomIndex,
};

// Works by reference on the locals of ReadCalibration and must not outlive that call. myNext is
// shared with the loop there: Read leaves it just past the table's last row, where the search for
// the next header goes on.
struct TableReader
{
    const std::string& myPath;
    const std::vector<std::string>& myLines;
    std::size_t& myNext;
    Calibration& myCalibration;

    [[noreturn]] void Fail(const char* table, std::size_t line, const std::string& reason) const
    {
        ThrowException("%s:%zu: Invalid %s table: %s", myPath.c_str(), line, table, reason.c_str());
    }

    // Offsets are 0 or less and rise row by row, so positions, their negatives, run down towards
    // 0. Each row fills the stretch from its own position up to just short of the row before; the
    // first row only marks where the final extension begins.
    void Read(TableKind kind, const char* name, long count)
    {
        std::vector<float>& table = kind == TableKind::Nodal        ? myCalibration.myNodal
                                    : kind == TableKind::FocusIndex ? myCalibration.myFocusIndex
                                                                    : myCalibration.myZoomIndex;
        std::size_t headerLine = myNext;
        int previous = kEncoderTableSize - 1;
        int first = -1;
        float previousValue = 0.0f;
        for (long row = 0; row < count; row++)
        {
            // Only lines starting with # are skipped; an empty line inside a table is taken as a
            // row and fails for lack of an offset.
            while (myNext < myLines.size() && !myLines[myNext].empty() && myLines[myNext][0] == '#')
                myNext++;
            if (myNext >= myLines.size())
                Fail(name, headerLine,
                     "the file ends after " + std::to_string(row) + " of its " + std::to_string(count) +
                         " rows");
            std::size_t lineNumber = myNext + 1;
            const char* at = myLines[myNext++].c_str();
            long offset = 0;
            if (!ReadLong(at, offset))
                Fail(name, lineNumber, "the row does not begin with an encoder offset");
            if (offset > 0)
                Fail(name, lineNumber, "the offset " + std::to_string(offset) + " lies above the end stop");
            double value = 0.0;
            if (kind == TableKind::Nodal && !ReadDouble(at, value))
                Fail(name, lineNumber, "the row has no nodal shift");
            // Rows rise by at least 2, so that every stretch between two rows has an entry of
            // its own to extend the table from.
            long position = -offset;
            // The first row may lie at 65534 at most; after a row at 100 the next may lie at 98 at
            // most. Testing the long first means the cast below cannot cut the value.
            if (position >= previous - (first < 0 ? 0 : 1))
                Fail(name, lineNumber,
                     "the offset " + std::to_string(offset) +
                         (first < 0 ? " lies more than 65534 below the end stop"
                                    : " does not rise by at least 2 from the row before"));
            int p = static_cast<int>(position);
            int rowIndex = static_cast<int>(count - 1 - row);
            if (kind == TableKind::ZoomIndex)
                ReadAngles(at, rowIndex, lineNumber);
            if (first < 0)
                first = p;
            else
                for (int j = previous - 1; j >= p; j--)
                {
                    // t runs from 0 at this row to nearly 1 beside the row before. With rows at
                    // positions 100, 40 and 0, numbered 2, 1 and 0, position 70 gives t = 0.5 and
                    // the index 1.5; nodal values of 30 at 100 and 10 at 40 give 20 there.
                    double t = static_cast<double>(j - p) / (previous - p);
                    table[static_cast<std::size_t>(j)] =
                        kind == TableKind::Nodal ? static_cast<float>((1.0 - t) * value + t * previousValue)
                                                 : static_cast<float>(t + rowIndex);
                }
            previous = p;
            previousValue = static_cast<float>(kind == TableKind::Nodal ? value : rowIndex);
        }
        // A header with count 0 fills nothing, and ReadCalibration then reports the table as not
        // present.
        if (first < 0)
            return;
        if (count == 1)
        {
            // One row gives nothing to extend from: the table holds that row from there on.
            std::fill(table.begin() + first, table.end(), previousValue);
            return;
        }
        // Each entry is twice the one before less the one before that: the line through the
        // two entries below the first row, extended.
        double base = table[static_cast<std::size_t>(first - 1)];
        // Both entries lie in one stretch because the second row is at least 2 below the first.
        // With rows 2 and 1 at 100 and 40 the step is 1/60, so position 160 holds about 3.0, one
        // row past the first.
        double step = base - table[static_cast<std::size_t>(first - 2)];
        for (int j = first; j < kEncoderTableSize; j++)
            table[static_cast<std::size_t>(j)] = static_cast<float>(base + (j - first + 1) * step);
    }

    // The angles stand in the order of the focus rows: with 4 of them the first lands in column 3
    // and the fourth in column 0. The list ends at the line's end or at text that is no number.
    void ReadAngles(const char* at, int zoomRow, std::size_t lineNumber)
    {
        int focusRows = myCalibration.myFocusRows;
        double angle = 0.0;
        for (int k = 0; ReadDouble(at, angle); k++)
        {
            if (k >= focusRows)
                Fail("VIEW ANGLE", lineNumber,
                     "the row has more angles than the " + std::to_string(focusRows) + " VIEW FOCUS rows");
            myCalibration
                .myGrid[static_cast<std::size_t>(zoomRow)][static_cast<std::size_t>(focusRows - 1 - k)] =
                static_cast<float>(angle);
        }
    }
};

// Lines outside a table that match no header are passed over. Once next has been incremented it
// equals the header's 1-based line number, which the messages use.
std::shared_ptr<Calibration> ReadCalibration(const std::string& path)
{
    std::vector<std::string> lines = ReadLines(path);
    auto calibration = std::make_shared<Calibration>();
    std::size_t next = 0;
    TableReader reader{path, lines, next, *calibration};
    while (next < lines.size())
    {
        const std::string& line = lines[next++];
        long count = 0;
        if (MatchHeader(line, {"NODAL"}, count))
        {
            if (count < 0)
                reader.Fail("NODAL", next, "the row count " + std::to_string(count) + " is negative");
            reader.Read(TableKind::Nodal, "NODAL", count);
            // The spacing rule lets at most 32768 rows through Read, so the cap is not reached;
            // the count only shows that the table was there.
            calibration->myNodalRows = static_cast<int>(std::min(count, static_cast<long>(INT_MAX)));
        }
        else if (MatchHeader(line, {"VIEW", "FOCUS"}, count))
        {
            if (count > kMaxFocusRows)
                ThrowException("%s:%zu: VIEW FOCUS table too big (%ld)", path.c_str(), next, count);
            if (count < 0)
                reader.Fail("VIEW FOCUS", next, "the row count " + std::to_string(count) + " is negative");
            calibration->myFocusRows = static_cast<int>(count);
            reader.Read(TableKind::FocusIndex, "VIEW FOCUS", count);
        }
        else if (MatchHeader(line, {"VIEW", "ANGLE"}, count))
        {
            if (count > kMaxZoomRows)
                ThrowException("%s:%zu: VIEW ANGLE table too big (%ld)", path.c_str(), next, count);
            if (count < 0)
                reader.Fail("VIEW ANGLE", next, "the row count " + std::to_string(count) + " is negative");
            if (calibration->myFocusRows == 0)
                ThrowException("%s:%zu: VIEW FOCUS table must come before VIEW ANGLE table", path.c_str(),
                               next);
            reader.Read(TableKind::ZoomIndex, "VIEW ANGLE", count);
            calibration->myZoomRows = static_cast<int>(count);
        }
    }
    if (calibration->myNodalRows == 0)
        ThrowException("NODAL table not present in file %s", path.c_str());
    if (calibration->myFocusRows == 0)
        ThrowException("VIEW FOCUS table not present in file %s", path.c_str());
    if (calibration->myZoomRows == 0)
        ThrowException("VIEW ANGLE table not present in file %s", path.c_str());
    return calibration;
}

// The row below a fractional row index and the fraction above it, kept within the rows so that
// beyond the outer rows the value is extrapolated from the two nearest.
void SplitRow(float fractional, int rows, int& row, double& fraction)
{
    // A single row has no neighbour to blend with; VerticalFov still reads the next grid row, but
    // with weight 0.
    if (rows < 2)
    {
        row = 0;
        fraction = 0.0;
        return;
    }
    double whole = std::floor(static_cast<double>(fractional));
    fraction = fractional - whole;
    // The lower row stops at rows - 2 so that row + 1 is a real row. With 3 rows, 1.5 gives row 1
    // and 0.5; 2.0 gives row 1 and 1.0, which is all of row 2; 3.0 gives row 1 and 2.0, weighing
    // row 1 by -1 and row 2 by 2.
    double highest = rows - 2;
    double clamped = std::clamp(whole, 0.0, highest);
    fraction += whole - clamped;
    row = static_cast<int>(clamped);
}
} // namespace

bool LoadLensCalibration(const std::string& path, std::string& error)
{
    try
    {
        // Parsed outside the lock, so lookups go on with the old lens meanwhile, and a failed
        // parse throws before shared state changes.
        std::shared_ptr<Calibration> calibration = ReadCalibration(path);
        std::lock_guard<std::mutex> hold(ourLock);
        ourCalibration = calibration;
        // The next reading above this value becomes the new stop, so the stops are found afresh
        // from the readings.
        ourZoomStop = ourFocusStop = kClearedEndStop;
        return true;
    }
    catch (const Exception& failure)
    {
        error = failure.what();
        return false;
    }
}

bool ReadEndStops(const std::string& path, std::string& error)
{
    std::ifstream file(path);
    if (!file)
    {
        error = "Can't open endstop file " + path + " for reading";
        return false;
    }
    char line[kMaxCalibrationLineLength + 2] = {};
    file.getline(line, sizeof(line));
    const char* at = line;
    long focus = 0;
    long zoom = 0;
    if (!ReadLong(at, focus) || !ReadLong(at, zoom))
    {
        error = "Format error in endstop file " + path;
        return false;
    }
    if (focus < INT_MIN || focus > INT_MAX || zoom < INT_MIN || zoom > INT_MAX)
    {
        error = "Format error in endstop file " + path + ": a stop lies outside the encoder range";
        return false;
    }
    // Reached only when both numbers fit, so a bad file leaves the stops as they were.
    SetEndStops(static_cast<int>(focus), static_cast<int>(zoom));
    return true;
}

namespace
{
// Place is a plain path or a Files::Beneath; path serves only the message. The text is focus
// first, then zoom, the order ReadEndStops expects.
template <class Place>
bool WriteStops(const Place& place, const std::string& path, std::string& error)
{
    int focus = 0;
    int zoom = 0;
    {
        // One lock for both copies keeps the pair consistent, and it is released before the file
        // is written so that lookups don't wait for the disk.
        std::lock_guard<std::mutex> hold(ourLock);
        focus = ourFocusStop;
        zoom = ourZoomStop;
    }
    // The stops are replaced whole or not at all.
    try
    {
        SaveWholeFile(place, std::to_string(focus) + ' ' + std::to_string(zoom) + '\n');
    }
    catch (const Exception& failure)
    {
        error = "Can't write endstop file " + path + ": " + failure.what();
        return false;
    }
    return true;
}
} // namespace

bool WriteEndStops(const std::string& path, std::string& error)
{
    return WriteStops(path, path, error);
}

bool WriteEndStops(const Files::Beneath& place, std::string& error)
{
    return WriteStops(place, place.GetFull(), error);
}

void ClearEndStops()
{
    std::lock_guard<std::mutex> hold(ourLock);
    ourZoomStop = ourFocusStop = kClearedEndStop;
}

// Locked because a lookup on another thread may be raising the stop. Asking for the two stops in
// turn takes the lock twice, so a change can fall between them.
int GetZoomEndStop()
{
    std::lock_guard<std::mutex> hold(ourLock);
    return ourZoomStop;
}

int GetFocusEndStop()
{
    std::lock_guard<std::mutex> hold(ourLock);
    return ourFocusStop;
}

// A stop set below the true one is raised again by the next higher reading.
void SetEndStops(int focusStop, int zoomStop)
{
    std::lock_guard<std::mutex> hold(ourLock);
    ourFocusStop = focusStop;
    ourZoomStop = zoomStop;
}

double NodalShift(int zoom)
{
    std::lock_guard<std::mutex> hold(ourLock);
    // Comes before the test for a calibration, so readings move the stop even with no lens loaded;
    // VerticalFov does likewise.
    int index = EncoderIndex(zoom, ourZoomStop);
    if (!ourCalibration)
        return 0.0;
    return ourCalibration->myNodal[static_cast<std::size_t>(index)] * kNodalUnit;
}

double VerticalFov(int zoom, int focus)
{
    std::lock_guard<std::mutex> hold(ourLock);
    int focusIndex = EncoderIndex(focus, ourFocusStop);
    int zoomIndex = EncoderIndex(zoom, ourZoomStop);
    if (!ourCalibration)
        return 0.0;
    const Calibration& lens = *ourCalibration;
    int i = 0;
    double a = 0.0;
    SplitRow(lens.myFocusIndex[static_cast<std::size_t>(focusIndex)], lens.myFocusRows, i, a);
    int j = 0;
    double b = 0.0;
    SplitRow(lens.myZoomIndex[static_cast<std::size_t>(zoomIndex)], lens.myZoomRows, j, b);
    auto grid = [&lens](int row, int column) {
        return static_cast<double>(
            lens.myGrid[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)]);
    };
    // Here a weighs the focus rows and b the zoom rows. With a = 0.5 and b = 0.25 the weights are
    // 0.375, 0.125, 0.375 and 0.125 as written; they still sum to 1 when a or b leaves 0 to 1 to
    // extrapolate.
    return (1 - b) * (1 - a) * grid(j, i) + b * (1 - a) * grid(j + 1, i) + (1 - b) * a * grid(j, i + 1) +
           b * a * grid(j + 1, i + 1);
}

MountOffset ComputeMountOffset(double pan, double tilt, double roll, double angle, double right, double up,
                               double back)
{
    double sP = std::sin(pan), cP = std::cos(pan);
    double sT = std::sin(tilt), cT = std::cos(tilt);
    double sR = std::sin(roll), cR = std::cos(roll);
    // At zero angles the head looks along -z with x to the right and y up; positive pan turns it
    // towards -x and positive tilt raises it.
    double forward[3] = {-cT * sP, sT, -cT * cP};
    double rightAxis[3] = {cR * cP + sR * sT * sP, sR * cT, sR * sT * cP - cR * sP};
    double upAxis[3] = {cR * sT * sP - sR * cP, cR * cT, sR * sP + cR * sT * cP};

    // The mount tilts the camera about the head's right axis.
    double c = std::cos(-angle), s = std::sin(-angle), t = 1.0 - c;
    // Rodrigues' rotation by -angle, which needs the axis to be of unit length, as rightAxis is by
    // construction. With a level head, an angle of 0.1 gives a tilt of -0.1.
    double ux = rightAxis[0], uy = rightAxis[1], uz = rightAxis[2];
    double m[3][3] = {{t * ux * ux + c, t * ux * uy - s * uz, t * ux * uz + s * uy},
                      {t * ux * uy + s * uz, t * uy * uy + c, t * uy * uz - s * ux},
                      {t * ux * uz - s * uy, t * uy * uz + s * ux, t * uz * uz + c}};
    double turnedForward[3];
    double turnedUp[3];
    for (int row = 0; row < 3; row++)
    {
        turnedForward[row] = m[row][0] * forward[0] + m[row][1] * forward[1] + m[row][2] * forward[2];
        turnedUp[row] = m[row][0] * upAxis[0] + m[row][1] * upAxis[1] + m[row][2] * upAxis[2];
    }
    MountOffset result;
    result.myPan = std::atan2(-turnedForward[0], -turnedForward[2]);
    // Rounding can carry the sine slightly past 1, where asin would give NaN.
    result.myTilt = std::asin(std::clamp(turnedForward[1], -1.0, 1.0));
    result.myRoll = roll;
    // A turn about the right axis leaves that axis alone, so it is used unturned, while up and
    // back follow the tilted camera. At zero angles back = 2 gives 2 along +z.
    double offset[3];
    for (int k = 0; k < 3; k++)
        offset[k] = right * rightAxis[k] + up * turnedUp[k] - back * turnedForward[k];
    result.myOffset =
        Vector(static_cast<float>(offset[0]), static_cast<float>(offset[1]), static_cast<float>(offset[2]));
    return result;
}

// The stops return to 0, their value at process start, not to kClearedEndStop as after a load: a
// reading of -20 then lies 20 below the stop instead of becoming it.
void ResetLensCalibration()
{
    std::lock_guard<std::mutex> hold(ourLock);
    ourCalibration.reset();
    ourZoomStop = ourFocusStop = 0;
}

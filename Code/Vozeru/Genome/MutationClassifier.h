// The mutation half of one mutation rule: which gene (attribute) to change and the range its
// new random value comes from: a bounded range, or an increment on the current value, or else
// 0 to 1; optionally clamped to hard limits.
#pragma once

#include <string>

class GenomeNode;

class MutationClassifier
{
public:
    static constexpr int kTypeUnknown = -1;
    static constexpr int kTypeRandomise = 0;

    // Reads a "Mutation" element. A malformed one is traced and left unusable (its type stays
    // unknown, so it changes nothing); a missing compulsory number throws.
    void Parse(const GenomeNode* mutationElement);

    double ApplyHardLimits(double value) const;

    const std::string& GetGeneName() const { return myGeneName; }
    int GetType() const { return myType; }
    bool IsBounded() const { return myBounded; }
    bool IsIncrement() const { return myIncrement; }
    bool HasHardLimits() const { return myHardLimits; }
    double GetLower() const;
    double GetUpper() const;
    double GetUp() const;
    double GetDown() const;
    double GetHardUpper() const { return myHardUpper; }
    double GetHardLower() const { return myHardLower; }

private:
    std::string myGeneName;
    int myType = kTypeUnknown;
    bool myBounded = false;
    double myLower = 0.0;
    double myUpper = 0.0;
    bool myIncrement = false;
    double myUp = 0.0;
    double myDown = 0.0;
    bool myHardLimits = false;
    double myHardUpper = 0.0;
    double myHardLower = 0.0;
};

// The trace of every malformed part of a population file.
inline constexpr const char* kMalformedPopulation = "Malformed Mutation Population";

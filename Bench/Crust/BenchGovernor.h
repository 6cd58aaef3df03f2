// The governor the Crust benchmarks run: started in a program folder of its own on content that
// the benchmark gives, with the set-up's trace lines sent nowhere. A new start replaces the
// governor that ran before.
#pragma once

#include "Crust/Governor/Governor.h"

#include <string>
#include <vector>

struct BenchFile
{
    std::string path; // relative to the program folder
    std::string text;
    bool enciphered; // scripts and classes are; genomes and other data are copied as they are
};

// Runs the boot script "Scripts/Boot/<boot>.ssx", which must be among the files.
Governor& StartBenchGovernor(const std::string& boot, const std::vector<BenchFile>& files);
// Counts the starts, so that a benchmark can tell whether the governor it made still runs.
int GetBenchGovernorStarts();

// What --version prints beside the fixed build text: the day this program was built and the
// commit it was built from ("Built on 2026-12-16 from commit 4ad19f9-dirty"). Defined in a
// source the build writes, linked into the program only.
#pragma once

extern const char* const kBuildIdentity;

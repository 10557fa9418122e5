#pragma once

#include <filesystem>
#include <string>
#include <vector>

// Folders of this checkout and its build. They are compiled into one generated file of
// the support library, not into every test's flags, so that a clone in another folder
// compiles the tests to the same objects and a shared compiler cache serves both.
namespace gear_test {

const char* TestDataDir();    // tests/data of the sources
const char* BuildDir();       // the build's root
const char* SampleDataDir();  // the sample game's data, as the build makes it

// A copy of the sample game's data in `folder` (all of it, or the parts named), for a
// test or scene whose game runs there: what it writes beside its data stays out of the
// build's. Throws when the copy cannot be made, so nothing falls back on the build's data.
void CopySampleData(const std::filesystem::path& folder, const std::vector<std::string>& parts = {});

}  // namespace gear_test

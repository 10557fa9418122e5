#pragma once

// Folders of this checkout and its build. They are compiled into one generated file of
// the support library, not into every test's flags, so that a clone in another folder
// compiles the tests to the same objects and a shared compiler cache serves both.
namespace gear_test {

const char* TestDataDir();    // tests/data of the sources
const char* BuildDir();       // the build's root
const char* SampleDataDir();  // the sample game's data, as the build makes it

}  // namespace gear_test

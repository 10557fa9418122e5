// GearPCount: a scoped stopwatch for developer traces. Its end (or Print) writes the
// label and the elapsed microseconds to the debug trace once.
#pragma once
#include <cstdint>
#include <string>

class GearPCount {
public:
    explicit GearPCount(const char* label);
    ~GearPCount();
    GearPCount(const GearPCount&) = delete;
    GearPCount& operator=(const GearPCount&) = delete;

    int64_t ElapsedMicroseconds() const;
    void Print();

private:
    uint64_t start_;
    std::string label_;
    bool printed_ = false;
};

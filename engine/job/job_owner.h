// What the root of a job tree does for the jobs hung below it. A job knows its tree only
// through this, so the base of every job does not depend on the root's own class.
#pragma once

class GearJob;
class GearRootJob;

class GearJobOwner {
public:
    // The root job itself, for callers that drive the tree (input, drawing).
    virtual GearRootJob* OwnerRoot() = 0;
    // A job left the tree for good: drop every hold the root keeps on it (focus, capture).
    virtual void ForgetJob(GearJob* job) = 0;
    // A job that rested in the walk has something to do again: the walk reads it from
    // the next time it comes to it.
    virtual void WakeJob(GearJob* job) = 0;

protected:
    ~GearJobOwner() = default;
};

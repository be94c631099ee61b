// One hold of a map page lock, "MAPNEAR" or "MAPFP" (navmap_page.h), for the scope of one read or
// change of what it guards. The wait ends one of three ways:
// - the lock is held, and given back when the scope ends;
// - the locks are not made yet: only while the map page's instance is created on the thread that
//   powers the unit on, before any page draws, so the caller carries on alone;
// - a stop (power-off) ended it: nothing is held, so the caller touches nothing the lock guards
//   and answers as if there were nothing (no drawing, an empty record, no change).
// Threads: any page that draws from the map page's data; the hold lives on the caller's stack.
#pragma once

#include <cstdint>

#include "kernel.h"
#include "navmap_page.h"

class NavmapLockHold {
public:
    NavmapLockHold(int32_t (*lock)(), void (*unlock)()) : status_(lock()), unlock_(unlock) {}
    ~NavmapLockHold()
    {
        if (status_ == OS_SUCCESS) unlock_();
    }
    NavmapLockHold(const NavmapLockHold&) = delete;
    NavmapLockHold& operator=(const NavmapLockHold&) = delete;

    // A stop ended the wait. The lock functions answer OS_INVALID_POINTER while the locks are not
    // made; with them made only a stop ends an unbounded wait.
    bool stopped() const { return status_ != OS_SUCCESS && status_ != OS_INVALID_POINTER; }

private:
    int32_t status_;
    void (*unlock_)();
};

// "MAPNEAR": the nearby lists, their attributes, the airway-list copy and the drawing figures.
class NearbyLockHold : public NavmapLockHold {
public:
    NearbyLockHold() : NavmapLockHold(navmapLockNearby, navmapUnlockNearby) {}
};

// "MAPFP": the plan image the drawings read, the two copies, the working copy and the current index.
class PlanLockHold : public NavmapLockHold {
public:
    PlanLockHold() : NavmapLockHold(navmapLockPlan, navmapUnlockPlan) {}
};

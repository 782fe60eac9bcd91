// The filter of a sorted run.
#pragma once

#include "record.h"

namespace pairfold {

// With the filter on, a record is kept when its separation is at least the separation limit and both
// magnitude values are at most their limits (equal values pass). With it off, every record is.
struct Filter {
    bool on = false;
    double separation = 0;
    double primary = 0;
    double secondary = 0;

    bool keeps(double separation_value, double primary_value, double secondary_value) const
    {
        return !on || !(separation > separation_value || primary_value > primary || secondary_value > secondary);
    }
    bool keeps(const Record& r) const { return keeps(r.separation_value, r.primary_value, r.secondary_value); }
};

}  // namespace pairfold

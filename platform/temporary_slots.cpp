/*
 * Looks a name up by plain comparison, so "" matches the first free slot; static zeroing frees all
 * at start.
 */
#include "platform/temporary_slots.hpp"

#include <cstring>

char pending_temporaries[kTemporaryCount][kTemporaryNameCapacity];

std::size_t pending_slot(const char* name)
{
    for (std::size_t slot = 0; slot < kTemporaryCount; ++slot) {
        if (std::strcmp(pending_temporaries[slot], name) == 0)
            return slot;
    }
    return kTemporaryCount;
}

/*
 * Hands out the platform's default merge backend as this build's backend.
 */
#include "app/MergeBackend.h"

#include "platform/DefaultBackend.h"

namespace tavisk {

MergeBackend DefaultMergeBackend()
{
    return platform::DefaultMergeBackend();
}

} // namespace tavisk

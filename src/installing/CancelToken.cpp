/*
 * Turns a cancel request into an exception, so that a cancelled task leaves through ordinary stack
 * unwinding and its destructors clean up.
 */
#include "installing/CancelToken.h"

#include "installing/TaskCancelled.h"

void CancelToken::throwIfCancelled() const
{
    if (isCancelled())
        throw TaskCancelled();
}

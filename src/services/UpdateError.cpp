/*
 * Returns string literals, so the pointer stays valid after the error object is gone.
 */
#include "services/UpdateError.h"

const char* UpdateError::what() const noexcept
{
    return m_kind == Kind::network ? "network" : "invalidFeed";
}

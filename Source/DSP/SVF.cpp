// The state-variable filter's reset; its per-sample steps are inline in the header.
#include "SVF.h"

namespace znt
{
void SVF::reset()
{
    ic1eq = 0.0f;
    ic2eq = 0.0f;
}
} // namespace znt

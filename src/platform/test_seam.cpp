// The harness seam: one set of hooks for the whole run, none by default.
#include "platform/test_seam.h"

namespace {
test_hooks_tag installed_hooks;
bool hooks_installed = false;
} // namespace

void install_test_hooks(const test_hooks_tag& hooks)
{
    installed_hooks = hooks;
    hooks_installed = true;
}

const test_hooks_tag* test_hooks()
{
    return hooks_installed ? &installed_hooks : nullptr;
}

void remove_test_hooks()
{
    installed_hooks = test_hooks_tag{};
    hooks_installed = false;
}

// Registration of the built-in filters in the filter manager's registry.
#pragma once

namespace qv {

// Called once by the filter manager before its first lookup.
void RegisterStandardFilters();

} // namespace qv

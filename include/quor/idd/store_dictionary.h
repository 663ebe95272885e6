#pragma once
// The one fact about the diagram store that printing code outside the store
// needs, without the store's interface (quor/idd/idd.h): the dictionary that
// names its variables.

#include <quor/dd/dddict.h>

namespace quor::idd {

// The dictionary of the store that is set up; null while none is. Valid
// until the store is torn down or set up again.
quor::dd::DDDictionary const* storeDictionary();

}  // namespace quor::idd

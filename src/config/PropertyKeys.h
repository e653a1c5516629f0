// The launcher's keys, one table walked in order: the first key equal to an
// entry's name decides what the entry does.
#pragma once

#include <string>
#include <string_view>

namespace tovik {

class Properties;
class PropertyFileEntry;

struct PropertyKey {
    std::wstring_view name;
    void (*apply)(Properties& properties, PropertyFileEntry& entry, const std::wstring& value);
};

// The key whose name equals `name` exactly, or null.
const PropertyKey* findPropertyKey(std::wstring_view name);
// Every key, in table order.
const PropertyKey* propertyKeysBegin();
const PropertyKey* propertyKeysEnd();

}  // namespace tovik

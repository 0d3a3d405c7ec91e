// Every field of the request record by name, so a scenario can address any of them.
#pragma once

#include <cstddef>
#include <string_view>

namespace drovik_sim {

enum class FieldKind { Text, Integer };

struct RecordField {
    std::string_view name;
    std::size_t offset;
    std::size_t width;
    FieldKind kind;
};

// nullptr when the name is not a field of the full record.
const RecordField* FindRecordField(std::string_view name);

}  // namespace drovik_sim

/*
 * Holds a typed table. The field list is set once, and Append checks each row against it before
 * the row is stored. A value's kind is compared through the variant's alternative index, so no
 * value is converted. Strings are only shortened to their field's size.
 */
#include "cloud/data_packet.h"

#include "base/exceptions.h"
#include "base/text.h"

namespace {

// The alternative of TVelmoraFieldValue that a field of the type holds.
std::size_t ValueIndex(TVelmoraFieldType type) {
  switch (type) {
    case TVelmoraFieldType::String:
      return 0;
    case TVelmoraFieldType::Float:
    case TVelmoraFieldType::DateTime:
      return 1;
    case TVelmoraFieldType::Currency:
      return 2;
    case TVelmoraFieldType::Boolean:
      return 3;
    case TVelmoraFieldType::Integer:
      return 4;
  }
  // Reached only by a value outside the enumerators, which then counts as a string.
  return 0;
}

}  // namespace

void TVelmoraDataPacket::DefineFields(std::vector<TVelmoraFieldDef> fields) {
  // An empty list leaves the packet without fields, so DefineFields may be called again.
  if (HasFields()) throw base::Exception("Os campos do conjunto de dados já estão definidos.");
  fields_ = std::move(fields);
}

void TVelmoraDataPacket::Append(std::vector<TVelmoraFieldValue> values) {
  if (values.size() != fields_.size()) throw base::Exception("Quantidade de campos diferente da definição.");
  for (std::size_t i = 0; i < values.size(); ++i) {
    // For example, a Float field needs a double, index 1. The int 5, index 4, is refused rather
    // than converted.
    if (values[i].index() != ValueIndex(fields_[i].Type)) {
      throw base::Exception("Valor de tipo diferente do campo " + fields_[i].Name + ".");
    }
    auto* text = std::get_if<std::string>(&values[i]);
    // Size zero or below means no limit. Length is counted in UTF-8 characters, not bytes.
    if (text && fields_[i].Size > 0 && base::Utf8Length(*text) > static_cast<std::size_t>(fields_[i].Size)) {
      *text = base::Utf8Copy(*text, 1, static_cast<std::size_t>(fields_[i].Size));
    }
  }
  // Stored only after every value has passed, so a refused row adds nothing.
  rows_.push_back(std::move(values));
}

int TVelmoraDataPacket::FieldIndex(const std::string& name) const {
  for (std::size_t i = 0; i < fields_.size(); ++i) {
    if (fields_[i].Name == name) return static_cast<int>(i);
  }
  return -1;
}

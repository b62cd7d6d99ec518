#include "cloud/data_packet.h"

#include "base/exceptions.h"
#include "base/text.h"

void TVelmoraDataPacket::Append(std::vector<TVelmoraFieldValue> values) {
  if (values.size() != fields_.size()) throw base::Exception("Quantidade de campos diferente da definição.");
  for (std::size_t i = 0; i < values.size(); ++i) {
    auto* text = std::get_if<std::string>(&values[i]);
    if (text && fields_[i].Size > 0 && base::Utf8Length(*text) > static_cast<std::size_t>(fields_[i].Size)) {
      *text = base::Utf8Copy(*text, 1, static_cast<std::size_t>(fields_[i].Size));
    }
  }
  rows_.push_back(std::move(values));
}

int TVelmoraDataPacket::FieldIndex(const std::string& name) const {
  for (std::size_t i = 0; i < fields_.size(); ++i) {
    if (fields_[i].Name == name) return static_cast<int>(i);
  }
  return -1;
}

#pragma once
// The tabular form of the "Ole" list operations: a fixed list of typed fields, then
// rows whose values stand in the fields' order.
#include <string>
#include <variant>
#include <vector>

#include "base/currency.h"
#include "base/datetime.h"

enum class TVelmoraFieldType { String, Float, DateTime, Currency, Boolean, Integer };

struct TVelmoraFieldDef {
  std::string Name;
  TVelmoraFieldType Type;
  int Size = 0;  // characters, for strings
};

// String holds std::string; Float and DateTime (a TDateTime) double; Currency,
// Boolean and Integer their own types.
using TVelmoraFieldValue = std::variant<std::string, double, base::Currency, bool, int>;

class TVelmoraDataPacket {
 public:
  // A packet without fields yet, as a dataset is before its fields are defined.
  TVelmoraDataPacket() = default;
  explicit TVelmoraDataPacket(std::vector<TVelmoraFieldDef> fields) : fields_(std::move(fields)) {}

  const std::vector<TVelmoraFieldDef>& Fields() const { return fields_; }
  const std::vector<std::vector<TVelmoraFieldValue>>& Rows() const { return rows_; }
  bool HasFields() const { return !fields_.empty(); }
  // Gives a packet without fields its layout; raises when it has one already.
  void DefineFields(std::vector<TVelmoraFieldDef> fields);
  // A new row after those already there; each value goes to the field of the same
  // position and must be of that field's kind. Strings longer than their field are
  // cut to its size.
  void Append(std::vector<TVelmoraFieldValue> values);
  int FieldIndex(const std::string& name) const;  // -1 when absent

 private:
  std::vector<TVelmoraFieldDef> fields_;
  std::vector<std::vector<TVelmoraFieldValue>> rows_;
};
